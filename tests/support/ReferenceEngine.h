#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The imaging algorithm written out plainly, one pass per step, as the reference the plug-in's
// own audio path must equal bit for bit however it is organised. Like the block function it
// runs with denormals flushed, and it measures peaks with JUCE's getMagnitude, whose results
// for NaN and subnormal samples are what the meters have always shown.
struct ReferenceEngine
{
    double sampleRate = 48000.0;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    struct Meters
    {
        float inputPeak = 0.0f, outputPeak = 0.0f, correlation = 0.0f;
    };

    static float magnitude (const juce::AudioBuffer<float>& buffer)
    {
        return buffer.getMagnitude (0, buffer.getNumSamples());
    }

    Meters process (juce::AudioBuffer<float>& buffer, float width, float f, float balance, bool bypass)
    {
        const juce::ScopedNoDenormals noDenormals;
        Meters m;
        const int n = buffer.getNumSamples();
        m.inputPeak = magnitude (buffer);

        if (! bypass && buffer.getNumChannels() >= 2)
        {
            const float sideGain = width / 100.0f;
            const bool filter = f > 21.0f;

            if (filter)
            {
                // Held just below half the rate, where the design would turn unstable.
                const double corner = std::min ((double) f, 0.49 * sampleRate);
                const double w0 = (corner * 6.283185307179586) / sampleRate;
                const double sinW = std::sin (w0), cosW = std::cos (w0);
                const double alpha = sinW / 1.414;
                const double a0 = alpha + 1.0;
                b0 = (0.5 * (1.0 + cosW)) / a0;
                b1 = -(1.0 + cosW) / a0;
                b2 = b0;
                a1 = (-2.0 * cosW) / a0;
                a2 = (1.0 - alpha) / a0;
            }

            const float bal = std::clamp (balance, -1.0f, 1.0f);
            const float leftGain = bal > 0.0f ? 1.0f - bal : 1.0f;
            const float rightGain = bal < 0.0f ? 1.0f + bal : 1.0f;

            float* L = buffer.getWritePointer (0);
            float* R = buffer.getWritePointer (1);

            for (int i = 0; i < n; ++i)
            {
                const float mid = (L[i] + R[i]) * 0.5f;
                float side = ((L[i] - R[i]) * 0.5f) * sideGain;

                if (filter)
                {
                    const double x = side;
                    const double y = b0 * x + z1;
                    z1 = (b1 * x - a1 * y) + z2;
                    z2 = b2 * x - a2 * y;
                    side = (float) y;
                }

                L[i] = (mid + side) * leftGain;
                R[i] = (mid - side) * rightGain;
            }

            // A non-finite filter memory is forgotten at the end of the block.
            if (filter && (! std::isfinite (z1) || ! std::isfinite (z2)))
                z1 = z2 = 0.0;
        }

        if (buffer.getNumChannels() >= 2)
        {
            double sLL = 0.0, sRR = 0.0, sLR = 0.0;
            for (int i = 0; i < n; ++i)
            {
                const double l = buffer.getSample (0, i), r = buffer.getSample (1, i);
                sLL += l * l;
                sRR += r * r;
                sLR += l * r;
            }
            const double d = std::sqrt (sLL * sRR);
            m.correlation = d > 1e-9 ? (float) (sLR / d) : 0.0f;
        }

        m.outputPeak = magnitude (buffer);
        return m;
    }
};
