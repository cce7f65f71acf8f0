/*
 * Turns gestures into single X11Probe events on one window and runs the caller's service for
 * eventGap after each event. moveTo remembers the position, so glide and drag start from wherever
 * the pointer last went.
 */
#include "PointerGestures.h"

#include <cstdlib>
#include <utility>

PointerGestures::PointerGestures (X11Probe& p, std::uintptr_t w, Service s)
    : probe (p), window (w), service (std::move (s))
{
}

void PointerGestures::moveTo (int newX, int newY)
{
    x = newX;
    y = newY;
    probe.moveTo (window, x, y);
    service (eventGap);
}

void PointerGestures::press (int button)
{
    probe.pressButton (button);
    service (eventGap);
}

void PointerGestures::release (int button)
{
    probe.releaseButton (button);
    service (eventGap);
}

void PointerGestures::pressKey (unsigned long keysym)
{
    probe.pressKey (keysym);
    service (eventGap);
}

void PointerGestures::releaseKey (unsigned long keysym)
{
    probe.releaseKey (keysym);
    service (eventGap);
}

void PointerGestures::click (int atX, int atY, int button)
{
    moveTo (atX, atY);
    press (button);
    release (button);
}

void PointerGestures::doubleClick (int atX, int atY)
{
    moveTo (atX, atY);
    press();
    release();
    press();
    release();
}

void PointerGestures::wheel (int atX, int atY, int notches)
{
    moveTo (atX, atY);
    // Zero notches move the pointer but send no wheel event. Otherwise, the number of
    // press-release pairs is the absolute value of notches.
    const auto button = notches > 0 ? X11Probe::wheelUp : X11Probe::wheelDown;

    for (int i = 0; i < std::abs (notches); ++i)
    {
        press (button);
        release (button);
    }
}

void PointerGestures::glide (int toX, int toY, int steps)
{
    const int startX = x, startY = y;

    for (int step = 1; step <= steps; ++step)
        moveTo (startX + (toX - startX) * step / steps, startY + (toY - startY) * step / steps);
}

void PointerGestures::drag (int fromX, int fromY, int toX, int toY, int steps)
{
    moveTo (fromX, fromY);
    press();
    glide (toX, toY, steps);
    release();
}
