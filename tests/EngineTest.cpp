/*
 * Tests DodizuProcessor's audio path: each test sets parameters with setParam, processes blocks,
 * and checks outputs, meters and the exposed engine state against exact values or against
 * ReferenceEngine fed the same buffer and the parameter values read back with rawParam. Filter
 * memory (z1, z2) and coefficients (b0 to a2) carry across blocks, so multi-block comparisons keep
 * one processor and one reference together, and each prepareToPlay is matched by zeroing the
 * reference's memory.
 */
#include "ReferenceEngine.h"
#include "TestHelpers.h"

#include "plugin/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

using namespace testing_helpers;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Magnitude of the cookbook high-pass at frequency f, from its coefficients, independently of the
// plug-in's own design code.
double highPassMagnitude (double corner, double f, double rate)
{
    // At 200 Hz and 48 kHz, w0 = 2π·200/48000 ≈ 0.0262 rad.
    const double w0 = 2.0 * pi * corner / rate;
    // Alpha is sin(w0)/(2Q); 1.414 is 2Q for Q ≈ 0.707, which puts the response near −3 dB at the
    // corner, as the first case of SideHighPassHasTheCookbookResponse expects.
    const double alpha = std::sin (w0) / 1.414;
    const double c = std::cos (w0);
    // This is z^-1 on the unit circle at f, so the transfer function evaluated here is the steady
    // gain for a sine at f.
    const std::complex<double> z1 = std::polar (1.0, -2.0 * pi * f / rate);
    // b = (1 + cos w0)/2 · (1, −2, 1), not divided by a0 since the ratio cancels it; at f = 0, z1
    // = 1 and this is 0, so DC is blocked.
    const auto num = 0.5 * (1.0 + c) * (1.0 - 2.0 * z1 + z1 * z1);
    // At f = rate/2, z1 = −1 and numerator and denominator both equal 2(1 + c), a gain of exactly
    // 1.
    const auto den = (1.0 + alpha) - 2.0 * c * z1 + (1.0 - alpha) * z1 * z1;
    return std::abs (num / den);
}

// n must be positive: n = 0 divides zero by zero.
double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / n);
}
}

// At the defaults each impulse must stay wholly in its own channel with exact values, while the
// arbitrary noise below may differ by at most 2.4e-7 per sample.
TEST (Engine, DefaultsPassTheImageThroughUnchanged)
{
    auto p = makePreparedProcessor();
    auto pulse = stereoBuffer ({ 1.0f, 0.0f, -0.25f }, { 0.0f, 1.0f, 0.5f });
    process (*p, pulse);
    EXPECT_EQ (pulse.getSample (0, 0), 1.0f);
    EXPECT_EQ (pulse.getSample (1, 0), 0.0f);
    EXPECT_EQ (pulse.getSample (0, 1), 0.0f);
    EXPECT_EQ (pulse.getSample (1, 1), 1.0f);

    auto noise = noiseBuffer (2, 1024, 7);
    const auto input = noise;
    process (*p, noise);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_NEAR (noise.getSample (c, i), input.getSample (c, i), 2.4e-7f) << "channel " << c << " sample " << i;
}

TEST (Engine, WidthAndBalanceShapeTheOutputs)
{
    // Here mid = 0.5 and side = 0.3; the cases show width scaling the side by width/100 and
    // balance scaling only the opposite channel by 1 − |balance|.
    const float l = 0.8f, r = 0.2f;
    const float mid = (l + r) * 0.5f, side = (l - r) * 0.5f;

    struct Case
    {
        float width, balance, expectedLeft, expectedRight;
    };

    // Width 200 gives 0.5 ± 0.6, so 1.1 and −0.1; balance 0.5 halves left to 0.4; width 0 with
    // balance 0.5 gives 0.25 and 0.5.
    const Case cases[] = {
        { 0.0f, 0.0f, mid, mid },
        { 200.0f, 0.0f, mid + 2.0f * side, mid - 2.0f * side },
        { 100.0f, 1.0f, 0.0f, mid - side },
        { 100.0f, -1.0f, mid + side, 0.0f },
        { 100.0f, 0.5f, 0.5f * (mid + side), mid - side },
        { 100.0f, -0.5f, mid + side, 0.5f * (mid - side) },
        { 0.0f, 0.5f, 0.5f * mid, mid },
    };

    for (const auto& c : cases)
    {
        auto p = makePreparedProcessor();
        setParam (*p, Params::width, c.width);
        setParam (*p, Params::balance, c.balance);
        auto buffer = stereoBuffer ({ l }, { r });
        process (*p, buffer);
        EXPECT_NEAR (buffer.getSample (0, 0), c.expectedLeft, 1e-6f) << "width " << c.width << " balance " << c.balance;
        EXPECT_NEAR (buffer.getSample (1, 0), c.expectedRight, 1e-6f) << "width " << c.width << " balance " << c.balance;
    }
}

// Warms the side filter up with a 200 Hz corner so its memory is non-zero, which the ASSERT_NE
// guards, since zero memory would pass the freeze check trivially.
TEST (Engine, BypassLeavesAudioBitIdenticalAndFreezesTheFilterMemory)
{
    auto p = makePreparedProcessor();
    setParam (*p, Params::monoBelow, 200.0f);
    setParam (*p, Params::width, 150.0f);
    auto warmUp = noiseBuffer (2, 256, 1);
    process (*p, warmUp);
    const auto z1 = p->getEngineState().z1, z2 = p->getEngineState().z2;
    ASSERT_NE (z1, 0.0);

    setParam (*p, Params::bypass, 1.0f);
    auto buffer = noiseBuffer (2, 512, 2);
    const auto input = buffer;
    process (*p, buffer);

    EXPECT_TRUE (bitIdentical (buffer, input));
    EXPECT_EQ (p->getEngineState().z1, z1);
    EXPECT_EQ (p->getEngineState().z2, z2);
}

// A mono layout must pass its one channel bit-identical even with width 0 and balance 1, yet still
// feed the peak meters.
TEST (Engine, MonoLayoutIsMeasuredButLeftUntouched)
{
    DodizuProcessor p;
    ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    p.prepareToPlay (48000.0, 512);
    setParam (p, Params::width, 0.0f);
    setParam (p, Params::balance, 1.0f);
    // Seeded so the last check shows a mono block leaves correlation as it was.
    p.meters.correlation = 0.42f;

    auto buffer = noiseBuffer (1, 300, 3, 0.5f);
    // Both peaks must read 0.999 from this negative sample, so they are magnitudes.
    buffer.setSample (0, 17, -0.999f);
    const auto input = buffer;
    process (p, buffer);

    EXPECT_TRUE (bitIdentical (buffer, input));
    EXPECT_EQ (p.meters.inputPeak.load(), 0.999f);
    EXPECT_EQ (p.meters.outputPeak.load(), 0.999f);
    EXPECT_EQ (p.meters.correlation.load(), 0.42f);
}

TEST (Engine, ChannelsBeyondTheFirstTwoAreNeverTouched)
{
    auto p = makePreparedProcessor();
    setParam (*p, Params::width, 0.0f);
    setParam (*p, Params::monoBelow, 300.0f);
    auto buffer = noiseBuffer (4, 128, 4);
    buffer.setSample (3, 5, 1.5f);
    const auto input = buffer;
    process (*p, buffer);

    for (int c = 2; c < 4; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c), 128 * sizeof (float)), 0) << "channel " << c;
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), input.getReadPointer (0), 128 * sizeof (float)), 0);
    // The 1.5 planted in channel 3 must set the output peak, so the meters cover channels that are
    // not processed.
    EXPECT_EQ (p->meters.outputPeak.load(), 1.5f);
}

// A zero-sample block must still bring gains and coefficients to the current parameters and reset
// all three meters, including the correlation seeded at 0.5.
TEST (Engine, AnEmptyBlockStillUpdatesGainsAndCoefficients)
{
    auto p = makePreparedProcessor();
    setParam (*p, Params::width, 50.0f);
    setParam (*p, Params::balance, 0.25f);
    setParam (*p, Params::monoBelow, 100.0f);
    p->meters.correlation = 0.5f;

    juce::AudioBuffer<float> buffer (2, 0);
    buffer.clear();
    ASSERT_TRUE (buffer.hasBeenCleared());
    process (*p, buffer);

    // Processing marks the buffer as written even with no samples, so the cleared flag set above
    // is gone.
    EXPECT_FALSE (buffer.hasBeenCleared());
    // Width 50 gives sideGain 0.5; balance 0.25 cuts only the left gain, to 0.75.
    EXPECT_EQ (p->getEngineState().sideGain, 0.5f);
    EXPECT_NEAR (p->getEngineState().leftGain, 0.75f, 1e-6f);
    EXPECT_EQ (p->getEngineState().rightGain, 1.0f);
    // b0 of exactly 1 means the filter is off (see TheMonoMakerSwitchesOnAbove21Hz), so this shows
    // the 100 Hz design was made.
    EXPECT_NE (p->getEngineState().b0, 1.0);
    EXPECT_EQ (p->getEngineState().z1, 0.0);
    EXPECT_EQ (p->meters.inputPeak.load(), 0.0f);
    EXPECT_EQ (p->meters.outputPeak.load(), 0.0f);
    EXPECT_EQ (p->meters.correlation.load(), 0.0f);
}

// 20 and 21 Hz must leave b0 at exactly 1, the filter off, and 22 Hz must switch it on; the output
// matches the reference bit for bit either way, and so do b0 and a2 when filtering.
TEST (Engine, TheMonoMakerSwitchesOnAbove21Hz)
{
    struct Case
    {
        float corner;
        bool filters;
    };

    for (const auto& c : { Case { 20.0f, false }, Case { 21.0f, false }, Case { 22.0f, true } })
    {
        auto p = makePreparedProcessor();
        setParam (*p, Params::monoBelow, c.corner);
        auto buffer = noiseBuffer (2, 64, 5);
        auto expected = buffer;
        process (*p, buffer);

        ReferenceEngine reference;
        reference.process (expected, 100.0f, c.corner, 0.0f, false);

        EXPECT_TRUE (bitIdentical (buffer, expected)) << c.corner << " Hz";
        EXPECT_EQ (p->getEngineState().b0 != 1.0, c.filters) << c.corner << " Hz";
        if (c.filters)
        {
            EXPECT_EQ (p->getEngineState().b0, reference.b0);
            EXPECT_EQ (p->getEngineState().a2, reference.a2);
        }
    }
}

// The gain of a pure side sine is checked against highPassMagnitude within 0.01 dB and against
// rough figures within 0.3 dB: −3 dB at the corner, −12.3 dB an octave below.
TEST (Engine, SideHighPassHasTheCookbookResponse)
{
    const double rate = 48000.0, corner = 200.0;

    struct Case
    {
        double frequency, approximateDb;
    };

    for (const auto& c : { Case { corner, -3.0 }, Case { corner / 2.0, -12.3 } })
    {
        auto p = makePreparedProcessor (rate, 4800);
        setParam (*p, Params::monoBelow, (float) corner);

        // Pure side at unit amplitude: left = +s, right = -s, so the left output is the filtered side.
        juce::AudioBuffer<float> buffer (2, 4800);
        double measured = 0.0;
        // Twenty 4800-sample blocks, two seconds at 48 kHz, with the phase running on across
        // blocks; only the last block is measured, after the start-up transient.
        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < 4800; ++i)
            {
                const auto s = (float) std::sin (2.0 * pi * c.frequency * (block * 4800 + i) / rate);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, -s);
            }
            process (*p, buffer);
            // For a sine, rms · √2 is the amplitude, here the gain at that frequency.
            measured = rms (buffer.getReadPointer (0), 4800) * std::sqrt (2.0);
        }

        const auto expected = highPassMagnitude (corner, c.frequency, rate);
        EXPECT_NEAR (20.0 * std::log10 (measured), 20.0 * std::log10 (expected), 0.01) << c.frequency << " Hz";
        EXPECT_NEAR (20.0 * std::log10 (measured), c.approximateDb, 0.3) << c.frequency << " Hz";
    }
}

// Left 0.5 and right −0.5 are a constant side of 0.5 with zero mid; the side high-pass removes DC,
// so after 40 blocks both outputs must be near zero.
TEST (Engine, DcOffsetOnlyInTheSideDecaysToZeroOnBothOutputs)
{
    auto p = makePreparedProcessor();
    setParam (*p, Params::monoBelow, 120.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.5f);
            buffer.setSample (1, i, -0.5f);
        }
        process (*p, buffer);
    }

    EXPECT_LT (std::abs (buffer.getSample (0, 511)), 1e-6f);
    EXPECT_LT (std::abs (buffer.getSample (1, 511)), 1e-6f);
    EXPECT_EQ (buffer.getSample (0, 511), -buffer.getSample (1, 511));
}

// prepareToPlay must clear the memory and take the new rate, but leave b0 and the meters as they
// were; the redesign comes with the next block, which must match a fresh 96 kHz reference.
TEST (Engine, PrepareAtANewRateClearsTheMemoryAndRedesignsForThatRate)
{
    auto p = makePreparedProcessor (44100.0);
    setParam (*p, Params::monoBelow, 200.0f);
    auto first = noiseBuffer (2, 512, 6);
    process (*p, first);
    const auto b0At44k = p->getEngineState().b0;
    const auto peak = p->meters.outputPeak.load();
    ASSERT_NE (p->getEngineState().z1, 0.0);

    p->prepareToPlay (96000.0, 128);
    EXPECT_EQ (p->getEngineState().sampleRate, 96000.0);
    EXPECT_EQ (p->getEngineState().z1, 0.0);
    EXPECT_EQ (p->getEngineState().z2, 0.0);
    EXPECT_EQ (p->getEngineState().b0, b0At44k);
    EXPECT_EQ (p->meters.outputPeak.load(), peak);

    auto second = noiseBuffer (2, 512, 7);
    auto expected = second;
    process (*p, second);

    ReferenceEngine reference;
    reference.sampleRate = 96000.0;
    reference.process (expected, 100.0f, 200.0f, 0.0f, false);
    EXPECT_TRUE (bitIdentical (second, expected));
    EXPECT_EQ (p->getEngineState().b0, reference.b0);
}

// With the filter on, one NaN, +inf or −inf in the left channel must leave no non-finite sample in
// the following block.
TEST (Engine, NonFiniteInputDoesNotLatchInTheFilter)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        auto p = makePreparedProcessor();
        setParam (*p, Params::monoBelow, 150.0f);

        auto poisoned = noiseBuffer (2, 256, 8);
        poisoned.setSample (0, 100, bad);
        process (*p, poisoned);

        auto next = noiseBuffer (2, 256, 9);
        process (*p, next);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (next.getSample (c, i))) << bad << " channel " << c << " sample " << i;
    }
}

// Every output sample and every meter value must equal the plain algorithm exactly, across
// parameter changes, block sizes (including 0 and 1), bypass and both filter states.
TEST (Engine, MatchesThePlainAlgorithmBitForBit)
{
    // One processor and one reference run through all 200 blocks, so filter state carries across
    // blocks on both sides alike; the fixed seed makes a failure repeat.
    auto p = makePreparedProcessor (44100.0, 4096);
    ReferenceEngine reference;
    reference.sampleRate = 44100.0;

    std::mt19937 rng (1234);
    const int blockSizes[] = { 0, 1, 2, 31, 32, 512, 4096 };

    for (int block = 0; block < 200; ++block)
    {
        // Width is a whole number from 0 to 200, the corner 20 to 500 Hz, balance −1 to 1 in steps
        // of 0.01, and about one block in ten is bypassed.
        const float width = (float) (rng() % 201);
        const float corner = (float) (20 + rng() % 481);
        const float balance = (float) ((int) (rng() % 201) - 100) / 100.0f;
        const bool bypass = rng() % 10 == 0;
        setParam (*p, Params::width, width);
        setParam (*p, Params::monoBelow, corner);
        setParam (*p, Params::balance, balance);
        setParam (*p, Params::bypass, bypass ? 1.0f : 0.0f);

        const int n = blockSizes[rng() % std::size (blockSizes)];
        auto buffer = noiseBuffer (2, n, (unsigned) block, 1.5f);
        auto expected = buffer;

        process (*p, buffer);
        // The reference gets the values read back with rawParam, not the ones passed to setParam,
        // so both sides use the same numbers.
        const auto m = reference.process (expected,
                                          rawParam (*p, Params::width),
                                          rawParam (*p, Params::monoBelow),
                                          rawParam (*p, Params::balance),
                                          bypass);

        ASSERT_TRUE (bitIdentical (buffer, expected)) << "block " << block << " n " << n;
        ASSERT_EQ (p->meters.inputPeak.load(), m.inputPeak) << "block " << block;
        ASSERT_EQ (p->meters.outputPeak.load(), m.outputPeak) << "block " << block;
        ASSERT_EQ (p->meters.correlation.load(), m.correlation) << "block " << block;
        ASSERT_EQ (p->getEngineState().z1, reference.z1) << "block " << block;
    }
}

namespace
{
// The same value, or both NaN: which NaN an operation returns is not part of the arithmetic.
bool sameValue (float a, float b)
{
    // Bitwise otherwise, so +0 and −0 differ.
    return std::isnan (a) ? std::isnan (b) : std::memcmp (&a, &b, sizeof (float)) == 0;
}

// Bit comparison: unlike ==, it tells +0 from −0 and treats two NaNs with equal bits as equal.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// Where two buffers first differ, or an empty string when every sample is the same.
std::string firstDifference (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // Walks the expected buffer's dimensions, so actual must have at least as many channels and
    // samples.
    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (! sameValue (actual.getSample (c, i), expected.getSample (c, i)))
                return "channel " + std::to_string (c) + " sample " + std::to_string (i) + ": "
                     + std::to_string (actual.getSample (c, i)) + " instead of " + std::to_string (expected.getSample (c, i));
    return {};
}

enum class Content
{
    noise,
    nonFinite,
    subnormal,
    huge
};

void fill (juce::AudioBuffer<float>& buffer, Content content, std::mt19937& rng)
{
    std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
    std::uniform_int_distribution<int> pick (0, 99);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float oddOnes[] = { nan, -nan, inf, -inf };
    const float tinyOnes[] = { 1.0e-40f, -1.0e-40f, 3.0e-42f, -1.4e-45f, 1.1754942e-38f, -1.0e-37f, 0.0f, -0.0f };
    const float hugeOnes[] = { 1.0e38f, -3.0e38f, 3.4028235e38f, -2.0e37f };

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            auto v = noise (rng);
            const auto roll = pick (rng);

            // About two samples in a hundred become NaN, −NaN, +inf or −inf.
            if (content == Content::nonFinite && roll < 2)
                v = oddOnes[(size_t) pick (rng) % std::size (oddOnes)];
            else if (content == Content::subnormal)
                v = roll < 90 ? tinyOnes[(size_t) pick (rng) % std::size (tinyOnes)] : v * 1.0e-30f;
            else if (content == Content::huge && roll < 30)
                v = hugeOnes[(size_t) pick (rng) % std::size (hugeOnes)];

            buffer.setSample (c, i, v);
        }
    }
}
}

// The audio path against the plain algorithm on long random programmes: block sizes on both
// sides of every multiple of four, parameters that change every block (the corners repeat, so
// kept and redesigned coefficients both occur), bypass, cleared buffers, rate changes, and the
// inputs a broken source delivers. Every sample, every meter value and the filter's memory and
// coefficients must be exactly the reference's.
TEST (Engine, EverySampleAndMeterValueEqualsThePlainAlgorithmOnLongRandomRuns)
{
    struct Case
    {
        const char* name;
        int channels;
        bool monoLayout;
        Content content;
        double rate;
    };

    // At 700 Hz half the rate is 350 Hz, below the 500 Hz corner; at twice the rate every corner
    // fits below half.
    const Case cases[] = {
        { "stereo noise", 2, false, Content::noise, 44100.0 },
        { "NaN and inf among the samples", 2, false, Content::nonFinite, 48000.0 },
        { "subnormal samples", 2, false, Content::subnormal, 48000.0 },
        { "samples near the float limit", 2, false, Content::huge, 96000.0 },
        { "four channels on stereo buses", 4, false, Content::nonFinite, 48000.0 },
        { "mono layout", 1, true, Content::nonFinite, 48000.0 },
        { "a rate that holds the corner below half of it", 2, false, Content::noise, 700.0 },
    };

    const int sizes[] = { 0, 1, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 31, 32, 33, 64, 511, 512, 1021, 4095, 4096 };
    // 20 and 21 Hz leave the filter off and 22 Hz turns it on, so the switch point is crossed
    // often.
    const float corners[] = { 20.0f, 21.0f, 22.0f, 80.0f, 80.5f, 250.0f, 500.0f };

    for (const auto& c : cases)
    {
        DodizuProcessor p;
        if (c.monoLayout)
        {
            ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
        }

        ReferenceEngine reference;
        std::mt19937 rng (77);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int block = 0; block < 400; ++block)
        {
            // Every 100 blocks both sides restart, at the case's rate for blocks 0 and 200 and
            // twice it for 100 and 300; the reference keeps its coefficients, as the processor
            // does until its next block.
            if (block % 100 == 0)
            {
                const auto rate = block % 200 == 0 ? c.rate : c.rate * 2.0;
                p.prepareToPlay (rate, 4096);
                reference.sampleRate = rate;
                reference.z1 = reference.z2 = 0.0;
            }

            const auto bypass = unit (rng) < 0.1f;
            const auto balanceRoll = unit (rng);
            setParam (p, Params::width, 200.0f * unit (rng));
            setParam (p, Params::monoBelow, corners[rng() % std::size (corners)]);
            // Balance is exactly 1 in a tenth of blocks, exactly 0 in another tenth, otherwise
            // uniform in −1 to 1.
            setParam (p, Params::balance, balanceRoll < 0.1f ? 1.0f : balanceRoll < 0.2f ? 0.0f : 2.0f * unit (rng) - 1.0f);
            setParam (p, Params::bypass, bypass ? 1.0f : 0.0f);

            const auto n = sizes[rng() % std::size (sizes)];
            juce::AudioBuffer<float> buffer (c.channels, n);
            fill (buffer, c.content, rng);
            if (rng() % 20 == 0)
                buffer.clear();
            auto expected = buffer;

            process (p, buffer);
            const auto m = reference.process (expected, rawParam (p, Params::width), rawParam (p, Params::monoBelow),
                                              rawParam (p, Params::balance), bypass);

            const auto where = std::string (c.name) + ", block " + std::to_string (block) + ", " + std::to_string (n) + " samples";
            ASSERT_EQ (firstDifference (buffer, expected), "") << where;
            ASSERT_TRUE (sameValue (p.meters.inputPeak.load(), m.inputPeak)) << where << ": input peak " << p.meters.inputPeak.load() << " vs " << m.inputPeak;
            ASSERT_TRUE (sameValue (p.meters.outputPeak.load(), m.outputPeak)) << where << ": output peak " << p.meters.outputPeak.load() << " vs " << m.outputPeak;
            // On the mono layout correlation is not recomputed, so it is compared only with two or
            // more channels.
            if (c.channels >= 2)
            {
                ASSERT_TRUE (sameValue (p.meters.correlation.load(), m.correlation)) << where << ": correlation " << p.meters.correlation.load() << " vs " << m.correlation;
            }

            // Memory and all five coefficients must match bit for bit.
            ASSERT_TRUE (sameBits (p.getEngineState().z1, reference.z1) && sameBits (p.getEngineState().z2, reference.z2)) << where;
            ASSERT_TRUE (sameBits (p.getEngineState().b0, reference.b0) && sameBits (p.getEngineState().b1, reference.b1) && sameBits (p.getEngineState().b2, reference.b2)
                         && sameBits (p.getEngineState().a1, reference.a1) && sameBits (p.getEngineState().a2, reference.a2))
                << where;
        }
    }
}

// A host could hand over channels that share memory; then each sample must still see the
// previous sample's writes exactly as the plain loop does.
TEST (Engine, ChannelsSharingMemoryAreProcessedAsThePlainLoopDoes)
{
    // Offset 0 makes both channels one memory; 1, 2 and 5 overlap them shifted by that many
    // samples.
    for (const int offset : { 0, 1, 2, 5 })
    {
        for (const float corner : { 20.0f, 150.0f })
        {
            constexpr int n = 64;
            // Eight spare floats keep the second channel inside the vector: 5 + 64 ≤ 72.
            std::vector<float> data (n + 8), expectedData;
            std::mt19937 rng ((unsigned) offset);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            for (auto& x : data)
                x = dist (rng);
            expectedData = data;

            // These buffers refer to the given memory instead of copying it, so a write to one
            // channel is seen by the other, and the reference sees the same overlap.
            float* channels[] = { data.data(), data.data() + offset };
            float* expectedChannels[] = { expectedData.data(), expectedData.data() + offset };
            juce::AudioBuffer<float> buffer (channels, 2, n);
            juce::AudioBuffer<float> expected (expectedChannels, 2, n);

            auto p = makePreparedProcessor();
            setParam (*p, Params::width, 170.0f);
            setParam (*p, Params::monoBelow, corner);
            setParam (*p, Params::balance, 0.3f);
            process (*p, buffer);

            ReferenceEngine reference;
            const auto m = reference.process (expected, rawParam (*p, Params::width), rawParam (*p, Params::monoBelow),
                                              rawParam (*p, Params::balance), false);

            EXPECT_EQ (std::memcmp (data.data(), expectedData.data(), data.size() * sizeof (float)), 0) << "offset " << offset << ", " << corner << " Hz";
            EXPECT_EQ (p->meters.inputPeak.load(), m.inputPeak) << "offset " << offset;
            EXPECT_EQ (p->meters.outputPeak.load(), m.outputPeak) << "offset " << offset;
            EXPECT_EQ (p->meters.correlation.load(), m.correlation) << "offset " << offset;
        }
    }
}
