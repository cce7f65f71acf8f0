#include "EditorChildren.h"
#include "TestHelpers.h"
#include "UiHelpers.h"

#include "plugin/Params.h"
#include "plugin/PluginEditor.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

using namespace testing_helpers;
using namespace ui_helpers;

namespace
{
// Opened and closed the way a host's wrapper does it.
struct OpenEditor
{
    explicit OpenEditor (DodizuProcessor& p) : processor (p), editor (dynamic_cast<DodizuEditor*> (p.createEditorIfNeeded())) {}
    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
    }

    template <typename ComponentType>
    ComponentType& child (const char* componentID)
    {
        return editorChild<ComponentType> (*editor, componentID);
    }

    juce::Slider& knobSlider (const char* parameterID)
    {
        return child<velk::ui::LabeledKnob> (parameterID).getSlider();
    }

    DodizuProcessor& processor;
    std::unique_ptr<DodizuEditor> editor;
};
}

TEST (Editor, LaysOutEveryChildAtTheFixedSize)
{
    DodizuProcessor p;
    OpenEditor open (p);
    auto& e = *open.editor;
    ASSERT_EQ (e.getWidth(), 620);
    ASSERT_EQ (e.getHeight(), 400);
    EXPECT_FALSE (e.isResizable());

    struct Case
    {
        const char* name;
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    const Case cases[] = {
        { "bypass", &open.child<juce::TextButton> (Params::bypass), { 514, 30, 84, 32 } },
        { "presets", &open.child<juce::ComboBox> ("presets"), { 364, 32, 142, 28 } },
        { "input meter", &open.child<velk::ui::MeterComponent> ("inputMeter"), { 539, 87, 25, 288 } },
        { "output meter", &open.child<velk::ui::MeterComponent> ("outputMeter"), { 570, 87, 25, 288 } },
        { "correlation", &open.child<velk::ui::CorrelationMeter> ("correlation"), { 18, 332, 506, 50 } },
        { "width", &open.child<velk::ui::LabeledKnob> (Params::width), { 26, 88, 152, 226 } },
        { "mono", &open.child<velk::ui::LabeledKnob> (Params::monoBelow), { 194, 88, 152, 226 } },
        { "balance", &open.child<velk::ui::LabeledKnob> (Params::balance), { 362, 88, 152, 226 } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.name;
        EXPECT_TRUE (c.component->isVisible()) << c.name;
        EXPECT_EQ (c.component->getParentComponent(), &e) << c.name;
    }

    EXPECT_EQ (open.child<velk::ui::LabeledKnob> (Params::width).getCaptionLabel().getText(), "WIDTH");
    EXPECT_EQ (open.child<velk::ui::LabeledKnob> (Params::monoBelow).getCaptionLabel().getText(), "MONO <");
    EXPECT_EQ (open.child<velk::ui::LabeledKnob> (Params::balance).getCaptionLabel().getText(), "BALANCE");
    EXPECT_EQ (open.child<juce::TextButton> (Params::bypass).getButtonText(), "BYPASS");
    EXPECT_NE (dynamic_cast<velk::ui::VelkLookAndFeel*> (&e.getLookAndFeel()), nullptr);
    EXPECT_EQ (&open.knobSlider (Params::width).getLookAndFeel(), &e.getLookAndFeel());
}

// The knobs' value boxes are made before the knobs join the window; they must still take the
// window's colours: no outline, the theme's text.
TEST (Editor, ValueBoxesTakeTheWindowsColours)
{
    DodizuProcessor p;
    OpenEditor open (p);

    for (const auto* id : { Params::width, Params::monoBelow, Params::balance })
    {
        juce::Label* valueBox = nullptr;
        for (auto* child : open.knobSlider (id).getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                valueBox = label;

        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId).getAlpha(), 0);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId).getARGB(), 0xffeceae6u);
    }
}

TEST (Editor, PaintsTheBackgroundGlowAndHeader)
{
    DodizuProcessor p;
    OpenEditor open (p);
    const auto image = render (*open.editor);
    const auto& theme = velk::ui::mutableTheme();

    // Far from the glow only the background shows.
    EXPECT_EQ (argb (image, 3, 397), 0xff0c0c0eu);
    EXPECT_EQ (argb (image, 616, 3), 0xff0c0c0eu);

    // The glow: teal at alpha 0x1f at (310, 150) fading to nothing at a radius of 170, over the
    // background. Probed where no child draws.
    const auto glowAt = [&theme] (float x, float y)
    {
        const auto t = juce::jmin (1.0f, std::hypot (x - 310.0f, y - 150.0f) / 170.0f);
        const auto alpha = (31.0f / 255.0f) * (1.0f - t);
        const auto channel = [&] (float teal, float background)
        {
            const auto gradient = teal * (1.0f - t) + background * t;
            return (juce::uint8) juce::roundToInt (background + (gradient - background) * alpha);
        };
        const auto& b = theme.background;
        const auto& c = theme.teal;
        return juce::Colour (channel (c.getRed(), b.getRed()), channel (c.getGreen(), b.getGreen()), channel (c.getBlue(), b.getBlue()));
    };

    for (const auto& point : { juce::Point<int> (340, 110), juce::Point<int> (186, 200), juce::Point<int> (310, 78) })
    {
        const auto pixel = image.getPixelAt (point.x, point.y);
        EXPECT_TRUE (near (pixel, glowAt ((float) point.x, (float) point.y), 2)) << point.toString() << " " << pixel.toDisplayString (true);
    }
    EXPECT_GT (image.getPixelAt (340, 110).getGreen(), theme.background.getGreen() + 6);
    EXPECT_EQ (argb (image, 186, 320), 0xff0c0c0eu);

    const auto close = [] (juce::Colour target)
    {
        return [target] (juce::Colour c) { return near (c, target, 24); };
    };

    EXPECT_GT (countPixels (image, { 20, 16, 60, 14 }, close (theme.accent)), 10);   // VELK
    EXPECT_GT (countPixels (image, { 20, 28, 360, 30 }, close (theme.text)), 40);    // DODIZU
    EXPECT_GT (countPixels (image, { 20, 58, 360, 16 }, close (theme.textDim)), 20); // subtitle
    EXPECT_EQ (countPixels (image, { 200, 16, 150, 14 }, close (theme.accent)), 0);  // the brand line is short
}

TEST (Editor, ThePresetSelectorListsTheProgramsAndSelectsThem)
{
    DodizuProcessor p;
    p.setCurrentProgram (3);
    OpenEditor open (p);
    auto& box = open.child<juce::ComboBox> ("presets");

    ASSERT_EQ (box.getNumItems(), 5);
    const char* names[] = { "Natural", "Wide Master", "Mono Bass", "Focus Center", "Super Wide" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (box.getItemText (i), names[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getText(), "Focus Center");
    EXPECT_EQ (open.knobSlider (Params::width).getValue(), 70.0);

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (p.getCurrentProgram(), 2);
    EXPECT_EQ (open.knobSlider (Params::width).getValue(), 110.0);
    EXPECT_EQ (open.knobSlider (Params::monoBelow).getValue(), 200.0);
    EXPECT_EQ (open.knobSlider (Params::balance).getValue(), 0.0);

    // A program change from the host moves the knobs but not the selector.
    p.setCurrentProgram (4);
    EXPECT_EQ (open.knobSlider (Params::width).getValue(), 180.0);
    EXPECT_EQ (box.getText(), "Mono Bass");
}

TEST (Editor, TheBypassButtonAndTheParameterFollowEachOther)
{
    DodizuProcessor p;
    OpenEditor open (p);
    auto& button = open.child<juce::TextButton> (Params::bypass);
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getToggleState());

    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rawParam (p, Params::bypass), 1.0f);
    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (rawParam (p, Params::bypass), 0.0f);

    setParam (p, Params::bypass, 1.0f);
    EXPECT_TRUE (button.getToggleState());
    setParam (p, Params::bypass, 0.0f);
    EXPECT_FALSE (button.getToggleState());
}

TEST (Editor, TheLMeterShowsTheInputPeakAndTheRMeterTheOutputPeak)
{
    DodizuProcessor p;
    p.meters.inputPeak = 1.0f;
    p.meters.outputPeak = 0.0f;
    OpenEditor open (p);
    auto& inputMeter = open.child<velk::ui::MeterComponent> ("inputMeter");
    auto& outputMeter = open.child<velk::ui::MeterComponent> ("outputMeter");
    inputMeter.tick();
    outputMeter.tick();
    EXPECT_EQ (inputMeter.getLevel(), 1.0f);
    EXPECT_EQ (outputMeter.getLevel(), 0.0f);
}

TEST (Editor, OpeningAgainAfterClosingStartsFresh)
{
    auto p = makePreparedProcessor();
    auto loud = noiseBuffer (2, 256, 1);
    process (*p, loud);

    for (int i = 0; i < 5; ++i)
    {
        OpenEditor open (*p);
        EXPECT_EQ (open.child<velk::ui::MeterComponent> ("inputMeter").getLevel(), 0.0f);
        EXPECT_TRUE (open.child<velk::ui::MeterComponent> ("inputMeter").isDriven());
        EXPECT_TRUE (open.child<velk::ui::MeterComponent> ("outputMeter").isDriven());
        EXPECT_TRUE (open.child<velk::ui::CorrelationMeter> ("correlation").isDriven());
    }
    EXPECT_GT (p->meters.inputPeak.load(), 0.0f);
}

// A knob's value box takes what the user types as the parameter reads it: the texts it shows,
// plain numbers, and nothing for text that names no value.
TEST (Editor, AKnobsValueBoxTakesTypedValueTexts)
{
    DodizuProcessor p;
    OpenEditor open (p);
    setParam (p, Params::width, 150.0f);

    struct Case
    {
        const char* id;
        const char* typed;
        double value;
    };

    for (const auto& c : { Case { Params::width, "37%", 37.0 }, Case { Params::monoBelow, "120 Hz", 120.0 },
                           Case { Params::monoBelow, "Off", 20.0 }, Case { Params::balance, "L 50", -0.5 },
                           Case { Params::balance, "R 25", 0.25 }, Case { Params::width, "abc", 150.0 } })
    {
        auto& slider = open.knobSlider (c.id);
        EXPECT_NEAR (slider.getValueFromText (c.typed), c.value, 1.0e-6) << c.id << " \"" << c.typed << "\"";
    }
}

// Hosts that ask which parameter is under the mouse (for "learn" and automation shortcuts) get the
// knob's or the switch's parameter from any part of it, and none elsewhere.
TEST (Editor, NamesTheParameterOfTheControlUnderTheMouse)
{
    DodizuProcessor p;
    OpenEditor open (p);
    auto& e = *open.editor;
    const auto index = [&] (const char* id) { return p.apvts.getParameter (id)->getParameterIndex(); };

    struct Case
    {
        const char* what;
        juce::Component* component;
        int parameterIndex;
    };

    const Case cases[] = {
        { "width knob", &open.child<velk::ui::LabeledKnob> (Params::width), index (Params::width) },
        { "mono slider", &open.knobSlider (Params::monoBelow), index (Params::monoBelow) },
        { "balance caption", &open.child<velk::ui::LabeledKnob> (Params::balance).getCaptionLabel(), index (Params::balance) },
        { "bypass switch", &open.child<juce::TextButton> (Params::bypass), index (Params::bypass) },
        { "preset selector", &open.child<juce::ComboBox> ("presets"), -1 },
        { "input meter", &open.child<velk::ui::MeterComponent> ("inputMeter"), -1 },
        { "the window itself", &e, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (e.getControlParameterIndex (*c.component), c.parameterIndex) << c.what;
}
