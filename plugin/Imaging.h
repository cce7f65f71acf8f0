#pragma once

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

    BalanceGains balanceGains (float balance) noexcept;

    // Normalised cross-product of the two channels (means not removed); 0 when either is silent.
    float correlation (const float* left, const float* right, int numSamples) noexcept;
}
