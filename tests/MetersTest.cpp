/*
 * Checks the input peak, output peak and correlation that the processor stores in its atomic
 * meters after each block. Every test takes a prepared processor from the helpers, sets its
 * parameters, runs one block through process and reads the meters with load(). The cases cover
 * fixed signals with known results, bypass, an empty block and peaks above full scale. The last
 * test runs the same blocks through a ReferenceEngine and needs the meters to match it exactly.
 */
#include "ReferenceEngine.h"
#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace testing_helpers;

TEST (Meters, EachBlockPublishesItsPeaksAndCorrelation)
{
    // Each case gives both channels, width and balance, and the three meter values expected after
    // one block.
    struct Case
    {
        const char* name;
        std::vector<float> left, right;
        float width, balance;
        float inputPeak, outputPeak, correlation;
    };

    const std::vector<float> ramp { 0.1f, -0.4f, 0.3f, 0.25f };
    const std::vector<float> negRamp { -0.1f, 0.4f, -0.3f, -0.25f };

    // Worked: the largest magnitude in ramp is |-0.4| = 0.4, so both peaks read 0.4, and negRamp
    // is ramp negated, so its correlation is -1. At width 0 the opposite channels cancel, so the
    // expected output peak and correlation are 0, while the input peak still reads 0.4. For the
    // energy floor, each channel's energy is 3e-5 squared = 9e-10, and their product is about
    // 8.1e-19.
    const Case cases[] = {
        { "silence", { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 100, 0, 0.0f, 0.0f, 0.0f },
        { "identical channels", ramp, ramp, 100, 0, 0.4f, 0.4f, 1.0f },
        { "opposite channels", ramp, negRamp, 100, 0, 0.4f, 0.4f, -1.0f },
        { "fully right leaves the left silent", ramp, negRamp, 0, 1, 0.4f, 0.0f, 0.0f },
        { "negative peak", { 0.1f, -0.8f, 0.2f }, { 0.1f, -0.8f, 0.2f }, 100, 0, 0.8f, 0.8f, 1.0f },
        // Energy product at the floor: identical channels, yet too quiet to call correlated.
        { "energy floor", { 3e-5f }, { 3e-5f }, 100, 0, 3e-5f, 3e-5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no meter value is left over from the case before.
        auto p = makePreparedProcessor();
        setParam (*p, Params::width, c.width);
        setParam (*p, Params::balance, c.balance);
        auto buffer = stereoBuffer (c.left, c.right);
        process (*p, buffer);

        EXPECT_EQ (p->meters.inputPeak.load(), c.inputPeak) << c.name;
        EXPECT_EQ (p->meters.outputPeak.load(), c.outputPeak) << c.name;
        // The correlation is a ratio worked out in floats, so it is compared within 1e-6; the
        // peaks must match exactly.
        EXPECT_NEAR (p->meters.correlation.load(), c.correlation, 1e-6f) << c.name;
    }
}

TEST (Meters, MonoOutputFromWidthZeroIsFullyCorrelated)
{
    auto p = makePreparedProcessor();
    setParam (*p, Params::width, 0.0f);
    // Balance gives the two copies of one mono signal unequal positive gains, which still leaves
    // the correlation at 1.
    setParam (*p, Params::balance, -0.3f);
    auto buffer = noiseBuffer (2, 512, 11);
    process (*p, buffer);
    EXPECT_NEAR (p->meters.correlation.load(), 1.0f, 1e-6f);
}

TEST (Meters, ABypassedBlockMeasuresTheInputOnBothSides)
{
    auto p = makePreparedProcessor();
    setParam (*p, Params::bypass, 1.0f);
    // Width 0 would make the output mono, with a correlation of 1. A result of -1 shows that the
    // bypassed block measures the input as it arrived.
    setParam (*p, Params::width, 0.0f);
    auto buffer = stereoBuffer ({ 0.5f, -0.2f }, { -0.5f, 0.2f });
    process (*p, buffer);
    EXPECT_EQ (p->meters.inputPeak.load(), 0.5f);
    EXPECT_EQ (p->meters.outputPeak.load(), 0.5f);
    EXPECT_FLOAT_EQ (p->meters.correlation.load(), -1.0f);
}

TEST (Meters, AnEmptyBlockResetsAllThreeToZero)
{
    auto p = makePreparedProcessor();
    auto loud = noiseBuffer (2, 64, 12);
    process (*p, loud);
    // The meters must first hold non-zero values, so that zeros after the empty block can only
    // come from a reset.
    ASSERT_GT (p->meters.inputPeak.load(), 0.0f);
    ASSERT_NE (p->meters.correlation.load(), 0.0f);

    // Two channels with no samples at all.
    juce::AudioBuffer<float> empty (2, 0);
    process (*p, empty);
    EXPECT_EQ (p->meters.inputPeak.load(), 0.0f);
    EXPECT_EQ (p->meters.outputPeak.load(), 0.0f);
    EXPECT_EQ (p->meters.correlation.load(), 0.0f);
}

TEST (Meters, PeaksAreNotClipped)
{
    auto p = makePreparedProcessor();
    // 1.3 is above full scale. Both peaks must report it unchanged.
    auto buffer = stereoBuffer ({ 1.3f }, { 0.0f });
    process (*p, buffer);
    EXPECT_EQ (p->meters.inputPeak.load(), 1.3f);
    EXPECT_EQ (p->meters.outputPeak.load(), 1.3f);
}

// The peaks are JUCE's getMagnitude, whose four-lane search treats a NaN differently depending
// on where it falls (which lane, the first group, the samples after the last full group, or a
// block too short for lanes at all). One odd sample is moved through every position of blocks
// of several lengths; both peaks and the correlation must be exactly the plain algorithm's.
TEST (Meters, PeaksEqualJucesMagnitudeWhereverAnOddSampleFalls)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Signed NaNs, infinities, a subnormal, negative zero and a plain value. Each one is handled
    // differently by a magnitude search.
    const float oddValues[] = { nan, -nan, inf, -inf, 1.0e-40f, -1.0e-40f, -0.0f, 2.5f, -2.5f };

    auto p = makePreparedProcessor();
    setParam (*p, Params::width, 130.0f);
    setParam (*p, Params::balance, -0.2f);
    ReferenceEngine reference;
    int block = 0;

    // Length 3 is too short for four lanes. Lengths 8, 12 and 16 are whole groups of four. The
    // other lengths leave 1 to 3 samples after the last group; for example, 19 is four groups plus
    // 3.
    for (const int n : { 3, 5, 8, 9, 11, 12, 16, 19 })
    {
        for (const float value : oddValues)
        {
            // Each position picks a channel and a frame. For example, with n = 5, position 7 is
            // channel 1, frame 3.
            for (int position = 0; position < 2 * n; ++position)
            {
                // Every third position uses 20 Hz, which shows as Off, and the rest use 200 Hz.
                // The odd sample therefore passes through the processing both with and without the
                // side high-pass.
                const auto corner = position % 3 == 0 ? 20.0f : 200.0f;
                setParam (*p, Params::monoBelow, corner);

                auto buffer = noiseBuffer (2, n, (unsigned) block++, 0.5f);
                buffer.setSample (position % 2, position / 2, value);
                // The copy is taken before process changes the buffer in place, so the reference
                // gets the untouched input.
                auto expected = buffer;

                process (*p, buffer);
                // The reference gets the values the processor actually holds, after any snapping,
                // so both work with the same settings.
                const auto m = reference.process (expected, rawParam (*p, Params::width), rawParam (*p, Params::monoBelow),
                                                  rawParam (*p, Params::balance), false);

                const auto where = std::to_string (n) + " samples, " + std::to_string (value) + " in channel "
                                 + std::to_string (position % 2) + " at " + std::to_string (position / 2);
                EXPECT_EQ (p->meters.inputPeak.load(), m.inputPeak) << where;
                EXPECT_EQ (p->meters.outputPeak.load(), m.outputPeak) << where;
                const auto correlation = p->meters.correlation.load();
                // A NaN never equals itself, so a NaN correlation can only be matched by NaN.
                EXPECT_TRUE (std::isnan (m.correlation) ? std::isnan (correlation) : correlation == m.correlation) << where;
            }
        }
    }
}
