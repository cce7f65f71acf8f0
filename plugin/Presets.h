#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Presets
{
    struct Preset
    {
        juce::String name;
        std::vector<std::pair<juce::String, float>> values; // (parameter ID, plain value), applied in order
    };

    // The factory programs, in program order. Built once, never changed.
    const std::vector<Preset>& getFactoryPresets();
}
