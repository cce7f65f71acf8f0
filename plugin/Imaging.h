#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The arithmetic of the imaging engine and its meters, free of any host or framework state.
namespace Imaging
{
    // Second-order high-pass (audio-EQ cookbook, Q = 0.707), coefficients divided by a0.
    struct HighPass
    {
        double b0, b1, b2, a1, a2;
    };

    HighPass designSideHighPass (float cornerHz, double sampleRate) noexcept;

    // Linear balance: one side is attenuated, the other stays at unity.
    struct BalanceGains
    {
        float left, right;
    };

    inline BalanceGains balanceGains (float balance) noexcept
    {
        const auto bal = std::clamp (balance, -1.0f, 1.0f);
        return { bal > 0.0f ? 1.0f - bal : 1.0f,
                 bal < 0.0f ? 1.0f + bal : 1.0f };
    }

    // The correlation's three running sums, each accumulated in double in sample order.
    struct CorrelationSums
    {
        double leftLeft = 0.0, rightRight = 0.0, leftRight = 0.0;
    };

    // Normalised cross-product of the two channels (means not removed); 0 when either is silent.
    inline float correlation (const CorrelationSums& sums) noexcept
    {
        // Below this energy the ratio is noise, not correlation.
        const auto d = std::sqrt (sums.leftLeft * sums.rightRight);
        return d > 1e-9 ? static_cast<float> (sums.leftRight / d) : 0.0f;
    }

    float correlation (const float* left, const float* right, int numSamples) noexcept;

    // What one pass over a stereo block measured. The peaks are those AudioBuffer::getMagnitude
    // gives for the two channels before and after processing, bit for bit, whatever the samples
    // hold; the sums are the correlation's, over the processed block.
    struct StereoTaps
    {
        float inputPeak = 0.0f, outputPeak = 0.0f;
        CorrelationSums sums;
    };

    // A block's gains: the side is scaled by side, then left and right are rebuilt from mid and
    // side and scaled by left and right.
    struct StereoGains
    {
        float side, left, right;
    };

    // Mid/side imaging of a stereo block in place, measuring it on the way in and out.
    StereoTaps image (float* left, float* right, int numSamples, StereoGains gains) noexcept;

    // The same with the side high-pass filtered; z1 and z2 carry the filter memory across blocks.
    StereoTaps imageWithSideHighPass (float* left, float* right, int numSamples, StereoGains gains,
                                      const HighPass& hp, double& z1, double& z2) noexcept;
}
