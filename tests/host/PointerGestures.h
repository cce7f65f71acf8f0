#pragma once

#include "X11Probe.h"

#include <chrono>
#include <cstdint>
#include <functional>

// What a person does with the pointer and keyboard on one window, event by event, with the host's
// event loop serviced between the events as a hand takes time between them: the plug-in reads each
// event as it comes instead of a burst it may fold together. Points are in the window's own
// coordinates. Free of JUCE and of any plug-in format: service is whatever runs the editor's loop.
class PointerGestures
{
public:
    using Service = std::function<void (std::chrono::milliseconds)>;

    PointerGestures (X11Probe& probe, std::uintptr_t window, Service service);

    // How long the loop runs after each event; a double click's four events stay well within the
    // 400 ms that JUCE (and most toolkits) allow between its clicks.
    static constexpr std::chrono::milliseconds eventGap { 30 };

    void moveTo (int x, int y);
    void press (int button = X11Probe::left);
    void release (int button = X11Probe::left);
    void pressKey (unsigned long keysym);
    void releaseKey (unsigned long keysym);

    void click (int x, int y, int button = X11Probe::left);
    void doubleClick (int x, int y);

    // Notches of the wheel at the point: positive turns it up, negative down.
    void wheel (int x, int y, int notches);

    // From where the pointer is to the point in even steps, the loop serviced after each.
    void glide (int x, int y, int steps);

    // Pressed at the first point, moved to the second in steps, released there.
    void drag (int fromX, int fromY, int toX, int toY, int steps);

    // Lets the editor run with nothing happening.
    void pause (std::chrono::milliseconds duration) { service (duration); }

private:
    X11Probe& probe;
    std::uintptr_t window;
    Service service;
    int x = 0, y = 0;
};
