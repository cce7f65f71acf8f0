#pragma once

#include "plugin/ParamRanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Params
{
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::String widthToText (float value, int maximumLength);
    juce::String monoBelowToText (float value, int maximumLength);
    juce::String balanceToText (float value, int maximumLength);
}
