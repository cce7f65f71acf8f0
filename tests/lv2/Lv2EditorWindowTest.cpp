#include "EditorPicture.h"
#include "Lv2Plugin.h"
#include "Lv2UiHost.h"
#include "PngFile.h"
#include "SanitizerAllowance.h"
#include "Vst3AttachedView.h"
#include "X11Probe.h"

#include <gtest/gtest.h>

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <iostream>
#include <map>

// The editor as LV2 hosts on Linux show it: lilv runs the instance, the host opens the UI from the
// bundle's binary into its own X11 window and drives it through the idle interface, a person
// works it with the pointer, and the host automates it through the control port.
namespace
{
using namespace std::chrono_literals;
using namespace EditorPicture;

// How long to wait for the editor before calling it broken: far beyond what it needs (a few
// frames), and longer again where the sanitizers slow everything down.
constexpr auto patience = 3000ms * sanitizer_allowance::timeFactor;

// The window's picture once it has stayed the same for a few frames; advance lets the editor
// run for a while in whichever way its format needs. Empty if it never settles.
Picture settledPicture (X11HostWindow& window, const std::function<void (std::chrono::milliseconds)>& advance)
{
    return settle ([&] { return window.capture(); }, advance, 2 * patience);
}

// One block of silence on a thread of its own, as a host's audio thread runs it while the UI
// thread waits. Returns what the plug-in told the host on its control output.
std::vector<Lv2Plugin::Report> runBlock (Lv2Plugin& plugin)
{
    return std::async (std::launch::async, [&plugin]
    {
        std::vector<float> left (256, 0.0f), right (256, 0.0f);
        return plugin.process (left, right);
    }).get();
}

// The host's window with the plug-in's UI embedded in it, resized whenever the UI asks.
struct Lv2Editor
{
    explicit Lv2Editor (Lv2Plugin& plugin, int firstWidth = editorWidth, int firstHeight = editorHeight)
        : window (firstWidth, firstHeight),
          ui (plugin.instance(), reinterpret_cast<std::uintptr_t> (window.nativeHandle()),
              [this] (Lv2UiHost::Size size) { window.resize (size.width, size.height); })
    {
    }

    Picture settled()
    {
        return settledPicture (window, [this] (std::chrono::milliseconds d) { ui.idleFor (d); });
    }

    // Idles until the window's picture passes the check; false when it never does.
    bool idleUntilPicture (const std::function<bool (const Picture&)>& check)
    {
        return ui.idleUntil ([&] { return check (window.capture()); }, patience);
    }

    X11HostWindow window;
    Lv2UiHost ui;
};

// Blocks run, the UI idling between them, until the plug-in has told the host something and
// then a block passes with nothing to tell: the last value the host heard for each parameter.
std::map<std::string, Lv2Plugin::Report> heardByHost (Lv2Plugin& plugin, Lv2Editor& editor)
{
    std::map<std::string, Lv2Plugin::Report> last;
    bool heard = false;

    editor.ui.idleUntil ([&]
    {
        const auto reports = runBlock (plugin);
        for (const auto& r : reports)
            last[r.parameterID] = r;
        heard = heard || ! reports.empty();
        return heard && reports.empty();
    }, patience);

    return last;
}

LV2_URID urid (const char* uri) { return Lv2World::get().map (uri); }

// The pointer away from the window, so that no control shows it hovering.
void parkPointer (X11HostWindow& window)
{
    X11Probe().moveTo (reinterpret_cast<std::uintptr_t> (window.nativeHandle()), editorWidth + 50, editorHeight + 50);
}
}

TEST (Lv2EditorWindow, OpensEmbeddedInTheHostsWindowAtTheSizeItAsksFor)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Lv2Plugin plugin;
    runBlock (plugin);

    // The host's first guess at a size, before the UI has said what it needs.
    Lv2Editor editor (plugin, 320, 240);
    X11Probe probe;
    parkPointer (editor.window);

    EXPECT_NE (editor.ui.binaryPath().find ("velk-dodizu.lv2/velk-dodizu.so"), std::string::npos) << editor.ui.binaryPath();
    // Every size the UI asks the host for is the editor's: a host resizes its window to each.
    ASSERT_FALSE (editor.ui.resizeRequests().empty()) << "the UI should tell the host its size through ui:resize";
    for (const auto& size : editor.ui.resizeRequests())
    {
        std::cout << "the UI asked for " << size.width << " x " << size.height << std::endl;
        EXPECT_EQ (size, (Lv2UiHost::Size { editorWidth, editorHeight }));
    }

    // The UI's own window: shown, inside the host's at its corner, and as large as the editor.
    const auto widget = editor.ui.widget();
    const auto shownAtSize = [&]
    {
        const auto g = probe.geometry (widget);
        return g && g->viewable && g->width == editorWidth && g->height == editorHeight;
    };
    EXPECT_TRUE (editor.ui.idleUntil (shownAtSize, patience));

    const auto geometry = probe.geometry (widget);
    ASSERT_TRUE (geometry.has_value()) << "the UI handed the host no window";
    EXPECT_EQ (geometry->parent, reinterpret_cast<std::uintptr_t> (editor.window.nativeHandle()));
    EXPECT_EQ (geometry->x, 0);
    EXPECT_EQ (geometry->y, 0);
    EXPECT_EQ (geometry->width, editorWidth);
    EXPECT_EQ (geometry->height, editorHeight);

    const auto picture = editor.settled();
    ASSERT_EQ (picture.size(), (size_t) editorWidth * editorHeight) << "the editor's picture never settled";
    ASSERT_TRUE (writePng (DODIZU_LV2_SCREENSHOT_PATH, editorWidth, editorHeight, picture));

    // The design's colours where the editor paints them: the background in a corner, the amber
    // brand, the title's light text, and the teal glow above the knob row, green and blue over
    // the background's grey.
    EXPECT_EQ (at (picture, 3, 397), 0xff0c0c0eu);
    EXPECT_GT (pixelsOfColour (picture, { 20, 16, 60, 14 }, 0xffe8b24cu), 10);
    EXPECT_GT (pixelsOfColour (picture, { 20, 28, 200, 30 }, 0xffeceae6u), 50);
    const auto glow = at (picture, editorWidth / 2, 80);
    const int red = (glow >> 16) & 0xff, green = (glow >> 8) & 0xff, blue = glow & 0xff;
    EXPECT_GT (green, red + 4) << std::hex << glow;
    EXPECT_GT (blue, red + 4) << std::hex << glow;
    EXPECT_TRUE (editor.ui.idle()) << "the UI should stay open while the host shows it";
}

TEST (Lv2EditorWindow, ShowsTheSamePictureAsTheVst3Editor)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    // Both formats at rest after the same block of silence.
    Picture vst3;
    {
        Vst3Plugin plugin;
        ASSERT_EQ (plugin.startProcessing (48000.0, 512), Steinberg::kResultOk);
        std::vector<float> left (256, 0.0f), right (256, 0.0f);
        ASSERT_EQ (plugin.process (left, right), Steinberg::kResultOk);

        X11HostWindow window (editorWidth, editorHeight);
        parkPointer (window);
        Vst3AttachedView view (plugin, window);
        ASSERT_TRUE (view.attached);
        vst3 = settledPicture (window, [&] (std::chrono::milliseconds d) { window.runFor (d); });
    }
    ASSERT_EQ (vst3.size(), (size_t) editorWidth * editorHeight) << "the VST3 editor's picture never settled";

    Lv2Plugin plugin;
    runBlock (plugin);
    Lv2Editor editor (plugin);
    parkPointer (editor.window);
    const auto lv2 = editor.settled();
    ASSERT_EQ (lv2.size(), vst3.size()) << "the LV2 editor's picture never settled";

    int exactlyDiffering = 0, largest = 0;
    for (size_t i = 0; i < lv2.size(); ++i)
    {
        const auto difference = channelDifference (lv2[i], vst3[i]);
        exactlyDiffering += difference > 0 ? 1 : 0;
        largest = std::max (largest, difference);
    }
    std::cout << "LV2 against VST3: " << exactlyDiffering << " of " << lv2.size() << " pixels differ, by at most "
              << largest << " in a channel" << std::endl;

    // No further apart than two repaints of one editor can be.
    EXPECT_EQ (differingPixels (lv2, vst3, everywhere()), 0);
}

TEST (Lv2EditorWindow, ThePointerOnTheControlsReachesTheHost)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Lv2Plugin plugin;
    runBlock (plugin);
    Lv2Editor editor (plugin);
    X11Probe probe;
    ASSERT_EQ (editor.settled().size(), (size_t) editorWidth * editorHeight);

    const auto widget = editor.ui.widget();
    const auto floatType = urid (LV2_ATOM__Float), boolType = urid (LV2_ATOM__Bool);

    // Each gesture in turn, then blocks until the plug-in goes quiet: the host must hear the new
    // value of the parameter under the pointer, of that one only, in its own type.
    struct Gesture
    {
        const char* what;
        Region control;
        int dragUp; // 0 for a click
        LV2_URID type;
        const char* parameter;
        std::function<bool (float)> expected;
    };

    const Gesture gestures[] {
        { "the Width knob dragged up", widthKnob, 40, floatType, "width",
          [] (float v) { return v > 100.0f && v < 200.0f && v == std::round (v); } },
        { "the Width knob dragged back down", widthKnob, -40, floatType, "width", [] (float v) { return v == 100.0f; } },
        { "the Balance knob dragged down", balanceKnob, -30, floatType, "balance", [] (float v) { return v < 0.0f && v >= -1.0f; } },
        { "the bypass switch clicked", bypassSwitch, 0, boolType, "bypass", [] (float v) { return v == 1.0f; } },
        { "the bypass switch clicked again", bypassSwitch, 0, boolType, "bypass", [] (float v) { return v == 0.0f; } },
    };

    for (const auto& g : gestures)
    {
        SCOPED_TRACE (g.what);
        const int x = g.control.centreX(), y = g.control.centreY();

        probe.moveTo (widget, x, y);
        editor.ui.idleFor (50ms);
        probe.pressButton();
        editor.ui.idleFor (50ms);

        for (int step = 1; step <= 4 && g.dragUp != 0; ++step)
        {
            probe.moveTo (widget, x, y - g.dragUp * step / 4);
            editor.ui.idleFor (30ms);
        }

        probe.releaseButton();
        editor.ui.idleFor (50ms);

        const auto heard = heardByHost (plugin, editor);
        ASSERT_EQ (heard.size(), 1u) << "the host should hear of " << g.parameter << ", and only of it";
        const auto& report = heard.begin()->second;
        std::cout << "after " << g.what << " the host heard " << report.parameterID << " = " << report.value << std::endl;
        EXPECT_EQ (report.parameterID, g.parameter);
        EXPECT_EQ (report.type, g.type);
        EXPECT_TRUE (g.expected (report.value)) << g.parameter << " reported as " << report.value;
    }
}

TEST (Lv2EditorWindow, FollowsTheHostsAutomation)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Lv2Plugin plugin;
    runBlock (plugin);
    Lv2Editor editor (plugin);
    parkPointer (editor.window);
    const auto atRest = editor.settled();
    ASSERT_EQ (atRest.size(), (size_t) editorWidth * editorHeight);

    // The host sets a parameter through the control port; the editor must show it on that
    // control, nowhere else, and look exactly as before once the host sets it back.
    struct Automation
    {
        const char* parameter;
        bool isSwitch;
        float value, restValue;
        Region control;
    };

    const Automation automations[] {
        { "width", false, 180.0f, 100.0f, widthKnob },
        { "width", false, 0.0f, 100.0f, widthKnob },
        { "monoBelow", false, 300.0f, 20.0f, monoKnob },
        { "balance", false, 0.5f, 0.0f, balanceKnob },
        { "bypass", true, 1.0f, 0.0f, bypassSwitch },
    };

    const auto send = [&] (const Automation& a, float value)
    {
        if (a.isSwitch)
            plugin.setBool (a.parameter, value != 0.0f);
        else
            plugin.setFloat (a.parameter, value);

        runBlock (plugin);
    };

    for (const auto& a : automations)
    {
        SCOPED_TRACE (std::string (a.parameter) + " set to " + std::to_string (a.value));

        send (a, a.value);
        EXPECT_TRUE (editor.idleUntilPicture ([&] (const Picture& p) { return differingPixels (p, atRest, inside (a.control)) > 50; }))
            << "the control never showed the host's value";

        const auto changed = editor.settled();
        ASSERT_EQ (changed.size(), atRest.size());
        EXPECT_GT (differingPixels (changed, atRest, inside (a.control)), 50);
        EXPECT_EQ (differingPixels (changed, atRest, outside (a.control)), 0) << "pixels changed away from the control";

        send (a, a.restValue);
        EXPECT_TRUE (editor.idleUntilPicture ([&] (const Picture& p) { return same (p, atRest); }))
            << "the editor did not return to its picture at rest";
    }
}

TEST (Lv2EditorWindow, OpensAndClosesTenTimesWhileTheInstanceRuns)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Lv2Plugin plugin;
    X11Probe probe;

    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE ("opening " + std::to_string (i));
        runBlock (plugin);
        Lv2Editor editor (plugin);
        const auto shown = [&] { const auto g = probe.geometry (editor.ui.widget()); return g && g->viewable; };
        EXPECT_TRUE (editor.ui.idleUntil (shown, patience));
        EXPECT_TRUE (editor.idleUntilPicture ([] (const Picture& p) { return at (p, 3, 397) == 0xff0c0c0eu; }))
            << "the editor was never painted";
        runBlock (plugin);
    }

    // With its UI gone the instance still runs and follows the host: pure side content leaves
    // silence at no width and passes unchanged at full width.
    for (const auto& [widthPercent, expectedLeft] : { std::pair { 0.0f, 0.0f }, std::pair { 100.0f, 0.25f } })
    {
        plugin.setFloat ("width", widthPercent);
        std::vector<float> left (256, 0.25f), right (256, -0.25f);
        plugin.process (left, right);

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_NEAR (left[i], expectedLeft, 1e-6f) << "width " << widthPercent << ", sample " << i;
            ASSERT_NEAR (right[i], -expectedLeft, 1e-6f) << "width " << widthPercent << ", sample " << i;
        }
    }
}
