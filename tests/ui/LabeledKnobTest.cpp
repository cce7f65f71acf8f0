/*
 * Checks the knob-and-caption widget against a real processor. Each test builds a DodizuProcessor,
 * binds a fresh LabeledKnob to one parameter id of its apvts, and checks one thing: the layout,
 * the slider's style, the two-way binding, the case of an unknown id, or how the caption looks
 * after a look-and-feel change.
 */
#include "TestHelpers.h"

#include "plugin/Params.h"
#include "ui/LabeledKnob.h"
#include "ui/VelkLookAndFeel.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// The caption takes a fixed 16 px strip at the top and the slider takes whatever height is left,
// so 226 gives 226 - 16 = 210.
TEST (LabeledKnob, LaysOutCaptionAboveAndKnobBelow)
{
    DodizuProcessor p;

    struct Case
    {
        int height;
        juce::Rectangle<int> caption, slider;
    };

    // The second case is shorter than the strip: the caption shrinks to all 10 px and the slider
    // gets a height of 0, not -6.
    for (const auto& c : { Case { 226, { 0, 0, 152, 16 }, { 0, 16, 152, 210 } },
                           Case { 10, { 0, 0, 152, 10 }, { 0, 10, 152, 0 } } })
    {
        // A new knob for each case, so each layout comes from one setSize on a fresh component.
        velk::ui::LabeledKnob knob (p.apvts, Params::width, "WIDTH");
        knob.setSize (152, c.height);
        EXPECT_EQ (knob.getCaptionLabel().getBounds(), c.caption) << c.height;
        EXPECT_EQ (knob.getSlider().getBounds(), c.slider) << c.height;
    }
}

TEST (LabeledKnob, IsARotaryKnobWithAnEditableValueBoxAndACaption)
{
    DodizuProcessor p;
    velk::ui::LabeledKnob knob (p.apvts, Params::monoBelow, "MONO <");

    EXPECT_EQ (knob.getSlider().getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getSlider().getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getSlider().getTextBoxWidth(), 72);
    EXPECT_EQ (knob.getSlider().getTextBoxHeight(), 16);
    EXPECT_TRUE (knob.getSlider().isTextBoxEditable());
    EXPECT_EQ (knob.getCaptionLabel().getText(), "MONO <");
    EXPECT_EQ (knob.getCaptionLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_FALSE (knob.getCaptionLabel().isEditable());

    // 1.2 pi to 2.8 pi is a sweep of 288 degrees, from 216 to 144 degrees clockwise from twelve
    // o'clock, which leaves a 72-degree gap at the bottom.
    const auto params = knob.getSlider().getRotaryParameters();
    EXPECT_FLOAT_EQ (params.startAngleRadians, 1.2f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (params.endAngleRadians, 2.8f * juce::MathConstants<float>::pi);
}

TEST (LabeledKnob, FollowsItsParameterBothWays)
{
    DodizuProcessor p;
    velk::ui::LabeledKnob knob (p.apvts, Params::width, "WIDTH");
    // The width parameter runs from 0 to 200, starts at 100 and is shown as a percentage, so 100
    // reads as "100%".
    EXPECT_EQ (knob.getSlider().getMinimum(), 0.0);
    EXPECT_EQ (knob.getSlider().getMaximum(), 200.0);
    EXPECT_EQ (knob.getSlider().getValue(), 100.0);
    EXPECT_EQ (knob.getSlider().getTextFromValue (knob.getSlider().getValue()), "100%");

    setParam (p, Params::width, 130.0f);
    EXPECT_EQ (knob.getSlider().getValue(), 130.0);

    // A synchronous notification makes the slider's change reach the parameter before the next
    // line reads it.
    knob.getSlider().setValue (40.0, juce::sendNotificationSync);
    EXPECT_EQ (rawParam (p, Params::width), 40.0f);
}

TEST (LabeledKnob, AnUnknownParameterLeavesTheKnobUnbound)
{
    DodizuProcessor p;
    // With no parameter to attach to, the slider keeps juce::Slider's default range of 0 to 10.
    velk::ui::LabeledKnob knob (p.apvts, "noSuchParameter", "X");
    EXPECT_EQ (knob.getSlider().getMinimum(), 0.0);
    EXPECT_EQ (knob.getSlider().getMaximum(), 10.0);
}

TEST (LabeledKnob, TheCaptionGetsItsStyleBackAfterALookAndFeelChange)
{
    DodizuProcessor p;
    velk::ui::LabeledKnob knob (p.apvts, Params::balance, "BALANCE");
    // The caption is given a 30 px hotpink style first, so the checks below can only pass if the
    // style is applied again on the change.
    knob.getCaptionLabel().setFont (juce::Font (juce::FontOptions (30.0f)));
    knob.getCaptionLabel().setColour (juce::Label::textColourId, juce::Colours::hotpink);

    velk::ui::VelkLookAndFeel laf;
    knob.setLookAndFeel (&laf);

    const auto font = knob.getCaptionLabel().getFont();
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
    EXPECT_EQ (font.getHeight(), 12.0f);
    // This is the theme's textMuted colour.
    EXPECT_EQ (knob.getCaptionLabel().findColour (juce::Label::textColourId).getARGB(), 0xffa6988au);
    // laf is declared after knob and so is destroyed first, so the knob must be detached from it
    // before the scope ends.
    knob.setLookAndFeel (nullptr);
}
