#include "UiHelpers.h"

#include "ui/CorrelationMeter.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ui_helpers;

namespace
{
constexpr juce::uint32 track = 0xff26262b, teal = 0xff37b9a8, red = 0xffff5c4d, textDim = 0xff6f6357;

juce::Image draw (float correlation, int width = 506, int height = 50)
{
    MeterValues values;
    values.correlation = correlation;
    velk::ui::CorrelationMeter meter (values);
    meter.setSize (width, height);
    return render (meter);
}
}

// At the editor's 506 x 50 the track is (2, 19, 502, 27) and its centre is x = 253.
TEST (CorrelationMeter, GrowsFromTheCentreTealRightRedLeft)
{
    struct Case
    {
        float correlation;
        juce::uint32 at100, at200, at300, at480;
    };

    const Case cases[] = {
        { 1.0f, track, track, teal, teal },
        { 0.5f, track, track, teal, track },    // a quarter of the track: 253 to 378.5
        { -1.0f, red, red, track, track },
        { -0.5f, track, red, track, track },    // 127.5 to 253
        { 0.0f, track, track, track, track },
        { 3.0f, track, track, teal, teal },     // limited to +1
        { std::numeric_limits<float>::quiet_NaN(), track, track, track, track },
    };

    for (const auto& c : cases)
    {
        const auto image = draw (c.correlation);
        EXPECT_EQ (argb (image, 100, 30), c.at100) << c.correlation;
        EXPECT_EQ (argb (image, 200, 30), c.at200) << c.correlation;
        EXPECT_EQ (argb (image, 300, 30), c.at300) << c.correlation;
        EXPECT_EQ (argb (image, 480, 30), c.at480) << c.correlation;
        EXPECT_EQ (argb (image, 253, 30), textDim) << c.correlation; // the centre mark over everything
        EXPECT_EQ (argb (image, 300, 20), c.at300) << c.correlation; // full track height
        EXPECT_TRUE (isTransparent (image, { 0, 16, 506, 2 })) << c.correlation;
    }
}

TEST (CorrelationMeter, TheCentreMarkSitsOnTheTruncatedCentre)
{
    for (const int width : { 100, 101 })
    {
        const auto image = draw (0.0f, width, 50);
        EXPECT_EQ (argb (image, 50, 30), textDim) << width;
        EXPECT_EQ (argb (image, 49, 30), track) << width;
        EXPECT_EQ (argb (image, 51, 30), track) << width;
    }
}

TEST (CorrelationMeter, ShowsOnlyTheCaptionWhenTooShortForATrack)
{
    const auto image = draw (1.0f, 506, 23);
    EXPECT_TRUE (isTransparent (image, { 0, 15, 506, 8 }));
    EXPECT_GT (countPixels (image, { 0, 0, 506, 15 }, [] (juce::Colour c) { return c.getAlpha() > 128; }), 20);
}
