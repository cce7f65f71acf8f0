/*
 * Checks the VST3 edit controller the way a host reads it. The parameters must come in a set order
 * with given titles, step counts, flags, defaults and value texts. Typed text must parse back into
 * values. There must be one root unit with five factory programs, a program chosen through the
 * program parameter, and one fixed-size editor view. The state test compares against
 * InProcessDodizu: after the same program, the plug-in's stored state must begin with the
 * reference processor's state bytes.
 */
#include "InProcessDodizu.h"
#include "Vst3Plugin.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>


using namespace Steinberg;

namespace
{
constexpr Vst::ParamID hostBypassID = 1652125811;  // 'byps'
constexpr Vst::ParamID programID = 1886548852;     // 'prst'

// Turns a normalised value into the controller's display text. The buffer starts zero-filled, so
// whatever the call does not write stays zero.
std::string valueText (Vst::IEditController& controller, Vst::ParamID id, Vst::ParamValue normalised)
{
    Vst::String128 text {};
    controller.getParamStringByValue (id, normalised, text);
    return toUtf8 (text);
}

}

TEST (Vst3Controller, PresentsTheSixParameters)
{
    struct Case
    {
        Vst::ParamID id;
        int32 stepCount;
        int32 flags;
        const char* title;
        double defaultValue;
        const char* defaultText;
    };

    const auto automatable = Vst::ParameterInfo::kCanAutomate;
    // The order matters, because getParameterInfo is asked by index below. A step count of 0 means
    // continuous, 1 an on/off switch, and 4 the program parameter's five programs, so program i is
    // i / 4. The two bypasses share a title; only the host's carries kIsBypass.
    const Case cases[] = {
        { vst3ParamID ("width"), 0, automatable, "Width", 0.5, "100%" },
        { vst3ParamID ("monoBelow"), 0, automatable, "Mono Below", 0.0, "Off" },
        { vst3ParamID ("balance"), 0, automatable, "Balance", 0.5, "C" },
        { vst3ParamID ("bypass"), 1, automatable, "Bypass", 0.0, "Off" },
        { hostBypassID, 1, automatable | Vst::ParameterInfo::kIsBypass, "Bypass", 0.0, "Off" },
        { programID, 4, automatable | Vst::ParameterInfo::kIsProgramChange, "Program", 0.0, "Natural" },
    };

    Vst3Plugin plugin;
    // The count must be exactly six, so any extra parameter fails here before the per-index
    // checks.
    ASSERT_EQ (plugin.controller->getParameterCount(), (int32) std::size (cases));

    for (int32 i = 0; i < (int32) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        Vst::ParameterInfo info {};
        ASSERT_EQ (plugin.controller->getParameterInfo (i, info), kResultTrue);
        EXPECT_EQ (info.id, c.id) << c.title;
        EXPECT_EQ (toUtf8 (info.title), c.title) << i;
        EXPECT_EQ (toUtf8 (info.units), "") << c.title;
        EXPECT_EQ (info.stepCount, c.stepCount) << c.title;
        EXPECT_DOUBLE_EQ (info.defaultNormalizedValue, c.defaultValue) << c.title;
        EXPECT_EQ (info.unitId, Vst::kRootUnitId) << c.title;
        EXPECT_EQ (info.flags, c.flags) << c.title;
        // Reading the default back as text ties the normalised default to its plain value, for
        // example width 0.5 shown as 100%.
        EXPECT_EQ (valueText (*plugin.controller, c.id, c.defaultValue), c.defaultText) << c.title;
    }
}

TEST (Vst3Controller, ShowsTheValueTextsOfTheParameters)
{
    struct Case
    {
        const char* id;
        double normalised;
        const char* text;
    };

    Vst3Plugin plugin;
    // Ends and a midpoint of ranges: width runs from 0% at 0.0 to 200% at 1.0. Balance is C at
    // 0.5, so 0.75, halfway to the right end, reads R 50.
    for (const auto& c : { Case { "width", 0.0, "0%" }, Case { "width", 1.0, "200%" },
                           Case { "monoBelow", 1.0, "500 Hz" }, Case { "balance", 0.0, "L 100" },
                           Case { "balance", 0.75, "R 50" }, Case { "bypass", 1.0, "On" } })
        EXPECT_EQ (valueText (*plugin.controller, vst3ParamID (c.id), c.normalised), c.text) << c.id << " " << c.normalised;
}

// The host's own value field: what the user types there reaches the parameter's text reading,
// and text that names no value keeps the parameter where it is.
TEST (Vst3Controller, TypedValueTextsComeBackAsTheValuesTheyName)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* shownAfter; // nullptr: the value stays as it was
    };

    Vst3Plugin plugin;
    auto& controller = *plugin.controller;

    // Texts with and without their unit are accepted, and balance also takes a signed number, so
    // -0.5 reads as L 50. The last three cases name no value.
    for (const auto& c : { Case { "width", "37%", "37%" }, Case { "width", "37", "37%" },
                           Case { "monoBelow", "Off", "Off" }, Case { "monoBelow", "120 Hz", "120 Hz" }, Case { "monoBelow", "120", "120 Hz" },
                           Case { "balance", "L 50", "L 50" }, Case { "balance", "C", "C" }, Case { "balance", "R 25", "R 25" },
                           Case { "balance", "-0.5", "L 50" }, Case { "bypass", "On", "On" }, Case { "bypass", "Off", "Off" },
                           Case { "width", "abc", nullptr }, Case { "balance", "", nullptr }, Case { "monoBelow", "loud", nullptr } })
    {
        const auto id = vst3ParamID (c.id);
        // Each case starts from 0.8, so text that is not understood has a known value to keep.
        ASSERT_EQ (controller.setParamNormalized (id, 0.8), kResultOk) << c.id;
        const auto before = controller.getParamNormalized (id);

        Vst::String128 typed {};
        // Widens each ASCII character to a TChar. The zeroed buffer supplies the terminator, so
        // typed texts must stay under 128 characters.
        for (size_t i = 0; c.typed[i] != 0; ++i)
            typed[i] = (Vst::TChar) c.typed[i];

        Vst::ParamValue normalised = -1.0;
        // Even text that names no value must return kResultTrue; the refusal shows only in the
        // value handed back.
        ASSERT_EQ (controller.getParamValueByString (id, typed, normalised), kResultTrue) << c.id << " \"" << c.typed << "\"";

        if (c.shownAfter == nullptr) // the value the parameter took from the controller, not a reset
            EXPECT_EQ (valueText (controller, id, normalised), valueText (controller, id, before)) << c.id << " \"" << c.typed << "\"";
        else
            EXPECT_EQ (valueText (controller, id, normalised), c.shownAfter) << c.id << " \"" << c.typed << "\"";
    }
}

TEST (Vst3Controller, OffersTheFactoryProgramsInTheRootUnit)
{
    Vst3Plugin plugin;
    // IUnitInfo is queried from the controller as a separate interface; a null result fails the
    // test before any unit is read.
    auto units = U::cast<Vst::IUnitInfo> (plugin.controller);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getUnitCount(), 1);
    Vst::UnitInfo unit {};
    ASSERT_EQ (units->getUnitInfo (0, unit), kResultTrue);
    EXPECT_EQ (unit.id, 0);
    EXPECT_EQ (unit.parentUnitId, -1);
    EXPECT_EQ (toUtf8 (unit.name), "Root Unit");
    // The program list's ID must equal the program parameter's ID; the list is checked under the
    // same ID below.
    EXPECT_EQ (unit.programListId, (Vst::ProgramListID) programID);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultTrue);
    EXPECT_EQ (list.id, (Vst::ProgramListID) programID);
    EXPECT_EQ (toUtf8 (list.name), "Factory Presets");
    ASSERT_EQ (list.programCount, 5);

    // The index order matters: index 2, Mono Bass, is the program that 0.5 selects in the next
    // test.
    const char* names[] = { "Natural", "Wide Master", "Mono Bass", "Focus Center", "Super Wide" };
    for (int32 i = 0; i < 5; ++i)
    {
        Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, i, name), kResultTrue);
        EXPECT_EQ (toUtf8 (name), names[i]);
    }
}

TEST (Vst3Controller, TheProgramParameterSelectsAProgramAndTheParametersFollow)
{
    Vst3Plugin plugin;
    auto& controller = *plugin.controller;
    // On the four-step program parameter, 0.5 selects program 2. The SDK gives kResultTrue and
    // kResultOk the same value.
    ASSERT_EQ (controller.setParamNormalized (programID, 0.5), kResultTrue);

    EXPECT_EQ (valueText (controller, programID, controller.getParamNormalized (programID)), "Mono Bass");

    // The stored state shows the parameters the program set.
    InProcessDodizu reference (48000.0, 512);
    reference.setCurrentProgram (2);
    const auto processorBlob = reference.state();
    // The plug-in's state must be longer than the reference processor's blob and start with it
    // byte for byte. The program's parameter values therefore show in the processor's part of the
    // state.
    const auto state = plugin.getState();
    ASSERT_GT (state.size(), processorBlob.size());
    EXPECT_TRUE (std::equal (processorBlob.begin(), processorBlob.end(), state.begin()));
}

TEST (Vst3Controller, OffersOnlyAFixedSizeEditorView)
{
    Vst3Plugin plugin;

    // The caller owns the reference that createView returns, so the view is released once its size
    // is read.
    auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    ViewRect size {};
    ASSERT_EQ (view->getSize (&size), kResultTrue);
    EXPECT_EQ (size.getWidth(), 620);
    EXPECT_EQ (size.getHeight(), 400);
    EXPECT_EQ (view->canResize(), kResultFalse);
    view->release();

    // Only the exact kEditor name gets a view: an empty name, a different case, an unrelated name,
    // a suffixed name and null all get none.
    for (const char* other : { "", "Editor", "parameters", "editor2" })
        EXPECT_EQ (plugin.controller->createView (other), nullptr) << other;
    EXPECT_EQ (plugin.controller->createView (nullptr), nullptr);
}
