#include "OctaveWidth.h"

#include <algorithm>
#include <limits>

namespace render
{
namespace
{
// About 6 Hz between bins at any rate, so that the lowest band (22 to 44 Hz) holds several.
int fftSizeFor (double sampleRate)
{
    return juce::nextPowerOfTwo (juce::jmax (2, static_cast<int> (std::ceil (sampleRate / 6.0))));
}

double energyOf (const std::vector<float>& window)
{
    double sum = 0.0;
    for (auto w : window)
        sum += static_cast<double> (w) * static_cast<double> (w);
    return sum;
}

float measured (float sample) noexcept
{
    return std::isfinite (sample) ? sample : 0.0f;
}

// Below this much power per bin and frame, relative to a signal of mean square 1, a band is
// digital silence (-200 dB) and has no width.
constexpr double silenceFloor = 1e-20;
}

juce::String OctaveWidth::bandName (int band)
{
    static const char* const names[numBands] { "31.5", "63", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };
    jassert (band >= 0 && band < numBands);
    return names[band];
}

OctaveWidth::OctaveWidth (double sampleRate)
    : fftSize (fftSizeFor (sampleRate)),
      fft (static_cast<int> (std::log2 (fftSize)) - 1)
{
    const auto half = fftSize / 2;

    // Periodic Hann: at half overlap the windows add up to a constant.
    window.resize (static_cast<size_t> (fftSize));
    for (int i = 0; i < fftSize; ++i)
        window[static_cast<size_t> (i)] = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / fftSize));
    windowEnergy = energyOf (window);

    twiddles.resize (static_cast<size_t> (half + 1));
    for (int k = 0; k <= half; ++k)
        twiddles[static_cast<size_t> (k)] = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k / fftSize);

    // A bin belongs to the band its centre frequency lies in, low edge included, high edge not:
    // a bin on an edge goes to the band above, and none is counted twice. The bin at half the rate
    // counts; a band reaching past it keeps the bins below.
    const auto firstBinFrom = [&] (double hz) { return juce::jmin (half + 1, static_cast<int> (std::ceil (hz * fftSize / sampleRate))); };
    for (int band = 0; band < numBands; ++band)
    {
        auto& bins = bands[static_cast<size_t> (band)];
        bins.first = firstBinFrom (lowHz (band));
        bins.end = firstBinFrom (highHz (band));
        if (lowHz (band) >= sampleRate / 2.0)
            bins.first = bins.end;      // above half the rate: nothing to measure
    }

    mid.resize (static_cast<size_t> (fftSize));
    side.resize (static_cast<size_t> (fftSize));
    packed.resize (static_cast<size_t> (half));
    transformed.resize (static_cast<size_t> (half));
    midPowers.resize (static_cast<size_t> (half + 1));
    sidePowers.resize (static_cast<size_t> (half + 1));
}

void OctaveWidth::add (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() < 2)
    {
        mono = true;
        return;
    }

    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (1);

    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (numSamples - done, fftSize - filled);
        auto* m = mid.data() + filled;
        auto* s = side.data() + filled;

        for (int i = 0; i < count; ++i)
        {
            const auto l = measured (left[done + i]);
            const auto r = measured (right[done + i]);
            m[i] = (l + r) * 0.5f;
            s[i] = (l - r) * 0.5f;     // exactly 0 when the channels are equal
        }

        filled += count;
        unanalysed += count;
        done += count;

        if (filled == fftSize)
            analyseFrame();
    }
}

// A full frame: its spectra are added, and its second half becomes the next frame's first.
void OctaveWidth::analyseFrame()
{
    addPowers (mid.data(), window.data(), midPowers, packed, transformed);
    addPowers (side.data(), window.data(), sidePowers, packed, transformed);
    ++frames;

    const auto half = static_cast<size_t> (fftSize / 2);
    std::copy (mid.begin() + static_cast<std::ptrdiff_t> (half), mid.end(), mid.begin());
    std::copy (side.begin() + static_cast<std::ptrdiff_t> (half), side.end(), side.begin());
    filled = fftSize / 2;
    unanalysed = 0;
}

// One real frame of N samples through a complex FFT of N / 2: even samples as the real parts, odd
// ones as the imaginary parts, then the two half spectra combined into the real one. Half the
// work of a real transform done the plain way, and a frame of zeros gives exactly zeros.
void OctaveWidth::addPowers (const float* frame, const float* frameWindow, Spectrum& powers, Packed& in, Packed& out) const
{
    const auto half = fftSize / 2;

    for (int n = 0; n < half; ++n)
        in[static_cast<size_t> (n)] = { frame[2 * n] * frameWindow[2 * n], frame[2 * n + 1] * frameWindow[2 * n + 1] };

    fft.perform (in.data(), out.data(), false);

    // Z[k] holds E[k] + i O[k], the spectra of the even and the odd samples; Z[half - k]
    // conjugated, E[k] - i O[k]. Then X[k] = E[k] + e^(-2 pi i k / N) O[k]. Written out in reals:
    // std::complex's product checks every result for NaN, which costs more than the rest.
    const auto z0 = static_cast<double> (out[0].real()), z0i = static_cast<double> (out[0].imag());
    powers[0] += juce::square (z0 + z0i);
    powers[static_cast<size_t> (half)] += juce::square (z0 - z0i);

    for (int k = 1; k < half; ++k)
    {
        const auto& z = out[static_cast<size_t> (k)];
        const auto& mirror = out[static_cast<size_t> (half - k)];
        const auto zr = static_cast<double> (z.real()), zi = static_cast<double> (z.imag());
        const auto mr = static_cast<double> (mirror.real()), mi = static_cast<double> (mirror.imag());

        const auto evenR = 0.5 * (zr + mr), evenI = 0.5 * (zi - mi);
        const auto oddR = 0.5 * (zi + mi), oddI = -0.5 * (zr - mr);
        const auto& t = twiddles[static_cast<size_t> (k)];
        const auto xr = evenR + t.real() * oddR - t.imag() * oddI;
        const auto xi = evenI + t.real() * oddI + t.imag() * oddR;
        powers[static_cast<size_t> (k)] += xr * xr + xi * xi;
    }
}

double OctaveWidth::bandSum (const Spectrum& powers, int band) const
{
    const auto& bins = bands[static_cast<size_t> (band)];
    double sum = 0.0;
    for (int k = bins.first; k < bins.end; ++k)
        sum += powers[static_cast<size_t> (k)];
    return sum;
}

double OctaveWidth::sideToMidDb (int band) const
{
    jassert (band >= 0 && band < numBands);
    const auto& bins = bands[static_cast<size_t> (band)];

    if (mono || bins.first >= bins.end)
        return std::numeric_limits<double>::quiet_NaN();

    auto midEnergy = bandSum (midPowers, band);
    auto sideEnergy = bandSum (sidePowers, band);
    auto windowsEnergy = windowEnergy * static_cast<double> (frames);

    // The samples after the last full frame make one more, so that the end of a file, or a file
    // shorter than a frame, is measured too. Its own Hann window spans just those samples: cut
    // off in the middle of the full window, the frame would spread a loud tone's energy over
    // every band.
    if (unanalysed > 0)
    {
        const auto half = fftSize / 2;
        std::vector<float> tailWindow (static_cast<size_t> (fftSize), 0.0f);
        for (int i = 0; i < filled; ++i)
            tailWindow[static_cast<size_t> (i)] = static_cast<float> (juce::square (std::sin (juce::MathConstants<double>::pi * (i + 0.5) / filled)));
        windowsEnergy += energyOf (tailWindow);

        Spectrum powers (static_cast<size_t> (half + 1));
        Packed in (static_cast<size_t> (half)), out (static_cast<size_t> (half));

        addPowers (mid.data(), tailWindow.data(), powers, in, out);
        midEnergy += bandSum (powers, band);

        std::fill (powers.begin(), powers.end(), 0.0);
        addPowers (side.data(), tailWindow.data(), powers, in, out);
        sideEnergy += bandSum (powers, band);
    }

    // A white signal of mean square 1 brings each bin the window's energy per frame.
    const auto floor = silenceFloor * windowsEnergy * (bins.end - bins.first);
    if (midEnergy <= floor && sideEnergy <= floor)
        return std::numeric_limits<double>::quiet_NaN();
    if (sideEnergy == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (midEnergy == 0.0)
        return std::numeric_limits<double>::infinity();

    return 10.0 * std::log10 (sideEnergy / midEnergy);
}
}
