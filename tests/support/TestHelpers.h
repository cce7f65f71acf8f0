#pragma once

#include "plugin/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <random>
#include <vector>

namespace testing_helpers
{
inline std::unique_ptr<DodizuProcessor> makePreparedProcessor (double sampleRate = 48000.0, int blockSize = 512)
{
    auto processor = std::make_unique<DodizuProcessor>();
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

// Sets a parameter the way a host or the editor does, in its plain units.
inline void setParam (DodizuProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float rawParam (DodizuProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

inline juce::AudioBuffer<float> stereoBuffer (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, static_cast<int> (left.size()));
    for (size_t i = 0; i < left.size(); ++i)
    {
        buffer.setSample (0, static_cast<int> (i), left[i]);
        buffer.setSample (1, static_cast<int> (i), right[i]);
    }
    return buffer;
}

inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));
    return buffer;
}

inline void process (DodizuProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}
}
