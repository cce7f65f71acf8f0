#include "StereoAnalysis.h"

#include <cmath>
#include <limits>

namespace render
{
StereoAnalysis::StereoAnalysis (double sampleRate, double cornerHz)
    : stage1 (lowPass (sampleRate, cornerHz, 0.7071067811865476)),
      stage2 (lowPass (sampleRate, cornerHz, 0.7071067811865476))
{
}

StereoAnalysis::Biquad StereoAnalysis::lowPass (double sampleRate, double cornerHz, double q)
{
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * cornerHz / sampleRate;
    const auto alpha = std::sin (w0) / (2.0 * q);
    const auto cosW = std::cos (w0);
    const auto a0 = 1.0 + alpha;

    Biquad b;
    b.b0 = (1.0 - cosW) * 0.5 / a0;
    b.b1 = (1.0 - cosW) / a0;
    b.b2 = b.b0;
    b.a1 = -2.0 * cosW / a0;
    b.a2 = (1.0 - alpha) / a0;
    return b;
}

double StereoAnalysis::Biquad::process (double x) noexcept
{
    const auto y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

void StereoAnalysis::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    peak = juce::jmax (peak, buffer.getMagnitude (0, numSamples));

    if (buffer.getNumChannels() < 2)
    {
        frames += numSamples;
        return;
    }

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = static_cast<double> (left[i]);
        const auto r = static_cast<double> (right[i]);
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;

        const auto bassSide = stage2.process (stage1.process ((l - r) * 0.5));
        sideEnergy += bassSide * bassSide;
    }

    frames += numSamples;
}

double StereoAnalysis::peakDb() const
{
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -std::numeric_limits<double>::infinity();
}

double StereoAnalysis::correlation() const
{
    const auto d = std::sqrt (sumLL * sumRR);
    return d > 1e-9 ? sumLR / d : 0.0;
}

double StereoAnalysis::sideBelowCornerDb() const
{
    if (frames == 0 || sideEnergy <= 0.0)
        return -std::numeric_limits<double>::infinity();

    return 10.0 * std::log10 (sideEnergy / static_cast<double> (frames));
}
}
