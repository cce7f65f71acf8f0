#include "plugin/Imaging.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace Imaging
{
HighPass designSideHighPass (float cornerHz, double sampleRate) noexcept
{
    // The design turns unstable once the corner passes half the rate, which only very low rates
    // allow; there the corner is held just below it. At ordinary rates nothing changes.
    const auto corner = std::min (static_cast<double> (cornerHz), 0.49 * sampleRate);
    const auto w0 = (corner * 6.283185307179586) / sampleRate;
    const auto sinW = std::sin (w0);
    const auto cosW = std::cos (w0);
    const auto alpha = sinW / 1.414;
    const auto a0 = alpha + 1.0;

    HighPass hp {};
    hp.b0 = (0.5 * (1.0 + cosW)) / a0;
    hp.b1 = -(1.0 + cosW) / a0;
    hp.b2 = hp.b0;
    hp.a1 = (-2.0 * cosW) / a0;
    hp.a2 = (1.0 - alpha) / a0;
    return hp;
}

namespace
{
// One frame's products, added in the order the sums are defined by.
forcedinline void addFrame (CorrelationSums& sums, float left, float right) noexcept
{
    const auto l = static_cast<double> (left);
    const auto r = static_cast<double> (right);
    sums.leftLeft += l * l;
    sums.rightRight += r * r;
    sums.leftRight += l * r;
}

#if JUCE_USE_SSE_INTRINSICS
// The sums over four frames a step: converted and multiplied two frames wide, then added one
// frame at a time in sample order, left-left and right-right side by side in one register and
// left-right in another. These are addFrame's additions in addFrame's order, so the sums are the
// same bit for bit; a frame costs one conversion, one and a half multiplications, two shuffles and
// two additions instead of two, three, none and three. Left to itself GCC pairs the plain loop
// into (left, right) per frame, about a third slower here; with the filter on, the fused loop
// adds its groups through the same registers, which leaves it more of them.
struct PairedSums
{
    __m128d squares = _mm_setzero_pd(); // (leftLeft, rightRight)
    __m128d cross = _mm_setzero_pd();   // (leftRight, unused)

    // The low lane's frame first, then the high lane's.
    forcedinline void addTwoFrames (__m128d l, __m128d r) noexcept
    {
        const auto ll = _mm_mul_pd (l, l);
        const auto rr = _mm_mul_pd (r, r);
        const auto lr = _mm_mul_pd (l, r);
        squares = _mm_add_pd (squares, _mm_unpacklo_pd (ll, rr));
        cross = _mm_add_sd (cross, lr);
        squares = _mm_add_pd (squares, _mm_unpackhi_pd (ll, rr));
        cross = _mm_add_sd (cross, _mm_unpackhi_pd (lr, lr));
    }

    forcedinline void addFourFrames (__m128 l, __m128 r) noexcept
    {
        addTwoFrames (_mm_cvtps_pd (l), _mm_cvtps_pd (r));
        addTwoFrames (_mm_cvtps_pd (_mm_movehl_ps (l, l)), _mm_cvtps_pd (_mm_movehl_ps (r, r)));
    }

    CorrelationSums sums() const noexcept
    {
        CorrelationSums s;
        s.leftLeft = _mm_cvtsd_f64 (squares);
        s.rightRight = _mm_cvtsd_f64 (_mm_unpackhi_pd (squares, squares));
        s.leftRight = _mm_cvtsd_f64 (cross);
        return s;
    }
};
#endif

CorrelationSums sumsOf (const float* left, const float* right, int numSamples) noexcept
{
    CorrelationSums sums;
    int i = 0;

   #if JUCE_USE_SSE_INTRINSICS
    PairedSums paired;

    for (; i + 4 <= numSamples; i += 4)
        paired.addFourFrames (_mm_loadu_ps (left + i), _mm_loadu_ps (right + i));

    sums = paired.sums();
   #endif

    for (; i < numSamples; ++i)
        addFrame (sums, left[i], right[i]);

    return sums;
}
}

float correlation (const float* left, const float* right, int numSamples) noexcept
{
    return correlation (sumsOf (left, right, numSamples));
}

namespace
{
#if JUCE_USE_SSE_INTRINSICS
// jmax (a, b), that is a < b ? b : a, as a select rather than a branch, which random audio
// would mispredict: the same comparison, and the chosen value's bits passed on unchanged.
forcedinline float larger (float a, float b) noexcept
{
    const auto va = _mm_set_ss (a);
    const auto vb = _mm_set_ss (b);
    const auto aIsSmaller = _mm_cmplt_ss (va, vb);
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (aIsSmaller, vb), _mm_andnot_ps (aIsSmaller, va)));
}
#else
forcedinline float larger (float a, float b) noexcept
{
    return juce::jmax (a, b);
}
#endif

// AudioBuffer::getMagnitude for two channels from their extremes: each channel's magnitude is
// jmax (min, -min, max, -max), and the channels are folded in from 0 in order.
forcedinline float peakOf (juce::Range<float> left, juce::Range<float> right) noexcept
{
    const auto magnitude = [] (juce::Range<float> r)
    {
        return larger (r.getStart(), larger (larger (-r.getStart(), r.getEnd()), -r.getEnd()));
    };

    return larger (larger (0.0f, magnitude (left)), magnitude (right));
}

// The side signal passes unchanged while the mono-maker is off.
struct NoFilter
{
    float operator() (float side) noexcept { return side; }
};

// The side high-pass, transposed direct form II in double: each output needs the state the
// previous one left, so this chain is the block's critical path.
struct SideHighPass
{
    SideHighPass (const HighPass& c, double z1, double z2) noexcept
        : b0 (c.b0), b1 (c.b1), b2 (c.b2), a1 (c.a1), a2 (c.a2), s1 (z1), s2 (z2)
    {
    }

    double step (double x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = (b1 * x - a1 * y) + s2; // s2 is still the previous sample's here
        s2 = b2 * x - a2 * y;
        return y;
    }

    float operator() (float side) noexcept { return static_cast<float> (step (static_cast<double> (side))); }

    const double b0, b1, b2, a1, a2;
    double s1, s2;
};

// One stereo sample, in the order and precision the engine is defined by.
template <typename Filter>
forcedinline void imageSample (float& left, float& right, StereoGains gains, Filter& filter) noexcept
{
    const auto mid = (left + right) * 0.5f;
    const auto side = filter (((left - right) * 0.5f) * gains.side);
    left = (mid + side) * gains.left;
    right = (mid - side) * gains.right;
}

// Measure, process and measure again in three passes, using JUCE's own extreme search. This is
// the definition the fused pass below must reproduce; it also serves short blocks (for which
// JUCE searches sample by sample) and channels sharing memory.
template <typename Filter>
StereoTaps imageInPasses (float* left, float* right, int numSamples, StereoGains gains, Filter& filter) noexcept
{
    const auto inputLeft = juce::FloatVectorOperations::findMinAndMax (left, numSamples);
    const auto inputRight = juce::FloatVectorOperations::findMinAndMax (right, numSamples);

    for (int i = 0; i < numSamples; ++i)
        imageSample (left[i], right[i], gains, filter);

    StereoTaps taps;
    taps.inputPeak = peakOf (inputLeft, inputRight);

    // Frame by frame: these blocks are short (or rare), and a call to sumsOf would cost a block of
    // a frame or two more than its four-frame steps save.
    for (int i = 0; i < numSamples; ++i)
        addFrame (taps.sums, left[i], right[i]);

    taps.outputPeak = peakOf (juce::FloatVectorOperations::findMinAndMax (left, numSamples),
                              juce::FloatVectorOperations::findMinAndMax (right, numSamples));
    return taps;
}

#if JUCE_USE_SSE_INTRINSICS
bool channelsOverlap (const float* left, const float* right, int numSamples) noexcept
{
    const auto l = reinterpret_cast<std::uintptr_t> (left);
    const auto r = reinterpret_cast<std::uintptr_t> (right);
    const auto bytes = static_cast<std::uintptr_t> (numSamples) * sizeof (float);
    return l < r + bytes && r < l + bytes;
}

// A block is one pass over four frames at a time: the extremes, the mid/side matrix and the
// balance run four lanes wide, and only the two serial chains (the filter and the correlation's
// sums) go sample by sample, so the out-of-order core overlaps everything else with them.
//
// The extremes reproduce FloatVectorOperations::findMinAndMax bit for bit, NaN included: JUCE
// keeps one running minimum and maximum per lane (lane = index mod 4) with minps/maxps in the
// same operand order, folds the lanes with jmin/jmax, then takes the last n mod 4 samples one by
// one. Starting the lanes at +inf and -inf gives exactly the first group, whatever it holds.
// Every float and double operation is the scalar one, lane by lane, so results are identical.
struct LaneExtremes
{
    __m128 lowest = _mm_set1_ps (std::numeric_limits<float>::infinity());
    __m128 highest = _mm_set1_ps (-std::numeric_limits<float>::infinity());

    forcedinline void include (__m128 v) noexcept
    {
        lowest = _mm_min_ps (lowest, v);
        highest = _mm_max_ps (highest, v);
    }

    // jmin (v0, v1, v2, v3) and jmax (v0, v1, v2, v3) without branches, which random audio would
    // mispredict: jmin (a, b) is b < a ? b : a, which is minss (b, a), and the four-value form
    // nests as jmin (v0, jmin (jmin (v1, v2), v3)). In the block's flush-to-zero mode the lanes
    // hold no subnormals (minps and maxps have flushed them), and without that mode minss flushes
    // nothing, so either way this is the value JUCE's jmin gives, whatever code it compiles to.
    juce::Range<float> fold() const noexcept
    {
        return { _mm_cvtss_f32 (foldLanes (lowest, [] (__m128 a, __m128 b) { return _mm_min_ss (b, a); })),
                 _mm_cvtss_f32 (foldLanes (highest, [] (__m128 a, __m128 b) { return _mm_max_ss (b, a); })) };
    }

    template <typename Pick>
    static forcedinline __m128 foldLanes (__m128 v, Pick pick) noexcept
    {
        const auto v1 = _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1));
        const auto v2 = _mm_movehl_ps (v, v);
        const auto v3 = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3));
        return pick (v, pick (pick (v1, v2), v3));
    }
};

// Four steps of the recurrence on the four lanes of the side, in lane order.
forcedinline __m128 filterSide (__m128 side, SideHighPass& filter) noexcept
{
    const auto x01 = _mm_cvtps_pd (side);
    const auto x23 = _mm_cvtps_pd (_mm_movehl_ps (side, side));
    const auto y0 = filter.step (_mm_cvtsd_f64 (x01));
    const auto y1 = filter.step (_mm_cvtsd_f64 (_mm_unpackhi_pd (x01, x01)));
    const auto y2 = filter.step (_mm_cvtsd_f64 (x23));
    const auto y3 = filter.step (_mm_cvtsd_f64 (_mm_unpackhi_pd (x23, x23)));
    return _mm_movelh_ps (_mm_cvtpd_ps (_mm_set_pd (y1, y0)), _mm_cvtpd_ps (_mm_set_pd (y3, y2)));
}

// The mid/side matrix four lanes wide, each lane the scalar arithmetic of imageSample.
struct Matrix
{
    explicit Matrix (StereoGains gains) noexcept
        : sideGain (_mm_set1_ps (gains.side)), leftGain (_mm_set1_ps (gains.left)), rightGain (_mm_set1_ps (gains.right))
    {
    }

    forcedinline __m128 mid (__m128 l, __m128 r) const noexcept { return _mm_mul_ps (_mm_add_ps (l, r), half); }
    forcedinline __m128 side (__m128 l, __m128 r) const noexcept { return _mm_mul_ps (_mm_mul_ps (_mm_sub_ps (l, r), half), sideGain); }
    forcedinline __m128 left (__m128 mid, __m128 side) const noexcept { return _mm_mul_ps (_mm_add_ps (mid, side), leftGain); }
    forcedinline __m128 right (__m128 mid, __m128 side) const noexcept { return _mm_mul_ps (_mm_sub_ps (mid, side), rightGain); }

    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 sideGain, leftGain, rightGain;
};

// The last n mod 4 samples, one by one, after the four-lane part; the extremes continue as
// findMinAndMax continues after its lanes.
template <typename Filter>
StereoTaps imageTail (float* left, float* right, int start, int numSamples, StereoGains gains, Filter& filter,
                      juce::Range<float> inLeft, juce::Range<float> inRight,
                      juce::Range<float> outLeft, juce::Range<float> outRight, CorrelationSums sums) noexcept
{
    for (int i = start; i < numSamples; ++i)
    {
        inLeft = inLeft.getUnionWith (left[i]);
        inRight = inRight.getUnionWith (right[i]);

        imageSample (left[i], right[i], gains, filter);

        outLeft = outLeft.getUnionWith (left[i]);
        outRight = outRight.getUnionWith (right[i]);

        addFrame (sums, left[i], right[i]);
    }

    StereoTaps taps;
    taps.inputPeak = peakOf (inLeft, inRight);
    taps.outputPeak = peakOf (outLeft, outRight);
    taps.sums = sums;
    return taps;
}

StereoTaps imageInOnePass (float* left, float* right, int numSamples, StereoGains gains, NoFilter& filter) noexcept
{
    const Matrix matrix (gains);
    LaneExtremes inLeft, inRight, outLeft, outRight;
    const auto vectorEnd = numSamples & ~3;

    for (int i = 0; i < vectorEnd; i += 4)
    {
        const auto l = _mm_loadu_ps (left + i);
        const auto r = _mm_loadu_ps (right + i);
        inLeft.include (l);
        inRight.include (r);

        const auto mid = matrix.mid (l, r);
        const auto side = matrix.side (l, r);
        const auto outL = matrix.left (mid, side);
        const auto outR = matrix.right (mid, side);
        _mm_storeu_ps (left + i, outL);
        _mm_storeu_ps (right + i, outR);
        outLeft.include (outL);
        outRight.include (outR);
    }

    // Without the filter the sums are the slowest chain themselves: they run fastest as their
    // own tight loop over the finished samples, which are still in the cache. In this loop they
    // would cost more than the loop of their own (1.85 against 1.7 x floor (ii) here).
    return imageTail (left, right, vectorEnd, numSamples, gains, filter, inLeft.fold(), inRight.fold(),
                      outLeft.fold(), outRight.fold(), sumsOf (left, right, vectorEnd));
}

// With the filter on, its recurrence sets the pace and everything else overlaps with it. Each
// group's output work (stores, extremes, sums) comes after the next group's filter steps in
// program order: the core issues the oldest ready work first, and the other way round the
// finished group would take the ports from the recurrence.
StereoTaps imageInOnePass (float* left, float* right, int numSamples, StereoGains gains, SideHighPass& filter) noexcept
{
    const Matrix matrix (gains);
    LaneExtremes inLeft, inRight, outLeft, outRight;
    PairedSums sums;
    const auto vectorEnd = numSamples & ~3;

    const auto finish = [&] (int i, __m128 mid, __m128 side)
    {
        const auto outL = matrix.left (mid, side);
        const auto outR = matrix.right (mid, side);
        _mm_storeu_ps (left + i, outL);
        _mm_storeu_ps (right + i, outR);
        outLeft.include (outL);
        outRight.include (outR);
        sums.addFourFrames (outL, outR);
    };

    auto l = _mm_loadu_ps (left);
    auto r = _mm_loadu_ps (right);
    inLeft.include (l);
    inRight.include (r);
    auto mid = matrix.mid (l, r);
    auto side = filterSide (matrix.side (l, r), filter);

    for (int i = 4; i < vectorEnd; i += 4)
    {
        l = _mm_loadu_ps (left + i);
        r = _mm_loadu_ps (right + i);
        inLeft.include (l);
        inRight.include (r);
        const auto nextMid = matrix.mid (l, r);
        const auto nextSide = filterSide (matrix.side (l, r), filter);

        finish (i - 4, mid, side);
        mid = nextMid;
        side = nextSide;
    }

    finish (vectorEnd - 4, mid, side);

    return imageTail (left, right, vectorEnd, numSamples, gains, filter, inLeft.fold(), inRight.fold(),
                      outLeft.fold(), outRight.fold(), sums.sums());
}
#endif

template <typename Filter>
StereoTaps imageBlock (float* left, float* right, int numSamples, StereoGains gains, Filter& filter) noexcept
{
   #if JUCE_USE_SSE_INTRINSICS
    // JUCE runs its four-lane search only from two full groups on.
    if (numSamples >= 8 && ! channelsOverlap (left, right, numSamples))
        return imageInOnePass (left, right, numSamples, gains, filter);
   #endif

    return imageInPasses (left, right, numSamples, gains, filter);
}
}

StereoTaps image (float* left, float* right, int numSamples, StereoGains gains) noexcept
{
    NoFilter none;
    return imageBlock (left, right, numSamples, gains, none);
}

StereoTaps imageWithSideHighPass (float* left, float* right, int numSamples, StereoGains gains,
                                  const HighPass& hp, double& z1, double& z2) noexcept
{
    SideHighPass filter (hp, z1, z2);
    const auto taps = imageBlock (left, right, numSamples, gains, filter);
    z1 = filter.s1;
    z2 = filter.s2;
    return taps;
}
}
