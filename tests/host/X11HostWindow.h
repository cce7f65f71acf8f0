#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A host's editor window on Linux: a real X11 window for the plug-in view to embed into, and the
// frame with the run loop through which the plug-in's GUI events are serviced on this thread.
class X11HostWindow final : public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop
{
public:
    X11HostWindow (int width, int height);
    ~X11HostWindow();

    static bool displayAvailable();
    static int errorsReported();

    void* nativeHandle() const;

    // Gives the window another size, as a host does when the plug-in asks for one.
    void resize (int newWidth, int newHeight);

    // Services the plug-in's file descriptors and timers for this long.
    void runFor (std::chrono::milliseconds duration);

    // The window's pixels as 0xAARRGGBB, including the embedded plug-in window.
    std::vector<std::uint32_t> capture() const;

    int width, height;

    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler, Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler, Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int registeredHandlers() const { return static_cast<int> (handlers.size()); }

    // Every size the plug-in asked for through resizeView, in order.
    const std::vector<Steinberg::ViewRect>& resizeRequests() const { return requests; }

private:
    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    struct Native;
    Native* native;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
    std::vector<Steinberg::ViewRect> requests;
};
