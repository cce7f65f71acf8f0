/*
 * Runs the processor on non-finite, subnormal and huge samples, at rates far from the usual ones,
 * and on empty, oversized, extra-channel and unprepared blocks. Each test checks finite output and
 * meters, a stable filter, untouched extra channels, or an exact match with ReferenceEngine.
 */
#include "ReferenceEngine.h"
#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace testing_helpers;

// What odd hosts and broken sources hand a plug-in: whatever it is, finite input gives finite
// output, and non-finite input is forgotten by the next block.
namespace
{
// False at the first NaN or infinity in any channel; an empty buffer counts as finite.
bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
}

// Each bad pair at sample 10 is tried with the filter off (20 Hz) and on (250 Hz); the next block
// and the meters it leaves must all be finite.
TEST (HostileAudio, NonFiniteSamplesAreForgottenByTheNextBlock)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        float left, right;
    };

    for (const auto& c : { Case { "NaN left", nan, 0.1f }, Case { "+inf right", 0.2f, inf }, Case { "-inf both", -inf, -inf },
                           Case { "inf and -inf", inf, -inf } })
    {
        for (const float corner : { 20.0f, 250.0f })
        {
            auto p = makePreparedProcessor();
            setParam (*p, Params::monoBelow, corner);
            setParam (*p, Params::width, 140.0f);

            auto bad = noiseBuffer (2, 64, 1);
            bad.setSample (0, 10, c.left);
            bad.setSample (1, 10, c.right);
            process (*p, bad);

            auto next = noiseBuffer (2, 64, 2);
            process (*p, next);
            EXPECT_TRUE (allFinite (next)) << c.name << " at " << corner << " Hz";
            EXPECT_TRUE (std::isfinite (p->meters.outputPeak.load())) << c.name;
            EXPECT_TRUE (std::isfinite (p->meters.correlation.load())) << c.name;
        }
    }
}

TEST (HostileAudio, SubnormalAndHugeSamplesStayFinite)
{
    struct Case
    {
        const char* name;
        float value;
    };

    // Left holds the value and right alternates ±0.25 of it, so mid and side are both non-zero;
    // width 200 doubles the side.
    for (const auto& c : { Case { "subnormal", 1.0e-40f }, Case { "negative subnormal", -3.0e-42f }, Case { "huge", 1.0e30f },
                           Case { "largest that sums finitely", 1.0e38f } })
    {
        auto p = makePreparedProcessor();
        setParam (*p, Params::monoBelow, 120.0f);
        setParam (*p, Params::width, 200.0f);
        juce::AudioBuffer<float> buffer (2, 256);
        for (int i = 0; i < 256; ++i)
        {
            buffer.setSample (0, i, c.value);
            buffer.setSample (1, i, (i % 2 == 0 ? -0.25f : 0.25f) * c.value);
        }
        process (*p, buffer);
        // For 1e38, right −2.5e37 gives mid 3.75e37 and side 6.25e37, so left = 3.75e37 +
        // 2·6.25e37 = 1.625e38, still below the float maximum.
        EXPECT_TRUE (allFinite (buffer)) << c.name;
        // Squares of such samples pass the float range, yet the correlation must stay finite.
        EXPECT_TRUE (std::isfinite (p->meters.correlation.load())) << c.name;
    }
}

// At any rate a host may run, a 500 Hz corner must give a stable filter: the design stays just
// below half the rate where the corner would reach it.
TEST (HostileAudio, TheMonoMakerStaysStableAtEveryRate)
{
    // At 800 and 1000 Hz half the rate is 400 and 500 Hz, so the 500 Hz corner reaches or passes
    // it.
    for (const double rate : { 1234.5678, 800.0, 1000.0, 8000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        auto p = makePreparedProcessor (rate, 256);
        setParam (*p, Params::monoBelow, 500.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        bool finiteThroughout = true;
        for (int block = 0; block < 400; ++block)
        {
            for (int i = 0; i < 256; ++i)
            {
                // One unit impulse on the left at the very first sample, then silence for 400
                // blocks of 256.
                buffer.setSample (0, i, i == 0 && block == 0 ? 1.0f : 0.0f);
                buffer.setSample (1, i, 0.0f);
            }
            process (*p, buffer);
            // Each block must also stay below magnitude 10, so a growing response fails even while
            // finite.
            finiteThroughout = finiteThroughout && allFinite (buffer) && buffer.getMagnitude (0, 256) < 10.0f;
        }

        // An impulse into a stable filter never grows and has long died away.
        EXPECT_TRUE (finiteThroughout) << rate;
        EXPECT_LT (buffer.getMagnitude (0, 256), 1.0e-3f) << rate;
    }
}

// At these rates the 500 Hz corner sits well below half the rate, and the output must equal the
// reference's bit for bit.
TEST (HostileAudio, TheStabilityLimitChangesNothingAtOrdinaryRates)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        auto p = makePreparedProcessor (rate, 512);
        setParam (*p, Params::monoBelow, 500.0f);
        auto buffer = noiseBuffer (2, 512, 3);
        auto expected = buffer;
        process (*p, buffer);

        ReferenceEngine reference;
        reference.sampleRate = rate;
        reference.process (expected, 100.0f, 500.0f, 0.0f, false);
        EXPECT_TRUE (bitIdentical (buffer, expected)) << rate;
    }
}

TEST (HostileAudio, OddBlocksAndBuffersAreHandled)
{
    struct Case
    {
        const char* name;
        int channels, samples;
        bool prepare;
    };

    // 8192 samples exceed the 512 passed to prepareToPlay, and the last case processes without any
    // prepareToPlay.
    const Case cases[] = {
        { "empty block", 2, 0, true },
        { "one sample", 2, 1, true },
        { "a prime", 2, 1021, true },
        { "larger than prepared", 2, 8192, true },
        { "more channels than outputs", 6, 300, true },
        { "before prepareToPlay", 2, 256, false },
    };

    for (const auto& c : cases)
    {
        DodizuProcessor p;
        if (c.prepare)
            p.prepareToPlay (48000.0, 512);
        setParam (p, Params::monoBelow, 180.0f);
        setParam (p, Params::width, 60.0f);

        auto buffer = noiseBuffer (c.channels, c.samples, 4);
        const auto input = buffer;
        process (p, buffer);

        EXPECT_TRUE (allFinite (buffer)) << c.name;
        // Channels from index 2 on must be left byte for byte as given.
        for (int ch = 2; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) c.samples), 0) << c.name;
    }
}
