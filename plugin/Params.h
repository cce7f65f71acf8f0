#pragma once

#include "plugin/ParamRanges.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace Params
{
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::String widthToText (float value, int maximumLength);
    juce::String monoBelowToText (float value, int maximumLength);
    juce::String balanceToText (float value, int maximumLength);

    // Typed text back to a value: every value text above, and a plain number. Empty when the text
    // names no value; the parameters then keep the value they have.
    std::optional<float> widthFromText (const juce::String& text);
    std::optional<float> monoBelowFromText (const juce::String& text);
    std::optional<float> balanceFromText (const juce::String& text);
    std::optional<bool> bypassFromText (const juce::String& text);
}
