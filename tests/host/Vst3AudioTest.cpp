/*
 * Checks that audio run through the VST3 module matches InProcessDodizu, a processor run directly
 * in the test process, given the same seeded noise. In the first test, each case gives both the
 * same parameter values or program: the module gets a ParameterChanges list with its first block,
 * the reference gets its setters. Four blocks are then compared sample for sample. The second test
 * engages the host bypass parameter mid-stream and expects the buffers untouched. It then releases
 * the bypass and expects the output to match the reference again; the reference was not run during
 * the bypassed block.
 */
#include "InProcessDodizu.h"
#include "Vst3Plugin.h"

#include <gtest/gtest.h>

#include <random>

using namespace Steinberg;

namespace
{
constexpr Vst::ParamID hostBypassID = 1652125811; // 'byps'
constexpr Vst::ParamID programID = 1886548852;    // 'prst'
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// One block of noise in [-1, 1) that is the same for a given seed, so the module and the reference
// get identical input and a failing case repeats exactly.
std::vector<float> noise (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (blockSize);
    for (auto& x : v)
        x = dist (rng);
    return v;
}
}

// What the module does through its VST3 process call must be exactly what the processor does.
TEST (Vst3Audio, ProcessingMatchesTheInProcessProcessorBitForBit)
{
    struct Setting
    {
        const char* parameterID;
        float normalised;
    };

    struct Case
    {
        const char* name;
        std::vector<Setting> settings;
        int program;
    };

    // A program of -1 means none is chosen. Settings are normalised: balance 0.25 lies halfway
    // from full left (0.0) to centre (0.5), which the case names -0.5.
    const Case cases[] = {
        { "defaults", {}, -1 },
        { "width 0", { { "width", 0.0f } }, -1 },
        { "Mono Bass", {}, 2 },
        { "balance -0.5", { { "balance", 0.25f } }, -1 },
        { "own bypass with the filter on", { { "monoBelow", 0.6f }, { "bypass", 1.0f } }, -1 },
    };

    for (const auto& c : cases)
    {
        Vst3Plugin plugin;
        ASSERT_EQ (plugin.startProcessing (rate, blockSize), kResultOk);
        InProcessDodizu reference (rate, blockSize);

        ParameterChanges changes;
        for (const auto& s : c.settings)
        {
            changes.add (vst3ParamID (s.parameterID), s.normalised);
            reference.setNormalised (s.parameterID, s.normalised);
        }
        if (c.program >= 0)
        {
            // Programs go to the controller, not into the changes list. The program parameter has
            // four steps over five programs, so program 2 is 2 / 4.0 = 0.5.
            plugin.controller->setParamNormalized (programID, c.program / 4.0);
            reference.setCurrentProgram (c.program);
        }

        for (unsigned block = 0; block < 4; ++block)
        {
            // Every channel of every block gets its own seed: block 1 uses seeds 2 and 3.
            auto left = noise (2 * block), right = noise (2 * block + 1);
            auto expectedLeft = left, expectedRight = right;

            // The changes go with the first block only, so blocks 1 to 3 show that the settings
            // stay in effect.
            ASSERT_EQ (plugin.process (left, right, block == 0 ? &changes : nullptr), kResultOk);
            reference.process (expectedLeft, expectedRight);

            EXPECT_EQ (left, expectedLeft) << c.name << ", block " << block;
            EXPECT_EQ (right, expectedRight) << c.name << ", block " << block;
        }
    }
}

TEST (Vst3Audio, HostBypassPassesAudioThroughAndReleasingItResumes)
{
    Vst3Plugin plugin;
    ASSERT_EQ (plugin.startProcessing (rate, blockSize), kResultOk);
    InProcessDodizu reference (rate, blockSize);

    ParameterChanges monoBass;
    // Program 2 is set on the controller, then its width is overridden in the first block, so the
    // state carried across the bypass holds both a program and an edit.
    plugin.controller->setParamNormalized (programID, 0.5);
    reference.setCurrentProgram (2);
    monoBass.add (vst3ParamID ("width"), 0.9f);
    reference.setNormalised ("width", 0.9f);

    auto left = noise (1), right = noise (2);
    auto expectedLeft = left, expectedRight = right;
    ASSERT_EQ (plugin.process (left, right, &monoBass), kResultOk);
    reference.process (expectedLeft, expectedRight);
    ASSERT_EQ (left, expectedLeft);

    // While the host bypass is engaged the processor is not called at all.
    ParameterChanges engage;
    engage.add (hostBypassID, 1.0);
    auto bypassedLeft = noise (3), bypassedRight = noise (4);
    // Untouched copies of the input: a bypassed block must leave both buffers exactly as they
    // came.
    const auto inputLeft = bypassedLeft, inputRight = bypassedRight;
    ASSERT_EQ (plugin.process (bypassedLeft, bypassedRight, &engage), kResultOk);
    EXPECT_EQ (bypassedLeft, inputLeft);
    EXPECT_EQ (bypassedRight, inputRight);

    ParameterChanges release;
    release.add (hostBypassID, 0.0);
    left = noise (5), right = noise (6);
    expectedLeft = left, expectedRight = right;
    ASSERT_EQ (plugin.process (left, right, &release), kResultOk);
    // The reference skipped the bypassed block, so matching it here shows the processor resumes
    // from the state it had before the bypass.
    reference.process (expectedLeft, expectedRight);
    EXPECT_EQ (left, expectedLeft);
    EXPECT_EQ (right, expectedRight);
}
