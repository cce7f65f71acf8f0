#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
    // Whole-file measurements of one signal, fed block by block: peak, the correlation of the two
    // channels over the whole file, and the energy of the side signal below a corner frequency.
    class StereoAnalysis
    {
    public:
        StereoAnalysis (double sampleRate, double cornerHz);

        void add (const juce::AudioBuffer<float>& buffer, int numSamples);

        double peakDb() const;                 // -inf for silence
        double correlation() const;            // 0 when either channel is silent
        double sideBelowCornerDb() const;      // mean square of the low-passed side, dB re full scale

    private:
        struct Biquad
        {
            double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
            double process (double x) noexcept;
        };

        static Biquad lowPass (double sampleRate, double cornerHz, double q);

        float peak = 0.0f;
        double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
        double sideEnergy = 0.0;
        juce::int64 frames = 0;
        Biquad stage1, stage2; // fourth-order Linkwitz-Riley low-pass: a steep, well-behaved band edge
    };
}
