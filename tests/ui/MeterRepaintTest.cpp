/*
 * Checks that the level and correlation meters ask for repaints exactly where their picture
 * changes. Each case renders the meter, records the areas requested by repaintsDuring across a
 * tick, and renders it again. Every changed pixel must lie inside some requested area, and each
 * area must lie within the track. A reading that holds steady must ask for nothing at all.
 */
#include "UiHelpers.h"

#include "ui/CorrelationMeter.h"
#include "ui/MeterComponent.h"

#include <gtest/gtest.h>

using namespace ui_helpers;

namespace
{
// Pixels that changed between two pictures and lie outside every repainted area: on screen they
// would keep showing the old picture.
int staleAfterRepaint (const juce::Image& before, const juce::Image& after, const std::vector<juce::Rectangle<int>>& repainted)
{
    // Compares pixel by pixel and checks every area for each pixel that differs, so the cost is
    // width x height x areas.
    int stale = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y)
                && std::none_of (repainted.begin(), repainted.end(), [&] (auto r) { return r.contains (x, y); }))
                ++stale;
    return stale;
}

int repaintedPixels (const std::vector<juce::Rectangle<int>>& repainted)
{
    // RectangleList::add removes overlaps, so a pixel requested twice counts once.
    juce::RectangleList<int> all;
    for (auto r : repainted)
        all.add (r);

    int pixels = 0;
    for (auto r : all)
        pixels += r.getWidth() * r.getHeight();
    return pixels;
}
}

// A level meter at the editor's size: each step of a signal that repaints redraws every pixel
// that changed, within the track, and far less than the whole meter while the bar only moves.
TEST (MeterRepaint, LevelMeterRedrawsExactlyTheStripThatChanged)
{
    struct Case
    {
        const char* what;
        float from, to;
        bool wholeTrack; // the bar changes colour
    };

    // 0.0012 to 0.0014 lies just above the -60 dB floor, where the bar is only a few pixels tall.
    // The two wholeTrack cases cross full scale and so change the bar's colour everywhere.
    const Case cases[] = {
        { "rises", 0.1f, 0.3f, false },
        { "falls", 0.3f, 0.0f, false },
        { "a small bar grows", 0.0012f, 0.0014f, false },
        { "turns red", 0.5f, 1.0f, true },
        { "stops being red", 1.0f, 0.0f, true },
        { "a tiny step", 0.25f, 0.2505f, false },
    };

    for (const auto& c : cases)
    {
        MeterValues values;
        velk::ui::MeterComponent meter (values, velk::ui::MeterComponent::Kind::input, "L");
        meter.setSize (25, 288);

        // Settle at the first peak: the rise is instant, a fall takes ticks.
        values.inputPeak = c.from;
        // After 200 falls of 0.8 any earlier bar is gone, so only the step from c.from is recorded
        // below.
        for (int i = 0; i < 200; ++i)
            meter.tick();
        const auto before = render (meter);

        values.inputPeak = c.to;
        const auto repainted = repaintsDuring (meter, [&] { meter.tick(); });
        const auto after = render (meter);

        ASSERT_FALSE (repainted.empty()) << c.what;
        EXPECT_EQ (staleAfterRepaint (before, after, repainted), 0) << c.what;

        for (auto r : repainted)
            EXPECT_TRUE (juce::Rectangle<int> (2, 2, 21, 269).contains (r)) << c.what << ": only the track changes, never the caption";

        if (! c.wholeTrack)
        {
            // A bar that moves without changing colour must cost less than a quarter of the
            // meter's 7200 pixels.
            EXPECT_LT (repaintedPixels (repainted), 25 * 288 / 4) << c.what;
        }
    }
}

TEST (MeterRepaint, SteadySilentAndEmptyLevelMetersDrawNothing)
{
    // The first tick settles the level; 1.4 checks that a reading above full scale also holds
    // still.
    for (const auto peak : { 0.0f, 0.5f, 1.0f, 1.4f })
    {
        MeterValues values;
        values.outputPeak = peak;
        velk::ui::MeterComponent meter (values, velk::ui::MeterComponent::Kind::output, "R");
        meter.setSize (25, 288);
        meter.tick();

        const auto repainted = repaintsDuring (meter, [&] { for (int i = 0; i < 30; ++i) meter.tick(); });
        EXPECT_TRUE (repainted.empty()) << peak;
    }
}

// After a loud peak and then silence the bar falls, and once nothing a person could see is left
// of it the meter stops drawing, showing the empty track.
TEST (MeterRepaint, AFallenBarStopsCostingAnything)
{
    MeterValues values;
    velk::ui::MeterComponent meter (values, velk::ui::MeterComponent::Kind::input, "L");
    meter.setSize (25, 288);
    const auto empty = render (meter);

    values.inputPeak = 1.0f;
    meter.tick();
    values.inputPeak = 0.0f;

    // Records the last tick that asked for any repaint while the level falls by 0.8 per tick from
    // full scale.
    int lastRepaintTick = -1;
    for (int tick = 0; tick < 300; ++tick)
        if (! repaintsDuring (meter, [&] { meter.tick(); }).empty())
            lastRepaintTick = tick;

    EXPECT_GT (lastRepaintTick, 10) << "the fall is drawn";
    // 60 ticks is the upper bound on how long the fall may keep drawing.
    EXPECT_LT (lastRepaintTick, 60) << "about two seconds after the signal stops, the meter is still";

    const auto fallen = render (meter);
    int differing = 0;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 25; ++x)
            differing += near (fallen.getPixelAt (x, y), empty.getPixelAt (x, y), 2) ? 0 : 1;
    EXPECT_EQ (differing, 0);
}

TEST (MeterRepaint, CorrelationMeterRedrawsExactlyTheStripThatChanged)
{
    struct Case
    {
        const char* what;
        float from, to;
    };

    // The NaN case checks that a non-finite reading still repaints everything it changes.
    const Case cases[] = {
        { "grows right", 0.5f, 0.55f },
        { "shrinks left", -0.3f, -0.1f },
        { "changes sign", 0.4f, -0.2f },
        { "leaves the centre", 0.0f, 0.01f },
        { "returns to the centre", 0.02f, 0.0f },
        { "goes to a non-finite reading", 0.7f, std::numeric_limits<float>::quiet_NaN() },
        { "a tiny step", 0.8f, 0.8002f },
    };

    for (const auto& c : cases)
    {
        MeterValues values;
        values.correlation = c.from;
        velk::ui::CorrelationMeter meter (values);
        // At this size the track is the area (2, 19, 502, 27), with the area above it left to the
        // rest of the meter.
        meter.setSize (506, 50);
        const auto before = render (meter);

        values.correlation = c.to;
        const auto repainted = repaintsDuring (meter, [&] { meter.tick(); });
        const auto after = render (meter);

        ASSERT_FALSE (repainted.empty()) << c.what;
        EXPECT_EQ (staleAfterRepaint (before, after, repainted), 0) << c.what;
        for (auto r : repainted)
            EXPECT_TRUE (juce::Rectangle<int> (2, 19, 502, 27).contains (r)) << c.what << ": only the track changes";
    }
}

TEST (MeterRepaint, AHoldingCorrelationDrawsNothing)
{
    // The cases include both ends of the range and the centre.
    for (const auto correlation : { -1.0f, 0.0f, 0.37f, 1.0f })
    {
        MeterValues values;
        values.correlation = correlation;
        velk::ui::CorrelationMeter meter (values);
        meter.setSize (506, 50);

        const auto repainted = repaintsDuring (meter, [&] { for (int i = 0; i < 20; ++i) meter.tick(); });
        EXPECT_TRUE (repainted.empty()) << correlation;
    }
}
