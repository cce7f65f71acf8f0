/*
 * Works the editor with real X11 pointer and key events sent through the session's pointer. Each
 * action is checked three ways: the edits recorded by RecordingComponentHandler, the controller's
 * normalised values, and pixel comparisons of settled pictures. Most cases make a fresh
 * Vst3EditorSession, so earlier actions leave no state behind. Each test clears the handler just
 * before acting, so the recorded edits belong to that action alone, and pauses 100 ms before
 * reading results. Expected distances come from the drag sensitivity and snapping steps defined
 * here and the parameter ranges in ParamRanges.
 */
#include "EditorPicture.h"
#include "HostEdits.h"
#include "Vst3EditorSession.h"

#include "plugin/ParamRanges.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <iostream>

// The editor worked with a real pointer and keyboard through the X server, as a person works it in
// a VST3 host: what the host hears through its component handler, what the controller holds
// afterwards and what the editor shows.
namespace
{
using namespace std::chrono_literals;
using namespace EditorPicture;
using Steinberg::Vst::ParamID;

// Resolved once from the parameter names the plug-in also uses, so the tests and the controller
// agree on the IDs.
const ParamID widthID = vst3ParamID (Params::width);
const ParamID monoBelowID = vst3ParamID (Params::monoBelow);
const ParamID balanceID = vst3ParamID (Params::balance);
const ParamID bypassID = vst3ParamID (Params::bypass);

// JUCE's sliders cover their whole range in 250 px of drag (Slider::getMouseDragSensitivity);
// Shift makes a drag ten times finer.
constexpr double pixelsForFullRange = 250.0;
constexpr double fineFactor = 10.0;

// One snapping step of a linear parameter, normalised: how far a dragged value may land from
// where the pointer's distance alone puts it.
constexpr double normalisedStep (const Params::FloatInfo& info) { return info.step / (info.maximum - info.minimum); }

// Normalised like the parameter's range does it: the skew gives the low end more of the travel.
double normalisedOf (const Params::FloatInfo& info, double plain)
{
    // Worked example with minimum 0 and maximum 200: plain 110 gives 0.55 at skew 1. At skew 0.5
    // it gives sqrt(0.55), about 0.74, further along the travel.
    return std::pow ((plain - info.minimum) / (info.maximum - info.minimum), (double) info.skew);
}

double defaultOf (Steinberg::Vst::IEditController& controller, ParamID id)
{
    // The controller is asked by index, so this searches until the ID matches. If none does, it
    // records a failure and returns -1, a value no normalised parameter holds.
    for (Steinberg::int32 i = 0; i < controller.getParameterCount(); ++i)
        if (Steinberg::Vst::ParameterInfo info {}; controller.getParameterInfo (i, info) == Steinberg::kResultOk && info.id == id)
            return info.defaultNormalizedValue;

    ADD_FAILURE() << "the controller has no parameter " << id;
    return -1.0;
}

int editsOfOtherParameters (const HostEdits& edits, ParamID id)
{
    // Counts every recorded edit whose ID is not the given one, whatever its kind.
    int count = 0;
    for (const auto& e : edits)
        count += e.id != id ? 1 : 0;
    return count;
}

// A dial's name for traces, its region in the editor's layout, and the parameter it drives.
struct Knob
{
    const char* name;
    Region region;
    ParamID id;
};

const Knob widthKnobOf { "width", widthKnob, widthID };
const Knob monoKnobOf { "mono", monoKnob, monoBelowID };
const Knob balanceKnobOf { "balance", balanceKnob, balanceID };
}

TEST (Vst3EditorInput, TheEditorsWindowFillsTheHostsWindowFromItsCorner)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Vst3EditorSession session;

    // The tests address the editor's layout in the plug-in's own window: it must be the editor.
    const auto g = session.probe.geometry (session.editorWindow);
    ASSERT_TRUE (g.has_value());
    // The parent must be the host window itself, with the editor at its origin and at exactly the
    // editor's size. EditorPicture's coordinates can then be used unchanged as window coordinates.
    EXPECT_EQ (g->parent, reinterpret_cast<std::uintptr_t> (session.window.nativeHandle()));
    EXPECT_EQ (g->x, 0);
    EXPECT_EQ (g->y, 0);
    EXPECT_EQ (g->width, editorWidth);
    EXPECT_EQ (g->height, editorHeight);
}

TEST (Vst3EditorInput, DraggingAKnobIsOneGestureAsLongAsTheDrag)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    struct Drag
    {
        const char* what;
        Knob knob;
        int up; // pixels; negative is down
        bool shift;
        double step;
    };

    // Each drag is 60 px. At 250 px per full range that is 0.24 normalised, or 0.024 with Shift.
    // Balance is dragged down, so its values must fall.
    const Drag drags[] {
        { "width up 60 px", widthKnobOf, 60, false, normalisedStep (Params::widthInfo) },
        { "width up 60 px with Shift", widthKnobOf, 60, true, normalisedStep (Params::widthInfo) },
        { "balance down 60 px", balanceKnobOf, -60, false, normalisedStep (Params::balanceInfo) },
        { "balance down 60 px with Shift", balanceKnobOf, -60, true, normalisedStep (Params::balanceInfo) },
    };

    for (const auto& d : drags)
    {
        SCOPED_TRACE (d.what);
        Vst3EditorSession session;
        auto& pointer = *session.pointer;
        // The picture and the value are taken before the handler is cleared, so neither depends on
        // edits from opening the session.
        const auto before = session.settledPicture();
        const auto start = session.normalised (d.knob.id);
        session.handler.clear();

        const auto dial = knobDial (d.knob.region);
        // Shift goes down before the drag and comes up after it, so every motion of the drag is
        // fine.
        if (d.shift)
            pointer.pressKey (XK_Shift_L);
        pointer.drag (dial.centreX(), dial.centreY(), dial.centreX(), dial.centreY() - d.up, 6);
        if (d.shift)
            pointer.releaseKey (XK_Shift_L);
        pointer.pause (100ms);

        const auto edits = session.handler.edits();
        const auto values = performedValues (edits, d.knob.id);
        const auto end = session.normalised (d.knob.id);
        std::cout << d.what << ": " << start << " -> " << end << "; the host saw " << describe (edits) << std::endl;

        // The host must see one gesture for this knob, with its values moving only in the drag's
        // direction.
        EXPECT_TRUE (isOneGesture (edits, d.knob.id));
        EXPECT_TRUE (isMonotonic (values, d.up > 0));
        ASSERT_FALSE (values.empty());
        EXPECT_EQ (values.back(), end) << "the controller should hold the last value the host was told";
        // For example, 60 / 250 = 0.24 without Shift and 60 / 250 / 10 = 0.024 with it. The value
        // snaps to the parameter's step, so it may land up to one step away.
        EXPECT_NEAR (end - start, d.up / pixelsForFullRange / (d.shift ? fineFactor : 1.0), d.step + 1e-6);

        // The knob shows the new value and nothing else changed; an editor opened afresh on the
        // same state shows the same picture.
        const auto after = session.settledPicture();
        // More than 20 pixels must change inside the knob and none outside. Reopening then draws a
        // fresh editor from the same state, which must match pixel for pixel.
        EXPECT_GT (differingPixels (after, before, inside (d.knob.region)), 20);
        EXPECT_EQ (differingPixels (after, before, outside (d.knob.region)), 0);
        session.reopen();
        EXPECT_EQ (differingPixels (session.settledPicture(), after, everywhere()), 0);
    }
}

TEST (Vst3EditorInput, ShiftPressedDuringADragMakesTheRestFineWithoutAJump)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Vst3EditorSession session;
    auto& pointer = *session.pointer;
    const auto dial = knobDial (widthKnob);
    const auto step = normalisedStep (Params::widthInfo);
    const auto start = session.normalised (widthID);
    session.handler.clear();

    // 30 px at the normal speed, then Shift, then 30 px more in steps of 10.
    pointer.moveTo (dial.centreX(), dial.centreY());
    pointer.press();
    // 30 px up in three moves at normal speed. The edit count and the value read next mark where
    // Shift begins.
    pointer.glide (dial.centreX(), dial.centreY() - 30, 3);
    const auto editsBeforeShift = session.handler.edits().size();
    const auto valueBeforeShift = session.normalised (widthID);
    pointer.pressKey (XK_Shift_L);
    pointer.glide (dial.centreX(), dial.centreY() - 60, 3);
    pointer.release();
    pointer.releaseKey (XK_Shift_L);
    pointer.pause (100ms);

    const auto edits = session.handler.edits();
    const auto end = session.normalised (widthID);
    std::cout << "width " << start << " -> " << valueBeforeShift << " at Shift -> " << end << "; the host saw " << describe (edits) << std::endl;

    EXPECT_TRUE (isOneGesture (edits, widthID));
    EXPECT_TRUE (isMonotonic (performedValues (edits, widthID), true));
    // 30 / 250 = 0.12 before Shift, within one snapping step.
    EXPECT_NEAR (valueBeforeShift - start, 30 / pixelsForFullRange, step + 1e-6);

    // The first value after Shift is at most one fine step of the pointer away from the last one before.
    const HostEdits afterShift (edits.begin() + (long) std::min (editsBeforeShift, edits.size()), edits.end());
    if (const auto values = performedValues (afterShift, widthID); ! values.empty())
    {
        // One fine 10 px move is worth 10 / 250 / 10 = 0.004, plus one snapping step.
        EXPECT_LE (values.front() - valueBeforeShift, 10 / pixelsForFullRange / fineFactor + step + 1e-6) << "the value jumped when Shift went down";
    }

    // The second 30 px counts fine: 30 / 250 / 10 = 0.012.
    EXPECT_NEAR (end - valueBeforeShift, 30 / pixelsForFullRange / fineFactor, step + 1e-6);
}

TEST (Vst3EditorInput, DoubleClickSetsAKnobBackToItsDefault)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    struct Case
    {
        Knob knob;
        double start; // normalised, away from the default
    };

    // The start values are away from each knob's default; the ASSERT_NE below makes sure of it,
    // since a double click that changes nothing would otherwise pass.
    for (const auto& c : { Case { widthKnobOf, 0.8 }, Case { monoKnobOf, 0.6 }, Case { balanceKnobOf, 0.2 } })
    {
        SCOPED_TRACE (c.knob.name);
        // The session opens with the knob already at its start value and with context menus
        // offered.
        Vst3EditorSession session (RecordingComponentHandler::ContextMenus::offered, { { c.knob.id, c.start } });
        // Read from the controller's parameter info, so the test follows whatever default the
        // plug-in declares.
        const auto defaultValue = defaultOf (*session.plugin.controller, c.knob.id);
        ASSERT_NE (session.normalised (c.knob.id), defaultValue);
        session.handler.clear();

        const auto dial = knobDial (c.knob.region);
        session.pointer->doubleClick (dial.centreX(), dial.centreY());
        session.pointer->pause (100ms);

        const auto edits = session.handler.edits();
        std::cout << c.knob.name << " double-clicked: the host saw " << describe (edits) << std::endl;

        // The default, once, in gestures a host can record; no other parameter touched.
        EXPECT_TRUE (gesturesAreWellFormed (edits));
        const auto values = performedValues (edits, c.knob.id);
        // Exactly one performed value, so any other value produced by the two clicks fails the
        // test.
        ASSERT_EQ (values.size(), 1u) << describe (edits);
        EXPECT_NEAR (values.front(), defaultValue, 1e-6);
        EXPECT_EQ (editsOfOtherParameters (edits, c.knob.id), 0);
        EXPECT_NEAR (session.normalised (c.knob.id), defaultValue, 1e-6);
    }
}

TEST (Vst3EditorInput, EachNotchOfTheWheelIsOneGesture)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";

    for (const auto& knob : { widthKnobOf, monoKnobOf, balanceKnobOf })
    {
        SCOPED_TRACE (knob.name);
        Vst3EditorSession session;
        const auto dial = knobDial (knob.region);
        // Carried across both notches: the down notch is compared with the value left by the up
        // notch.
        auto value = session.normalised (knob.id);

        for (const auto notch : { 1, -1 })
        {
            SCOPED_TRACE (notch > 0 ? "up" : "down");
            session.handler.clear();
            session.pointer->wheel (dial.centreX(), dial.centreY(), notch);
            session.pointer->pause (100ms);

            const auto edits = session.handler.edits();
            const auto now = session.normalised (knob.id);
            std::cout << knob.name << (notch > 0 ? " wheel up: " : " wheel down: ") << value << " -> " << now
                      << "; the host saw " << describe (edits) << std::endl;

            EXPECT_TRUE (isOneGesture (edits, knob.id));
            if (notch > 0)
            {
                // A single notch need not match any step count, only move the value in its
                // direction.
                EXPECT_GT (now, value);
            }
            else
            {
                EXPECT_LT (now, value);
            }
            if (const auto values = performedValues (edits, knob.id); ! values.empty())
            {
                // The last value the host was told must be the one the controller holds.
                EXPECT_EQ (values.back(), now);
            }
            value = now;
        }
    }
}

TEST (Vst3EditorInput, ClickingBypassSwitchesItOnThenOff)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Vst3EditorSession session;
    // Taken before any click, so the second click can be compared with the untouched editor.
    const auto atRest = session.settledPicture();

    for (const auto expected : { 1.0, 0.0 })
    {
        SCOPED_TRACE (expected == 1.0 ? "first click" : "second click");
        session.handler.clear();
        session.pointer->click (bypassSwitch.centreX(), bypassSwitch.centreY());
        session.pointer->pause (100ms);

        const auto edits = session.handler.edits();
        EXPECT_TRUE (isOneGesture (edits, bypassID));
        EXPECT_EQ (performedValues (edits, bypassID), std::vector<double> { expected }) << describe (edits);
        EXPECT_EQ (session.normalised (bypassID), expected);

        const auto picture = session.settledPicture();
        if (expected == 1.0)
        {
            // More than 50 pixels of the switch must differ when it is on. Switched off again, the
            // whole editor must match the picture at rest.
            EXPECT_GT (differingPixels (picture, atRest, inside (bypassSwitch)), 50) << "the switch does not show it is on";
        }
        else
        {
            EXPECT_EQ (differingPixels (picture, atRest, everywhere()), 0) << "the editor does not look as it did before";
        }
    }
}

TEST (Vst3EditorInput, ChoosingAPresetWithTheMouseSetsItsValues)
{
    ASSERT_TRUE (X11HostWindow::displayAvailable()) << "needs an X display: run under xvfb-run -a";
    Vst3EditorSession session;
    auto& probe = session.probe;
    const auto root = probe.rootWindow();
    const auto before = session.settledPicture();
    // The top-level windows before the click, so the list can be found as a window that was not
    // there before.
    const auto windowsBefore = probe.children (root);
    session.handler.clear();

    session.pointer->click (presetSelector.centreX(), presetSelector.centreY());

    // The list opens in a window of its own on the screen, placed by the editor itself.
    std::uintptr_t menu = 0;
    // Polls in 20 ms slices up to the session's patience, running the host window's loop each time
    // so the editor can open its list. A new viewable override-redirect window, one the window
    // manager does not place, counts as the list.
    for (auto waited = 0ms; waited < Vst3EditorSession::patience && menu == 0; waited += 20ms)
    {
        session.window.runFor (20ms);
        for (const auto w : probe.children (root))
            if (std::find (windowsBefore.begin(), windowsBefore.end(), w) == windowsBefore.end())
                if (const auto g = probe.geometry (w); g && g->viewable && g->overrideRedirect)
                    menu = w;
    }
    ASSERT_NE (menu, 0u) << "no list of presets opened";

    const auto g = probe.geometry (menu);
    ASSERT_TRUE (g.has_value());
    std::cout << "the preset list opened at " << g->x << ", " << g->y << ", " << g->width << " x " << g->height << std::endl;
    // The list's own size, not the editor's layout, decides where its items are, so the click
    // below uses the list's geometry.
    EXPECT_GE (g->width, presetSelector.w) << "the list should be at least as wide as the selector";

    // Five items in a column: the third, "Mono Bass", is in the middle.
    PointerGestures onMenu (probe, menu, [&] (std::chrono::milliseconds d) { session.window.runFor (d); });
    onMenu.pause (300ms);
    // The pointer arrives 4 px above the middle, then clicks at the middle, where the third of
    // five items lies.
    onMenu.moveTo (g->width / 2, g->height / 2 - 4);
    onMenu.click (g->width / 2, g->height / 2);

    // The list counts as closed once its window is gone or no longer viewable.
    const auto closed = [&] { const auto now = probe.geometry (menu); return ! now || ! now->viewable; };
    for (auto waited = 0ms; waited < Vst3EditorSession::patience && ! closed(); waited += 20ms)
        session.window.runFor (20ms);
    EXPECT_TRUE (closed()) << "the list stayed open";

    std::cout << "choosing Mono Bass, the host saw " << describe (session.handler.edits()) << std::endl;

    // Mono Bass: 110 % wide, mono below 200 Hz, centred.
    EXPECT_NEAR (session.normalised (widthID), normalisedOf (Params::widthInfo, 110.0), 1e-6);
    EXPECT_NEAR (session.normalised (monoBelowID), normalisedOf (Params::monoBelowInfo, 200.0), 1e-6);
    EXPECT_NEAR (session.normalised (balanceID), normalisedOf (Params::balanceInfo, 0.0), 1e-6);

    const auto after = session.settledPicture();
    EXPECT_GT (differingPixels (after, before, inside (widthKnob)), 20);
    EXPECT_GT (differingPixels (after, before, inside (monoKnob)), 20);
    // Mono Bass leaves balance centred, so its knob must look unchanged, while the selector must
    // show the new preset's name.
    EXPECT_EQ (differingPixels (after, before, inside (balanceKnob)), 0);
    EXPECT_GT (differingPixels (after, before, inside (presetSelector)), 20) << "the selector should name the preset";
}
