#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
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
        friend std::ostream& operator<< (std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }
    };

    // What the host gives the UI at instantiation beside the parent window, the URID map,
    // instance access and idle calls.
    struct Offer
    {
        // The ui:scaleFactor option (an atom:Float) in the options feature, as hosts on HiDPI
        // screens give it; without one the host gives no options feature at all.
        std::optional<float> scaleFactor;

        // The host's ui:resize feature. A host without it sizes its window by the UI's window.
        bool resize = true;
    };

    // onResizeRequest is called when the UI asks for a size, before the request returns: the
    // host resizes its window to it. Throws std::runtime_error when the bundle has no X11 UI, the
    // UI needs a feature this host does not give, or it cannot be instantiated.
    Lv2UiHost (LilvInstance* dsp, std::uintptr_t parentWindow, std::function<void (Size)> onResizeRequest, Offer offer);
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

    // The options the UI's description says it takes (opts:supportedOption), and whether it
    // declares the options interface (lv2:extensionData opts:interface), through which a host
    // changes them while the UI is shown.
    const std::vector<std::string>& supportedOptions() const { return supported; }
    bool offersOptionsInterface() const { return optionsInterface != nullptr; }

    // A new ui:scaleFactor through the UI's options interface, as a host does when its window
    // moves to a screen of another scale: the status the UI answers (LV2_OPTIONS_SUCCESS, ...),
    // nothing when it offers no options interface.
    std::optional<std::uint32_t> setScaleFactor (float scale);

    // What the UI's options interface answers for ui:scaleFactor; nothing when it offers no
    // interface or gives no float.
    std::optional<float> scaleFactor() const;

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
    const LV2_Options_Interface* optionsInterface = nullptr;
    std::vector<std::string> supported, extensionData;
    std::uintptr_t widgetWindow = 0;

    std::function<void (Size)> onResize;
    std::vector<Size> requests;
    LV2UI_Resize resizeFeature {};

    // The options given at instantiation, alive as long as the UI: a UI may keep the pointer.
    Offer offered;
    LV2_Options_Option options[2] {};
    bool closed = false;

    void findUi();
    void instantiate (LilvInstance* dsp, std::uintptr_t parentWindow);
};
