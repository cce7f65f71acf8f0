#include "EditorChildren.h"
#include "TestHelpers.h"
#include "UiHelpers.h"

#include "plugin/Params.h"
#include "plugin/PluginEditor.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace ui_helpers;

namespace
{
struct OpenEditor
{
    explicit OpenEditor (DodizuProcessor& p) : processor (p), editor (dynamic_cast<DodizuEditor*> (p.createEditorIfNeeded())) {}
    ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

    // What a screen reader meets at a child: a knob is met at its slider. JUCE makes these
    // handlers for windows on a desktop; the editor here has none, so the test asks for one.
    juce::AccessibilityHandler& reader (const char* componentID)
    {
        juce::Component* c = editor->findChildWithID (componentID);
        if (auto* knob = dynamic_cast<velk::ui::LabeledKnob*> (c))
            c = &knob->getSlider();
        if (c == nullptr || ! c->isAccessible())
            throw std::logic_error (std::string ("nothing accessible at ") + componentID);
        return *handlers.emplace_back (c->createAccessibilityHandler());
    }

    DodizuProcessor& processor;
    std::unique_ptr<DodizuEditor> editor;
    std::vector<std::unique_ptr<juce::AccessibilityHandler>> handlers;
};
}

TEST (EditorAccessibility, EveryControlAndMeterHasANameARoleAndAValueText)
{
    DodizuProcessor p;
    setParam (p, Params::width, 137.0f);
    setParam (p, Params::balance, -0.25f);
    p.meters.inputPeak = 0.5f;
    p.meters.outputPeak = 0.0f;
    p.meters.correlation = -0.5f;
    OpenEditor open (p);
    dynamic_cast<velk::ui::MeterClock::Client&> (*open.editor->findChildWithID ("inputMeter")).tick();
    dynamic_cast<velk::ui::MeterClock::Client&> (*open.editor->findChildWithID ("outputMeter")).tick();

    struct Case
    {
        const char* componentID;
        juce::String title;
        juce::AccessibilityRole role;
        juce::String value;
        bool readOnly;
    };

    const Case cases[] = {
        { Params::width, "Width", juce::AccessibilityRole::slider, "137%", false },
        { Params::monoBelow, "Mono Below", juce::AccessibilityRole::slider, "Off", false },
        { Params::balance, "Balance", juce::AccessibilityRole::slider, "L 25", false },
        { Params::bypass, "Bypass", juce::AccessibilityRole::toggleButton, "Off", true },
        { "presets", "Preset", juce::AccessibilityRole::comboBox, "Natural", true },
        { "inputMeter", "Input Level", juce::AccessibilityRole::progressBar, "-6.0 dBFS", true },
        { "outputMeter", "Output Level", juce::AccessibilityRole::progressBar, "Below -60 dBFS", true },
        { "correlation", "Correlation", juce::AccessibilityRole::progressBar, "-0.50", true },
    };

    for (const auto& c : cases)
    {
        auto& reader = open.reader (c.componentID);
        EXPECT_EQ (reader.getTitle(), c.title) << c.componentID;
        EXPECT_EQ (reader.getRole(), c.role) << c.componentID;
        ASSERT_NE (reader.getValueInterface(), nullptr) << c.componentID;
        EXPECT_EQ (reader.getValueInterface()->getCurrentValueAsString(), c.value) << c.componentID;
        EXPECT_EQ (reader.getValueInterface()->isReadOnly(), c.readOnly) << c.componentID;
    }

    EXPECT_EQ (open.editor->createAccessibilityHandler()->getTitle(), "VELK DODIZU");
    // The captions would only repeat the knobs' names.
    EXPECT_FALSE (open.editor->findChildWithID (Params::width)->getChildren()[1]->isAccessible());
}

// A screen reader sets a knob by value or by the text the knob shows, as one gesture, and
// switches the bypass with the toggle action; the meters cannot be set.
TEST (EditorAccessibility, ControlsCanBeSetThroughTheScreenReadersInterface)
{
    DodizuProcessor p;
    OpenEditor open (p);

    struct Gestures final : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended)++; }
        int begun = 0, ended = 0;
    } gestures;
    p.apvts.getParameter (Params::balance)->addListener (&gestures);

    open.reader (Params::balance).getValueInterface()->setValueAsString ("L 50");
    EXPECT_FLOAT_EQ (rawParam (p, Params::balance), -0.5f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    p.apvts.getParameter (Params::balance)->removeListener (&gestures);

    open.reader (Params::width).getValueInterface()->setValue (180.0);
    EXPECT_FLOAT_EQ (rawParam (p, Params::width), 180.0f);

    auto& bypass = open.reader (Params::bypass);
    ASSERT_TRUE (bypass.getActions().invoke (juce::AccessibilityActionType::toggle));
    EXPECT_FLOAT_EQ (rawParam (p, Params::bypass), 1.0f);
    EXPECT_TRUE (bypass.getCurrentState().isChecked());
    EXPECT_EQ (bypass.getValueInterface()->getCurrentValueAsString(), "On");

    p.meters.correlation = 0.25f;
    auto& correlation = open.reader ("correlation");
    correlation.getValueInterface()->setValue (-1.0);
    correlation.getValueInterface()->setValueAsString ("-1");
    dynamic_cast<velk::ui::MeterClock::Client&> (*open.editor->findChildWithID ("correlation")).tick();
    EXPECT_EQ (correlation.getValueInterface()->getCurrentValueAsString(), "+0.25");
    EXPECT_FLOAT_EQ (p.meters.correlation.load(), 0.25f);
}

// A right-click on the bypass switch is for the host's menu; only a left click switches it.
TEST (EditorAccessibility, ARightClickLeavesTheBypassAlone)
{
    DodizuProcessor p;
    OpenEditor open (p);
    auto& button = editorChild<velk::ui::SwitchButton> (*open.editor, Params::bypass);
    const auto centre = button.getLocalBounds().getCentre().toFloat();

    int asked = 0;
    button.onContextMenu = [&] (const juce::MouseEvent&) { ++asked; };
    button.mouseDown (pointerAt (button, centre, juce::ModifierKeys::rightButtonModifier, centre));
    button.mouseUp (pointerAt (button, centre, {}, centre));
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FLOAT_EQ (rawParam (p, Params::bypass), 0.0f);
}
