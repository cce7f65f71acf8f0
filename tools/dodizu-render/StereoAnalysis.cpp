#include "StereoAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace render
{
namespace
{
// The Q of each second-order section of an eighth-order Butterworth filter: 1 / (2 cos θ) for the
// pole angles θ = (2k - 1) π / 16.
double butterworthQ (int section)
{
    return 1.0 / (2.0 * std::cos ((2.0 * section + 1.0) * juce::MathConstants<double>::pi / 16.0));
}

// A sample that is not finite counts, and is measured as silence.
double measured (float sample, juce::int64& nonFinite) noexcept
{
    if (std::isfinite (sample))
        return static_cast<double> (sample);

    ++nonFinite;
    return 0.0;
}
}

StereoAnalysis::StereoAnalysis (double sampleRate, double cornerHz)
    : belowCorner (butterworth8 (sampleRate, cornerHz, false))
{
    for (int octave = 0; octave < octavesBelowCorner; ++octave)
    {
        auto& band = octaves[static_cast<size_t> (octave)];
        band.highPass = butterworth8 (sampleRate, octaveLowHz (cornerHz, octave), true);
        band.lowPass = butterworth8 (sampleRate, octaveHighHz (cornerHz, octave), false);
    }
}

// Audio-EQ cookbook sections, coefficients divided by a0.
StereoAnalysis::Butterworth8 StereoAnalysis::butterworth8 (double sampleRate, double cornerHz, bool highPass)
{
    // Held below half the rate, where the design would turn unstable (files at very low rates).
    const auto w0 = 2.0 * juce::MathConstants<double>::pi * std::min (cornerHz, 0.45 * sampleRate) / sampleRate;
    const auto cosW = std::cos (w0);

    Butterworth8 filter;
    for (int section = 0; section < 4; ++section)
    {
        const auto alpha = std::sin (w0) / (2.0 * butterworthQ (section));
        const auto a0 = 1.0 + alpha;
        auto& b = filter.stages[static_cast<size_t> (section)];
        b.b0 = (highPass ? (1.0 + cosW) : (1.0 - cosW)) * 0.5 / a0;
        b.b1 = (highPass ? -(1.0 + cosW) : (1.0 - cosW)) / a0;
        b.b2 = b.b0;
        b.a1 = -2.0 * cosW / a0;
        b.a2 = (1.0 - alpha) / a0;
    }
    return filter;
}

double StereoAnalysis::Biquad::process (double x) noexcept
{
    const auto y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

double StereoAnalysis::Butterworth8::process (double x) noexcept
{
    for (auto& stage : stages)
        x = stage.process (x);
    return x;
}

void StereoAnalysis::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto stereo = buffer.getNumChannels() >= 2;
    const auto* left = buffer.getReadPointer (0);
    const auto* right = stereo ? buffer.getReadPointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = measured (left[i], nonFinite);
        peak = juce::jmax (peak, static_cast<float> (std::abs (l)));

        if (! stereo)
            continue;

        const auto r = measured (right[i], nonFinite);
        peak = juce::jmax (peak, static_cast<float> (std::abs (r)));

        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;

        const auto side = (l - r) * 0.5;
        const auto bassSide = belowCorner.process (side);
        belowCornerEnergy += bassSide * bassSide;

        for (auto& band : octaves)
        {
            const auto inBand = band.lowPass.process (band.highPass.process (side));
            band.energy += inBand * inBand;
        }
    }

    frames += numSamples;
}

double StereoAnalysis::peakDb() const
{
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : -std::numeric_limits<double>::infinity();
}

std::optional<double> StereoAnalysis::correlation() const
{
    // Below this energy the ratio is noise, not correlation.
    const auto d = std::sqrt (sumLL * sumRR);
    if (frames < 2 || ! (d > 1e-9))
        return std::nullopt;
    return sumLR / d;
}

double StereoAnalysis::meanSquareDb (double energy) const
{
    if (frames == 0 || energy <= 0.0)
        return -std::numeric_limits<double>::infinity();

    return 10.0 * std::log10 (energy / static_cast<double> (frames));
}

double StereoAnalysis::sideBelowCornerDb() const
{
    return meanSquareDb (belowCornerEnergy);
}

double StereoAnalysis::sideInOctaveDb (int octave) const
{
    return meanSquareDb (octaves[static_cast<size_t> (octave)].energy);
}
}
