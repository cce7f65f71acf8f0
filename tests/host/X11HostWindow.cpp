#include "X11HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <poll.h>
#include <stdexcept>

using namespace Steinberg;

// The interface IDs a host defines for itself; the plug-in module has its own copies.
namespace Steinberg
{
DEF_CLASS_IID (IPlugFrame)

namespace Linux
{
    DEF_CLASS_IID (IRunLoop)
}
}

namespace
{
// Like the toolkits hosts are built on, report X errors instead of letting Xlib end the process:
// a plug-in in a window-manager-less display asks for properties whose atoms do not exist.
int xErrors = 0;

int countError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

void prepareXlib()
{
    // Xlib needs this before any other call when more than one thread talks to the server.
    static const bool prepared = [] { XInitThreads(); XSetErrorHandler (countError); return true; }();
    (void) prepared;
}
}

int X11HostWindow::errorsReported()
{
    return xErrors;
}

struct X11HostWindow::Native
{
    Display* display = nullptr;
    Window window = 0;
};

bool X11HostWindow::displayAvailable()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0;
}

X11HostWindow::X11HostWindow (int w, int h)
    : width (w), height (h), native (new Native())
{
    prepareXlib();
    native->display = XOpenDisplay (nullptr);
    if (native->display == nullptr)
        throw std::runtime_error ("cannot open the X display");

    native->window = XCreateSimpleWindow (native->display, DefaultRootWindow (native->display), 0, 0,
                                          (unsigned) width, (unsigned) height, 0, 0, 0);
    XStoreName (native->display, native->window, "VELK DODIZU host window");
    XMapWindow (native->display, native->window);
    XSync (native->display, False);
}

X11HostWindow::~X11HostWindow()
{
    XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
    delete native;
}

void* X11HostWindow::nativeHandle() const
{
    return reinterpret_cast<void*> (static_cast<std::uintptr_t> (native->window));
}

void X11HostWindow::runFor (std::chrono::milliseconds duration)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + duration;

    while (clock::now() < end)
    {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds> (end - clock::now());
        for (const auto& t : timers)
            wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (t.due - clock::now()));

        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });

        poll (fds.data(), (nfds_t) fds.size(), (int) std::clamp<long long> (wait.count(), 0, 10));

        // Callbacks may register or unregister handlers, so work from a copy and re-check.
        const auto snapshot = handlers;
        for (size_t i = 0; i < fds.size(); ++i)
        {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            const auto still = std::any_of (handlers.begin(), handlers.end(), [&] (const Handler& h)
                                            { return h.handler == snapshot[i].handler && h.fd == snapshot[i].fd; });
            if (still)
                snapshot[i].handler->onFDIsSet (snapshot[i].fd);
        }

        const auto now = clock::now();
        const auto dueTimers = timers;
        for (const auto& t : dueTimers)
        {
            if (t.due > now)
                continue;

            auto it = std::find_if (timers.begin(), timers.end(), [&] (const Timer& x) { return x.handler == t.handler; });
            if (it == timers.end())
                continue;

            it->due = now + it->interval;
            t.handler->onTimer();
        }
    }
}

std::vector<std::uint32_t> X11HostWindow::capture() const
{
    XSync (native->display, False);
    auto* image = XGetImage (native->display, native->window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[(size_t) y * (size_t) width + (size_t) x] = 0xff000000u | (std::uint32_t) (XGetPixel (image, x, y) & 0xffffffu);

    XDestroyImage (image);
    return pixels;
}

void X11HostWindow::resize (int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    XResizeWindow (native->display, native->window, (unsigned) width, (unsigned) height);
    XSync (native->display, False);
}

tresult PLUGIN_API X11HostWindow::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    requests.push_back (*newSize);
    resize (newSize->getWidth(), newSize->getHeight());
    return view->onSize (newSize);
}

tresult PLUGIN_API X11HostWindow::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API X11HostWindow::unregisterEventHandler (Linux::IEventHandler* handler)
{
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [&] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return kResultTrue;
}

tresult PLUGIN_API X11HostWindow::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto interval = std::chrono::milliseconds (milliseconds);
    timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API X11HostWindow::unregisterTimer (Linux::ITimerHandler* handler)
{
    timers.erase (std::remove_if (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == handler; }), timers.end());
    return kResultTrue;
}

tresult PLUGIN_API X11HostWindow::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}
