#pragma once

#include "plugin/MeterValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::ui
{
    // A vertical peak meter from -60 dBFS (empty) to 0 dBFS (full): instant rise, smooth fall,
    // red near full scale. It polls the processor's meter values on its own timer.
    class MeterComponent : public juce::Component, public juce::Timer
    {
    public:
        enum class Kind
        {
            input = 0,
            output = 1
        };

        MeterComponent (const MeterValues& source, Kind kind, juce::String label);
        ~MeterComponent() override;

        void paint (juce::Graphics& g) override;
        void timerCallback() override;

        float getLevel() const noexcept { return level; }

    private:
        const MeterValues& source;
        Kind kind;
        juce::String label;
        float level = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
    };
}
