#include "UiHelpers.h"

#include "ui/VelkLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ui_helpers;

TEST (LookAndFeel, RecoloursTheStandardWidgetsFromTheTheme)
{
    struct Case
    {
        int colourId;
        juce::uint32 argb;
    };

    const Case cases[] = {
        { 0x1005700, 0xff0c0c0e }, // window background
        { 0x1001400, 0xffeceae6 }, // slider text box text
        { 0x1001700, 0x00000000 }, // slider text box outline
        { 0x1000281, 0xffeceae6 }, // label text
        { 0x1000b00, 0xff0c0c0e }, // combo box background
        { 0x1000a00, 0xffeceae6 }, // combo box text
        { 0x1000c00, 0xff34343b }, // combo box outline
        { 0x1000e00, 0xffe8b24c }, // combo box arrow
        { 0x1000700, 0xff141417 }, // popup menu background
        { 0x1000900, 0x40e8b24c }, // popup highlight: translucent amber, not opaque
        { 0x1000100, 0xff141417 }, // button
        { 0x1000101, 0xffe8b24c }, // button on
        { 0x1000102, 0xffa6988a }, // button text off
        { 0x1000103, 0xff0c0c0e }, // button text on
    };

    velk::ui::VelkLookAndFeel laf;
    for (const auto& c : cases)
        EXPECT_EQ (laf.findColour (c.colourId).getARGB(), c.argb) << std::hex << c.colourId;

    // Everything else keeps JUCE's scheme.
    juce::LookAndFeel_V4 plain;
    EXPECT_EQ (laf.findColour (juce::Slider::rotarySliderFillColourId), plain.findColour (juce::Slider::rotarySliderFillColourId));
}

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// A knob drawn into a 100 x 100 image with JUCE's default rotary angles.
juce::Image drawKnob (float position, int size = 100)
{
    velk::ui::VelkLookAndFeel laf;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    laf.drawRotarySlider (g, 0, 0, size, size, position, 1.2f * pi, 2.8f * pi, slider);
    return image;
}

// The pixel at a radius and angle (0 at twelve o'clock, clockwise) from the centre (50, 50).
juce::uint32 at (const juce::Image& image, float radius, float degrees)
{
    const auto a = degrees * pi / 180.0f;
    return argb (image, (int) std::floor (50.0f + radius * std::sin (a)), (int) std::floor (50.0f - radius * std::cos (a)));
}
}

// For a 100 x 100 area: R = 44, t = 7.04, the arc runs at radius 40.48, the body radius is 32.03
// and the pointer reaches from 12.7 to 28.2 px from the centre.
TEST (LookAndFeel, KnobArcAndPointerFollowThePosition)
{
    constexpr juce::uint32 accent = 0xffe8b24c, track = 0xff26262b, pointer = 0xfff3d38a;
    constexpr juce::uint32 body = 0xff2e2e32; // knobFace brightened by 0.1: 255 - (255 - c) / 1.1

    const auto minimum = drawKnob (0.0f);
    EXPECT_EQ (at (minimum, 40.5f, 0.0f), track);     // top of the track: not reached
    EXPECT_EQ (at (minimum, 40.5f, 216.0f), track);   // a zero-length value arc leaves the track bare
    EXPECT_EQ (at (minimum, 20.0f, 216.0f), pointer); // the pointer points to 216 degrees
    EXPECT_EQ (at (minimum, 20.0f, 144.0f), body);
    EXPECT_EQ (argb (minimum, 50, 50), body);

    const auto maximum = drawKnob (1.0f);
    for (const float degrees : { 216.0f, 270.0f, 0.0f, 90.0f, 144.0f })
        EXPECT_EQ (at (maximum, 40.5f, degrees), accent) << degrees;
    EXPECT_EQ (at (maximum, 20.0f, 144.0f), pointer); // 144 degrees at the maximum
    EXPECT_EQ (at (maximum, 20.0f, 216.0f), body);
    EXPECT_EQ (at (maximum, 40.5f, 180.0f), 0u);      // the gap at the bottom stays empty

    // The glow spills past R into the 6 px inset, fainter than the arc itself.
    const auto glow = maximum.getPixelAt (50, 5);
    EXPECT_GT (glow.getAlpha(), 0);
    EXPECT_LT (glow.getAlpha(), 0x40 + 1);
}

// R is zero, never negative: all that remains is the one-pixel rim around the centre point.
TEST (LookAndFeel, AKnobAreaOfTwelvePixelsOrLessShrinksToItsCentre)
{
    for (const int size : { 5, 12 })
    {
        const auto image = drawKnob (0.5f, size);
        const auto centre = juce::Rectangle<int> (size, size).toFloat().reduced (6.0f).getCentre().toInt();
        const auto drawn = countPixels (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; });
        const auto nearCentre = countPixels (image, juce::Rectangle<int> (centre.x - 2, centre.y - 2, 4, 4),
                                             [] (juce::Colour c) { return c.getAlpha() != 0; });
        EXPECT_EQ (drawn, nearCentre) << size;
    }
}
