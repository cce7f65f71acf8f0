#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The test's own connection to the X server, from outside the plug-in: what the server says about
// windows, and the pointer, its buttons and the keyboard worked through XTest, as a person at the
// machine would. Free of JUCE. Windows are X window IDs. Each call is flushed to the server before
// it returns; reading the event is up to whoever services the plug-in's event loop.
class X11Probe
{
public:
    // Throws std::runtime_error without a display or without the XTest extension.
    X11Probe();
    ~X11Probe();

    X11Probe (const X11Probe&) = delete;
    X11Probe& operator= (const X11Probe&) = delete;

    // X's own button numbers: 4 and 5 are one notch of the wheel up and down.
    enum Button { left = 1, middle = 2, right = 3, wheelUp = 4, wheelDown = 5 };

    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0; // the position within the parent
        std::uintptr_t parent = 0;
        bool viewable = false;
        bool overrideRedirect = false; // placed by its owner, not a window manager: menus, tooltips
    };

    std::optional<Geometry> geometry (std::uintptr_t window) const;

    std::uintptr_t rootWindow() const;

    // The window's children, bottom of the stack first.
    std::vector<std::uintptr_t> children (std::uintptr_t window) const;

    // Moves the pointer to a point given in the window's own coordinates.
    void moveTo (std::uintptr_t window, int x, int y);

    void pressButton (int button = left);
    void releaseButton (int button = left);

    // A key by its X keysym (X11/keysym.h), e.g. XK_Shift_L.
    void pressKey (unsigned long keysym);
    void releaseKey (unsigned long keysym);

private:
    struct Native;
    Native* native;
};
