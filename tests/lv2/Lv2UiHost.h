#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The plug-in's X11 UI as an LV2 host on Linux shows it: found through lilv, its binary opened by
// the host, instantiated into the host's parent window with the URID map, direct access to the
// running instance and the host's resize feature, and kept going through its idle interface from
// the thread that made it. Free of JUCE and of any test framework; calls report what the UI did
// and leave judging it to the caller.
class Lv2UiHost
{
public:
    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    };

    // Called when the UI asks for a size, before the request returns: the host resizes its
    // window to it. Throws std::runtime_error when the bundle has no X11 UI, the UI needs a
    // feature this host does not give, or it cannot be instantiated.
    Lv2UiHost (LilvInstance* dsp, std::uintptr_t parentWindow, std::function<void (Size)> onResizeRequest);
    ~Lv2UiHost();

    Lv2UiHost (const Lv2UiHost&) = delete;
    Lv2UiHost& operator= (const Lv2UiHost&) = delete;

    // The URI and binary of the UI that lilv offered, and the window the UI made for itself.
    const std::string& uri() const { return uiUri; }
    const std::string& binaryPath() const { return binary; }
    std::uintptr_t widget() const { return widgetWindow; }

    // Every size the UI asked for through the host's resize feature, in order.
    const std::vector<Size>& resizeRequests() const { return requests; }

    // One turn of the UI's idle loop; false once the UI has said that it closed.
    bool idle();

    // Idles at a display's rate until the condition holds or the time is up; returns the
    // condition's last answer. The condition is also asked before the first turn.
    bool idleUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    void idleFor (std::chrono::milliseconds duration) { idleUntil ([] { return false; }, duration); }

    static constexpr std::chrono::milliseconds idleInterval { 16 };

private:
    std::string uiUri, binary, bundle;
    std::vector<std::string> requiredFeatures;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle handle = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    std::uintptr_t widgetWindow = 0;

    std::function<void (Size)> onResize;
    std::vector<Size> requests;
    LV2UI_Resize resizeFeature {};
    bool closed = false;

    void findUi();
    void instantiate (LilvInstance* dsp, std::uintptr_t parentWindow);
};
