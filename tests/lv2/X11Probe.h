#pragma once

#include <cstdint>
#include <optional>

// The test's own connection to the X server, from outside the plug-in: what the server says about
// a window, and the pointer moved and its button pressed through XTest, as a person at the machine
// would. Free of JUCE. Windows are X window IDs.
class X11Probe
{
public:
    // Throws std::runtime_error without a display or without the XTest extension.
    X11Probe();
    ~X11Probe();

    X11Probe (const X11Probe&) = delete;
    X11Probe& operator= (const X11Probe&) = delete;

    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0; // the position within the parent
        std::uintptr_t parent = 0;
        bool viewable = false;
    };

    std::optional<Geometry> geometry (std::uintptr_t window) const;

    // Moves the pointer to a point given in the window's own coordinates.
    void moveTo (std::uintptr_t window, int x, int y);
    void pressButton();
    void releaseButton();

private:
    struct Native;
    Native* native;
};
