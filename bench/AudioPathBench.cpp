#include "BenchCommon.h"
#include "ReferenceEngine.h"

#include "plugin/Imaging.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

// The audio path against the arithmetic it cannot avoid. The floors are the two serial chains
// no organisation of the block can break (the side high-pass recurrence and the correlation's
// three running sums, both in double and in sample order) and the bare memory traffic of a
// stereo block; processBlock is quoted as a ratio to them, measured in the same run.
namespace
{
constexpr float benchCornerHz = 120.0f;
constexpr double benchRate = 48000.0;

std::vector<float> noise (int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (static_cast<size_t> (frames));
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Floor (i): the side high-pass alone, one float in and one float out per frame.
void floorSideHighPass (benchmark::State& state)
{
    const auto frames = static_cast<int> (state.range (0));
    const auto hp = Imaging::designSideHighPass (benchCornerHz, benchRate);
    const auto side = noise (frames, 1);
    std::vector<float> out (side.size());
    double z1 = 0.0, z2 = 0.0;
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        for (int i = 0; i < frames; ++i)
        {
            const auto x = static_cast<double> (side[static_cast<size_t> (i)]);
            const auto y = hp.b0 * x + z1;
            z1 = (hp.b1 * x - hp.a1 * y) + z2;
            z2 = hp.b2 * x - hp.a2 * y;
            out[static_cast<size_t> (i)] = static_cast<float> (y);
        }
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    bench::reportFrames (state, frames);
}

// Floor (ii): the correlation's three double sums, in sample order, over a stereo block.
void floorCorrelationSums (benchmark::State& state)
{
    const auto frames = static_cast<int> (state.range (0));
    const auto left = noise (frames, 2);
    const auto right = noise (frames, 3);
    const juce::ScopedNoDenormals noDenormals;

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
        for (int i = 0; i < frames; ++i)
        {
            const auto l = static_cast<double> (left[static_cast<size_t> (i)]);
            const auto r = static_cast<double> (right[static_cast<size_t> (i)]);
            sumLL += l * l;
            sumRR += r * r;
            sumLR += l * r;
        }
        benchmark::DoNotOptimize (sumLL);
        benchmark::DoNotOptimize (sumRR);
        benchmark::DoNotOptimize (sumLR);
        benchmark::ClobberMemory();
    }

    bench::reportFrames (state, frames);
}

// Floor (iii): copying a stereo block, the memory traffic of reading and writing it once.
void floorStereoCopy (benchmark::State& state)
{
    const auto frames = static_cast<int> (state.range (0));
    juce::AudioBuffer<float> source (2, frames), dest (2, frames);
    const auto left = noise (frames, 4);
    source.copyFrom (0, 0, left.data(), frames);
    source.copyFrom (1, 0, left.data(), frames);

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (source.getReadPointer (c), frames, dest.getWritePointer (c));
        benchmark::DoNotOptimize (dest.getReadPointer (0));
        benchmark::DoNotOptimize (dest.getReadPointer (1));
        benchmark::ClobberMemory();
    }

    bench::reportFrames (state, frames);
}

// The block function as a host calls it, in place, on the same buffer again and again. At width
// 100 and centre balance the image passes through, so the block neither grows nor decays to
// silence however often it is processed; the work per sample is the same at any setting.
void processBlock (benchmark::State& state, float cornerHz)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto frames = static_cast<int> (state.range (0));

    DodizuProcessor processor;
    processor.prepareToPlay (benchRate, frames);
    bench::setParam (processor, Params::width, 100.0f);
    bench::setParam (processor, Params::balance, 0.0f);
    bench::setParam (processor, Params::monoBelow, cornerHz);

    juce::AudioBuffer<float> buffer (2, frames);
    const auto left = noise (frames, 5);
    const auto right = noise (frames, 6);
    buffer.copyFrom (0, 0, left.data(), frames);
    buffer.copyFrom (1, 0, right.data(), frames);
    juce::MidiBuffer midi;

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }

    bench::reportFrames (state, frames);
}

void processBlockFilterOff (benchmark::State& state) { processBlock (state, 20.0f); }
void processBlockFilterOn (benchmark::State& state) { processBlock (state, benchCornerHz); }

// For scale: the plain algorithm the tests hold the block function to, one pass per step, with
// the coefficients designed anew in every block.
void passByPass (benchmark::State& state, float cornerHz)
{
    const auto frames = static_cast<int> (state.range (0));
    ReferenceEngine reference;
    reference.sampleRate = benchRate;

    juce::AudioBuffer<float> buffer (2, frames);
    const auto left = noise (frames, 5);
    const auto right = noise (frames, 6);
    buffer.copyFrom (0, 0, left.data(), frames);
    buffer.copyFrom (1, 0, right.data(), frames);

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        benchmark::DoNotOptimize (reference.process (buffer, 100.0f, cornerHz, 0.0f, false));
        benchmark::ClobberMemory();
    }

    bench::reportFrames (state, frames);
}

void passByPassFilterOff (benchmark::State& state) { passByPass (state, 20.0f); }
void passByPassFilterOn (benchmark::State& state) { passByPass (state, benchCornerHz); }
}

BENCHMARK (floorSideHighPass)->ArgName ("frames")->Arg (512)->Arg (4096);
BENCHMARK (floorCorrelationSums)->ArgName ("frames")->Arg (512)->Arg (4096);
BENCHMARK (floorStereoCopy)->ArgName ("frames")->Arg (512)->Arg (4096);
BENCHMARK (processBlockFilterOff)->ArgName ("frames")->Arg (1)->Arg (32)->Arg (512)->Arg (4096);
BENCHMARK (processBlockFilterOn)->ArgName ("frames")->Arg (1)->Arg (32)->Arg (512)->Arg (4096);
BENCHMARK (passByPassFilterOff)->ArgName ("frames")->Arg (512)->Arg (4096);
BENCHMARK (passByPassFilterOn)->ArgName ("frames")->Arg (512)->Arg (4096);
