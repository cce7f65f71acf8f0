#include "plugin/Imaging.h"

#include <algorithm>
#include <cmath>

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

BalanceGains balanceGains (float balance) noexcept
{
    const auto bal = std::clamp (balance, -1.0f, 1.0f);
    return { bal > 0.0f ? 1.0f - bal : 1.0f,
             bal < 0.0f ? 1.0f + bal : 1.0f };
}

float correlation (const float* left, const float* right, int numSamples) noexcept
{
    double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = static_cast<double> (left[i]);
        const auto r = static_cast<double> (right[i]);
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;
    }

    // Below this energy the ratio is noise, not correlation.
    const auto d = std::sqrt (sumLL * sumRR);
    return d > 1e-9 ? static_cast<float> (sumLR / d) : 0.0f;
}
}
