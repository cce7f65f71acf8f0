#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace StateRestore
{
    // Turns a tree read from a host's project into one the parameter state can install as it is,
    // or returns false when the tree is not ours and must be ignored.
    bool prepareLoadedState (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& parameters);
}
