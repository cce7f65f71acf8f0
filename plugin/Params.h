#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Params
{
    // The IDs are stored in hosts' projects and automation; they never change.
    inline constexpr const char* width = "width";
    inline constexpr const char* monoBelow = "monoBelow";
    inline constexpr const char* balance = "balance";
    inline constexpr const char* bypass = "bypass";

    // At this corner and below the mono-maker is off.
    inline constexpr float monoMakerOffAtOrBelow = 21.0f;

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::String widthToText (float value, int maximumLength);
    juce::String monoBelowToText (float value, int maximumLength);
    juce::String balanceToText (float value, int maximumLength);
}
