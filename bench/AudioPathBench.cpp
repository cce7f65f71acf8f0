#include "BenchCommon.h"
#include "ReferenceEngine.h"

#include "plugin/Imaging.h"
#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

// The audio path against the arithmetic it cannot avoid. The floors are the two serial chains
// no organisation of the block can break (the side high-pass recurrence and the correlation's
// three running sums, both in double and in sample order) and the bare memory traffic of a
// stereo block processed in place; processBlock is quoted as a ratio to them, measured in the
// same run.
//
// A floor is only a floor if it is the fastest honest form of its work: the same operations, in
// double, the chains in sample order, nothing skipped, baseline SSE2. So each floor's kernel is
// written out (in SSE2 where that is faster than the plain loop) as a function of its own, kept
// out of line and aligned: what it costs must not depend on how the compiler treats the
// benchmark loop around it or where the linker places it. The plain loop of the correlation sums,
// for one, compiles to three scalar chains here and to GCC's (left, right) pairs in a file of its
// own, and the two differ by some 15 % on the same machine. Before timing, each kernel is checked
// bit for bit against the plain loop, so a floor cannot become fast by computing less.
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

// Out of line, and starting on a 64-byte boundary wherever the linker puts it.
#define DODIZU_FLOOR_KERNEL __attribute__ ((noinline, aligned (64)))

// The side high-pass as Imaging defines it, one sample at a time: the plain loop the floor (i)
// kernel is checked against.
struct HighPassSteps
{
    explicit HighPassSteps (const Imaging::HighPass& hp) noexcept
        : b0 (hp.b0), b1 (hp.b1), b2 (hp.b2), a1 (hp.a1), a2 (hp.a2)
    {
    }

    double step (double x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = (b1 * x - a1 * y) + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    const double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;
};

void sideHighPassPlain (HighPassSteps& filter, const float* in, float* out, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        out[i] = static_cast<float> (filter.step (static_cast<double> (in[i])));
}

// Floor (i): four samples a step, converted in and out four at a time (as the block function
// converts its lanes); the recurrence itself sample by sample in double. It is bound by the
// latency of its chain (add, multiply, subtract, add per sample); the packed conversions and the
// single store keep the rest out of the chain's way.
DODIZU_FLOOR_KERNEL void sideHighPassFloor (HighPassSteps& filter, const float* in, float* out, int numFrames) noexcept
{
    // A local copy: a vector store may alias anything, and coefficients and state reloaded after
    // every store would cost the floor loads that the block function does not pay.
    auto f = filter;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    for (; i + 4 <= numFrames; i += 4)
    {
        const auto x = _mm_loadu_ps (in + i);
        const auto x01 = _mm_cvtps_pd (x);
        const auto x23 = _mm_cvtps_pd (_mm_movehl_ps (x, x));
        const auto y0 = f.step (_mm_cvtsd_f64 (x01));
        const auto y1 = f.step (_mm_cvtsd_f64 (_mm_unpackhi_pd (x01, x01)));
        const auto y2 = f.step (_mm_cvtsd_f64 (x23));
        const auto y3 = f.step (_mm_cvtsd_f64 (_mm_unpackhi_pd (x23, x23)));
        _mm_storeu_ps (out + i, _mm_movelh_ps (_mm_cvtpd_ps (_mm_set_pd (y1, y0)), _mm_cvtpd_ps (_mm_set_pd (y3, y2))));
    }
#endif
    for (; i < numFrames; ++i)
        out[i] = static_cast<float> (f.step (static_cast<double> (in[i])));
    filter.z1 = f.z1;
    filter.z2 = f.z2;
}

void floorSideHighPass (benchmark::State& state)
{
    const auto frames = static_cast<int> (state.range (0));
    const HighPassSteps design (Imaging::designSideHighPass (benchCornerHz, benchRate));
    const auto side = noise (frames, 1);
    std::vector<float> out (side.size()), expected (side.size());
    const juce::ScopedNoDenormals noDenormals;

    // Twice over the block, so that the state carried into a block is checked too.
    auto plain = design, kernel = design;
    for (int pass = 0; pass < 2; ++pass)
    {
        sideHighPassPlain (plain, side.data(), expected.data(), frames);
        sideHighPassFloor (kernel, side.data(), out.data(), frames);
        if (out != expected || plain.z1 != kernel.z1 || plain.z2 != kernel.z2)
        {
            state.SkipWithError ("the floor (i) kernel does not compute the plain recurrence");
            return;
        }
    }

    auto filter = design;
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        sideHighPassFloor (filter, side.data(), out.data(), frames);
        benchmark::DoNotOptimize (out.data());
        benchmark::ClobberMemory();
    }

    bench::reportFrames (state, frames);
}

// The correlation's sums as the plain loop adds them: the reference for the floor (ii) kernel.
Imaging::CorrelationSums correlationSumsPlain (const float* left, const float* right, int numFrames,
                                               Imaging::CorrelationSums sums = {}) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        const auto l = static_cast<double> (left[i]);
        const auto r = static_cast<double> (right[i]);
        sums.leftLeft += l * l;
        sums.rightRight += r * r;
        sums.leftRight += l * r;
    }
    return sums;
}

// Floor (ii): four frames a step, converted and multiplied two frames wide, then added one frame
// at a time in sample order, left-left and right-right side by side in one register and
// left-right in another. Per frame that is one conversion, one and a half multiplications, two
// shuffles and two additions, against the plain loop's two conversions, three multiplications and
// three additions; the two chains (one addition per frame each) stay what they are.
DODIZU_FLOOR_KERNEL Imaging::CorrelationSums correlationSumsFloor (const float* left, const float* right, int numFrames) noexcept
{
    Imaging::CorrelationSums sums;
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    auto squares = _mm_setzero_pd(); // (leftLeft, rightRight)
    auto cross = _mm_setzero_pd();   // (leftRight, unused)

    const auto addPair = [&] (__m128d l, __m128d r) noexcept
    {
        const auto ll = _mm_mul_pd (l, l);
        const auto rr = _mm_mul_pd (r, r);
        const auto lr = _mm_mul_pd (l, r);
        squares = _mm_add_pd (squares, _mm_unpacklo_pd (ll, rr));
        cross = _mm_add_sd (cross, lr);
        squares = _mm_add_pd (squares, _mm_unpackhi_pd (ll, rr));
        cross = _mm_add_sd (cross, _mm_unpackhi_pd (lr, lr));
    };

    for (; i + 4 <= numFrames; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        addPair (_mm_cvtps_pd (l), _mm_cvtps_pd (r));
        addPair (_mm_cvtps_pd (_mm_movehl_ps (l, l)), _mm_cvtps_pd (_mm_movehl_ps (r, r)));
    }

    sums.leftLeft = _mm_cvtsd_f64 (squares);
    sums.rightRight = _mm_cvtsd_f64 (_mm_unpackhi_pd (squares, squares));
    sums.leftRight = _mm_cvtsd_f64 (cross);
#endif
    return correlationSumsPlain (left + i, right + i, numFrames - i, sums);
}

void floorCorrelationSums (benchmark::State& state)
{
    const auto frames = static_cast<int> (state.range (0));
    const auto left = noise (frames, 2);
    const auto right = noise (frames, 3);
    const juce::ScopedNoDenormals noDenormals;

    const auto expected = correlationSumsPlain (left.data(), right.data(), frames);
    const auto sums = correlationSumsFloor (left.data(), right.data(), frames);
    if (sums.leftLeft != expected.leftLeft || sums.rightRight != expected.rightRight || sums.leftRight != expected.leftRight)
    {
        state.SkipWithError ("the floor (ii) kernel does not compute the plain sums");
        return;
    }

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        auto result = correlationSumsFloor (left.data(), right.data(), frames);
        benchmark::DoNotOptimize (result);
    }

    bench::reportFrames (state, frames);
}

// Floor (iii): every sample of a stereo block read and written once, in place, as the block
// function reads and writes its buffer. A copy into a second buffer touches twice the memory, and
// at 4096 frames (2 x 32 KiB) spills out of the 48 KiB level-1 cache that the block processed in
// place fits in. Moving a block onto itself is no work at all (compilers and C libraries know
// that), so each channel is moved by one cache line within a channel one line longer, alternately
// forwards and back; lines aligned, so that no load straddles two of them. memmove moves with the
// widest vectors the machine has, wider than the plug-in's SSE2, so this floor errs on the low side.
struct alignas (64) CacheLine
{
    static constexpr int numSamples = 16;
    float samples[numSamples];
};

void floorStereoCopy (benchmark::State& state)
{
    const auto frames = static_cast<int> (state.range (0));
    const auto lines = (frames + CacheLine::numSamples - 1) / CacheLine::numSamples + 1;
    std::vector<CacheLine> channels[2] = { std::vector<CacheLine> (static_cast<size_t> (lines)),
                                           std::vector<CacheLine> (static_cast<size_t> (lines)) };
    const auto samples = noise (lines * CacheLine::numSamples, 4);
    for (auto& channel : channels)
        std::memcpy (channel.data(), samples.data(), sizeof (float) * samples.size());

    const auto bytes = sizeof (float) * static_cast<size_t> (frames);
    bool forwards = true;

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        for (auto& channel : channels)
        {
            auto* start = channel.data()->samples;
            auto* later = channel[1].samples;
            std::memmove (forwards ? later : start, forwards ? start : later, bytes);
        }
        forwards = ! forwards;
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
