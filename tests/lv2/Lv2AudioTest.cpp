#include "Lv2Plugin.h"
#include "ReferenceEngine.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The LV2 bundle must sound exactly like the VST3 bundle and the plain algorithm: every sample,
// at every block size and rate a host may use, while settings change between blocks.
namespace
{
constexpr Steinberg::Vst::ParamID hostBypassID = 1652125811; // 'byps'

struct Setting
{
    float width, monoBelow, balance;
    bool bypass, hostBypass;
};

// Values on the parameters' own steps, so that what each host sends is what the plug-in keeps.
const Setting schedule[] {
    { 100.0f, 20.0f, 0.0f, false, false },   // defaults: the mono-maker off
    { 150.0f, 120.0f, -0.5f, false, false },
    { 0.0f, 300.0f, 0.25f, false, false },
    { 200.0f, 20.0f, 0.75f, false, false },  // the mono-maker switched off again mid-stream
    { 130.0f, 500.0f, 0.0f, true, false },   // the own bypass, the filter set
    { 180.0f, 150.0f, -0.5f, false, false },
    { 70.0f, 22.0f, 0.0f, false, true },     // the host's bypass
    { 110.0f, 200.0f, 1.0f, false, false },
};

constexpr int framesPerSetting = 1500;
constexpr int totalFrames = framesPerSetting * (int) std::size (schedule);

std::vector<float> noise (unsigned seed, float scale)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-scale, scale);
    std::vector<float> v ((size_t) totalFrames);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

double normalisedMonoBelow (float hz)
{
    return std::pow ((hz - 20.0) / 480.0, 0.4);
}
}

TEST (Lv2Audio, EverySampleMatchesTheVst3BundleAndTheReferenceAtEveryBlockSizeAndRate)
{
    // A loud centre with a quieter side, so that width and the mono-maker both show.
    const auto mid = noise (1, 0.5f), side = noise (2, 0.3f);
    std::vector<float> inLeft ((size_t) totalFrames), inRight ((size_t) totalFrames);
    for (size_t i = 0; i < inLeft.size(); ++i)
    {
        inLeft[i] = mid[i] + side[i];
        inRight[i] = mid[i] - side[i];
    }

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int blockSize : { 1, 17, 512, 4096 })
        {
            const auto what = std::to_string ((int) rate) + " Hz, blocks of " + std::to_string (blockSize);
            Lv2Plugin lv2 (rate, 4096);
            Vst3Plugin vst3;
            ASSERT_EQ (vst3.startProcessing (rate, 4096), Steinberg::kResultOk) << what;
            ReferenceEngine reference;
            reference.sampleRate = rate;

            int current = -1;
            int mismatchedBlocks = 0;
            bool sawChange = false;

            for (int start = 0; start < totalFrames; start += blockSize)
            {
                const auto frames = std::min (blockSize, totalFrames - start);
                const auto index = start / framesPerSetting;
                const auto& s = schedule[index];
                ParameterChanges changes;

                if (index != current)
                {
                    current = index;
                    lv2.setFloat ("width", s.width);
                    lv2.setFloat ("monoBelow", s.monoBelow);
                    lv2.setFloat ("balance", s.balance);
                    lv2.setBool ("bypass", s.bypass);
                    lv2.setEnabled (! s.hostBypass);

                    changes.add (vst3ParamID ("width"), s.width / 200.0);
                    changes.add (vst3ParamID ("monoBelow"), normalisedMonoBelow (s.monoBelow));
                    changes.add (vst3ParamID ("balance"), (s.balance + 1.0) / 2.0);
                    changes.add (vst3ParamID ("bypass"), s.bypass ? 1.0 : 0.0);
                    changes.add (hostBypassID, s.hostBypass ? 1.0 : 0.0);
                }

                const auto first = inLeft.begin() + start;
                std::vector<float> lv2Left (first, first + frames), lv2Right (inRight.begin() + start, inRight.begin() + start + frames);
                auto vst3Left = lv2Left, vst3Right = lv2Right;
                juce::AudioBuffer<float> expected (2, frames);
                expected.copyFrom (0, 0, lv2Left.data(), frames);
                expected.copyFrom (1, 0, lv2Right.data(), frames);

                lv2.process (lv2Left, lv2Right);
                ASSERT_EQ (vst3.process (vst3Left, vst3Right, &changes), Steinberg::kResultOk) << what;
                // The host's bypass passes the block through untouched, as the own bypass does.
                reference.process (expected, s.width, s.monoBelow, s.balance, s.bypass || s.hostBypass);

                const std::vector<float> refLeft (expected.getReadPointer (0), expected.getReadPointer (0) + frames);
                const std::vector<float> refRight (expected.getReadPointer (1), expected.getReadPointer (1) + frames);
                const bool same = lv2Left == refLeft && lv2Right == refRight && vst3Left == refLeft && vst3Right == refRight;
                sawChange = sawChange || lv2Left != std::vector<float> (first, first + frames);

                if (! same && mismatchedBlocks++ == 0)
                    ADD_FAILURE() << what << ": the first block that differs starts at frame " << start
                                  << " (setting " << index << "), LV2 " << (lv2Left == refLeft && lv2Right == refRight ? "matches" : "differs")
                                  << ", VST3 " << (vst3Left == refLeft && vst3Right == refRight ? "matches" : "differs");
            }

            EXPECT_EQ (mismatchedBlocks, 0) << what;
            EXPECT_TRUE (sawChange) << what << ": the plug-in never changed the signal";
            EXPECT_EQ (lv2.latency(), 0.0f) << what;
        }
    }
}
