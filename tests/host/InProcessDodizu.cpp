/*
 * Runs the plug-in's processor directly in this process: it is created and prepared at
 * construction, then driven by parameter changes, program selection, in-place stereo processing
 * and state reads.
 */
#include "InProcessDodizu.h"

#include "plugin/PluginProcessor.h"

InProcessDodizu::InProcessDodizu (double sampleRate, int maxBlockSize)
    : processor (std::make_unique<DodizuProcessor>())
{
    processor->prepareToPlay (sampleRate, maxBlockSize);
}

InProcessDodizu::~InProcessDodizu() = default;

void InProcessDodizu::setNormalised (const char* parameterID, float value)
{
    processor->apvts.getParameter (parameterID)->setValueNotifyingHost (value);
}

void InProcessDodizu::setCurrentProgram (int index)
{
    processor->setCurrentProgram (index);
}

void InProcessDodizu::process (std::vector<float>& left, std::vector<float>& right)
{
    float* channels[] = { left.data(), right.data() };
    // The buffer wraps the vectors' own storage, so processBlock's output lands back in left and
    // right; right must hold at least as many samples as left.
    juce::AudioBuffer<float> buffer (channels, 2, static_cast<int> (left.size()));
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
}

std::vector<char> InProcessDodizu::state()
{
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    return { static_cast<const char*> (block.getData()), static_cast<const char*> (block.getData()) + block.getSize() };
}
