#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>

namespace render
{
    // Whole-file measurements of one signal, fed block by block: peak, the correlation of the two
    // channels over the whole file, and the energy of the side signal below a corner frequency,
    // in all and octave by octave. Samples that are not finite are counted and measured as
    // silence, so that one NaN cannot hide every other figure.
    class StereoAnalysis
    {
    public:
        // The side below the corner is also measured in this many octaves under it.
        static constexpr int octavesBelowCorner = 3;

        StereoAnalysis (double sampleRate, double cornerHz);

        void add (const juce::AudioBuffer<float>& buffer, int numSamples);

        juce::int64 nonFiniteSamples() const { return nonFinite; }

        double peakDb() const;                          // of the finite samples; -inf for silence
        std::optional<double> correlation() const;      // none for fewer than two frames or a silent channel

        // Mean square of the side signal (L - R) / 2 after a band filter, in dB (0 dB: a mean
        // square of 1). The split at the corner and at the octave edges is an eighth-order
        // Butterworth filter: 48 dB per octave beyond each edge, -3 dB at it.
        double sideBelowCornerDb() const;
        double sideInOctaveDb (int octave) const;       // octave 0 spans [corner / 2, corner], 1 the next one down

        static double octaveLowHz (double cornerHz, int octave) { return cornerHz / std::exp2 (octave + 1); }
        static double octaveHighHz (double cornerHz, int octave) { return cornerHz / std::exp2 (octave); }

    private:
        struct Biquad
        {
            double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
            double process (double x) noexcept;
        };

        // Four biquads in a row: an eighth-order Butterworth low- or high-pass.
        struct Butterworth8
        {
            std::array<Biquad, 4> stages;
            double process (double x) noexcept;
        };

        static Butterworth8 butterworth8 (double sampleRate, double cornerHz, bool highPass);

        struct Band
        {
            Butterworth8 highPass, lowPass;
            double energy = 0.0;
        };

        double meanSquareDb (double energy) const;

        float peak = 0.0f;
        juce::int64 nonFinite = 0;
        double sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
        juce::int64 frames = 0;
        Butterworth8 belowCorner;
        double belowCornerEnergy = 0.0;
        std::array<Band, octavesBelowCorner> octaves;
    };
}
