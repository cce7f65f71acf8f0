#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

struct X11Probe::Native
{
    Display* display = nullptr;
};

X11Probe::X11Probe() : native (new Native())
{
    native->display = XOpenDisplay (nullptr);

    if (native->display == nullptr)
    {
        delete native;
        throw std::runtime_error ("cannot open the X display");
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (native->display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (native->display);
        delete native;
        throw std::runtime_error ("the X server has no XTest extension");
    }
}

X11Probe::~X11Probe()
{
    XCloseDisplay (native->display);
    delete native;
}

std::optional<X11Probe::Geometry> X11Probe::geometry (std::uintptr_t window) const
{
    XWindowAttributes attributes {};

    if (window == 0 || XGetWindowAttributes (native->display, (Window) window, &attributes) == 0)
        return std::nullopt;

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (native->display, (Window) window, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    if (children != nullptr)
        XFree (children);

    return Geometry { attributes.x, attributes.y, attributes.width, attributes.height,
                      (std::uintptr_t) parent, attributes.map_state == IsViewable, attributes.override_redirect != 0 };
}

std::uintptr_t X11Probe::rootWindow() const
{
    return (std::uintptr_t) DefaultRootWindow (native->display);
}

std::vector<std::uintptr_t> X11Probe::children (std::uintptr_t window) const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (window == 0 || XQueryTree (native->display, (Window) window, &root, &parent, &children, &count) == 0)
        return {};

    std::vector<std::uintptr_t> result (children, children + count);

    if (children != nullptr)
        XFree (children);

    return result;
}

void X11Probe::moveTo (std::uintptr_t window, int x, int y)
{
    const auto root = DefaultRootWindow (native->display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (native->display, (Window) window, root, x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (native->display, DefaultScreen (native->display), rootX, rootY, CurrentTime);
    XSync (native->display, False);
}

void X11Probe::pressButton (int button)
{
    XTestFakeButtonEvent (native->display, (unsigned) button, True, CurrentTime);
    XSync (native->display, False);
}

void X11Probe::releaseButton (int button)
{
    XTestFakeButtonEvent (native->display, (unsigned) button, False, CurrentTime);
    XSync (native->display, False);
}

void X11Probe::pressKey (unsigned long keysym)
{
    XTestFakeKeyEvent (native->display, XKeysymToKeycode (native->display, (KeySym) keysym), True, CurrentTime);
    XSync (native->display, False);
}

void X11Probe::releaseKey (unsigned long keysym)
{
    XTestFakeKeyEvent (native->display, XKeysymToKeycode (native->display, (KeySym) keysym), False, CurrentTime);
    XSync (native->display, False);
}
