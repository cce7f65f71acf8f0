/*
 * Renders MeterComponent at the editor's 25 x 288 size and reads single pixels. tick() takes the
 * peak for its Kind from MeterValues and turns it into a level on a decibel scale. paint() then
 * draws a bar inside the track, rising from the bottom, with the caption below the track. Red
 * marks the alarm; otherwise input bars are teal and output bars use the accent.
 */
#include "UiHelpers.h"

#include "ui/MeterComponent.h"

#include <gtest/gtest.h>

using namespace ui_helpers;
using Kind = velk::ui::MeterComponent::Kind;

namespace
{
// These match the Theme palette's track, teal, accent and red.
constexpr juce::uint32 track = 0xff26262b, teal = 0xff37b9a8, accent = 0xffe8b24c, red = 0xffff5c4d;

// At the editor's size of 25 x 288 the track is (2, 2, 21, 269): a bar of level l has its top at 271 - 269 l.
int barTop (float level)
{
    // The level maps onto rows 271 (level 0) up to 2 (level 1). For example, 0.5 gives ceil
    // (136.5) = 137.
    return (int) std::ceil (271.0f - 269.0f * level);
}
}

TEST (MeterComponent, ShowsAPeakOnADecibelScaleWithTheAlarmColour)
{
    struct Case
    {
        float peak;
        Kind kind;
        float level;
        juce::uint32 colour;
    };

    // The level is 1 + dB / 60. A peak of 0.5 is -6.02 dB, giving 0.89966, and 0.6 is -4.44 dB,
    // giving 0.92605. Any peak of 1 or more fills the track. On the output meter 0.6 is already
    // red while 0.5 is not.
    const Case cases[] = {
        { 1.0f, Kind::input, 1.0f, red },
        { 1.7f, Kind::output, 1.0f, red },
        { 0.5f, Kind::input, 0.89966f, teal },
        { 0.5f, Kind::output, 0.89966f, accent },
        { 0.6f, Kind::output, 0.92605f, red },
    };

    for (const auto& c : cases)
    {
        MeterValues values;
        (c.kind == Kind::input ? values.inputPeak : values.outputPeak) = c.peak;
        velk::ui::MeterComponent meter (values, c.kind, "L");
        meter.setSize (25, 288);
        meter.tick();
        EXPECT_NEAR (meter.getLevel(), c.level, 1e-4f) << c.peak;

        const auto image = render (meter);
        const auto top = barTop (c.level);
        // Each probe sits 2 px inside the bar's top so it misses the anti-aliased edge. The top >
        // 6 guard keeps the probe 3 px above inside the image; for a full bar the top is 2.
        EXPECT_EQ (argb (image, 12, top + 2), c.colour) << c.peak;
        EXPECT_EQ (argb (image, 12, 269), c.colour) << c.peak;
        if (top > 6)
        {
            EXPECT_EQ (argb (image, 12, top - 3), track) << c.peak;
        }
    }
}

TEST (MeterComponent, SilenceAndMinus60DbShowAnEmptyTrack)
{
    // 0.001 is exactly -60 dB, the bottom of the scale, and 0.0005 lies below it. Both show level
    // 0, the same as silence.
    for (const float peak : { 0.0f, 0.001f, 0.0005f })
    {
        MeterValues values;
        values.outputPeak = peak;
        velk::ui::MeterComponent meter (values, Kind::output, "R");
        meter.setSize (25, 288);
        meter.tick();
        EXPECT_NEAR (meter.getLevel(), 0.0f, 1e-6f) << peak;
        EXPECT_EQ (argb (render (meter), 12, 269), track) << peak;
    }
}

TEST (MeterComponent, RisesAtOnceAndFallsByAFifthPerTick)
{
    MeterValues values;
    values.inputPeak = 1.0f;
    velk::ui::MeterComponent meter (values, Kind::input, "L");
    meter.setSize (25, 288);
    meter.tick();
    ASSERT_EQ (meter.getLevel(), 1.0f);

    values.inputPeak = 0.0f;
    // A rise shows at once, but a fall multiplies the level by 0.8 per tick: 1, 0.8, 0.64, 0.512.
    // The colour follows the shown level, so the bar stops being red as soon as it falls below 1.
    for (const float expected : { 0.8f, 0.64f, 0.512f })
    {
        meter.tick();
        EXPECT_NEAR (meter.getLevel(), expected, 1e-6f);
        const auto image = render (meter);
        EXPECT_EQ (argb (image, 12, barTop (expected) + 2), teal) << expected; // no longer red
        EXPECT_EQ (argb (image, 12, barTop (expected) - 3), track) << expected;
    }
}

TEST (MeterComponent, DrawsItsCaptionUnderTheTrack)
{
    MeterValues values;
    velk::ui::MeterComponent meter (values, Kind::input, "L");
    meter.setSize (25, 288);
    const auto image = render (meter);
    // Rows 273 to 287 lie under the track, which ends at 271. Counting over five opaque pixels
    // allows for anti-aliased text.
    const juce::Rectangle<int> strip (0, 273, 25, 15);
    EXPECT_GT (countPixels (image, strip, [] (juce::Colour c) { return c.getAlpha() > 128; }), 5);

    // An empty caption leaves the strip untouched.
    velk::ui::MeterComponent unlabelled (values, Kind::input, {});
    unlabelled.setSize (25, 288);
    EXPECT_TRUE (isTransparent (render (unlabelled), strip));
}

TEST (MeterComponent, TooSmallForATrackShowsNoBar)
{
    MeterValues values;
    values.inputPeak = 1.0f;

    struct Case
    {
        int width, height;
        juce::Rectangle<int> barArea;
    };

    // Each size leaves a track with no area. There are 2 px of margin at each side, so width 4
    // gives a width of 0. There are 2 px above and 17 px below, so height 19 gives a height of 0.
    for (const auto& c : { Case { 25, 19, { 0, 0, 25, 4 } }, Case { 4, 100, { 0, 0, 4, 85 } } })
    {
        velk::ui::MeterComponent meter (values, Kind::input, {});
        meter.setSize (c.width, c.height);
        meter.tick();
        EXPECT_TRUE (isTransparent (render (meter), c.barArea)) << c.width << " x " << c.height;
    }
}
