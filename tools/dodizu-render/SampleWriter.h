#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace render
{
    // JUCE's writer scales floats to integers by 2^31 - 1 while its readers divide by 2^31, so an
    // untouched 16- or 24-bit sample would come back one step low. Converting with the readers'
    // exact inverse makes a render at neutral settings a true null.
    class SampleWriter
    {
    public:
        SampleWriter (juce::AudioFormatWriter& w, int bitsIn, bool isFloatIn, int channels, int maxBlock);

        // Writes the first count frames of the buffer, which holds at most maxBlock frames.
        bool write (const juce::AudioBuffer<float>& buffer, int count);

    private:
        juce::AudioFormatWriter& writer;
        int bits;
        bool isFloat;
        std::vector<std::vector<int>> scratch;
    };
}
