#pragma once

#include "plugin/MeterValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::ui
{
    // A horizontal bar growing from the centre: right in teal for positive correlation, left in
    // red for negative. It shows the latest value as it is, unsmoothed.
    class CorrelationMeter : public juce::Component, public juce::Timer
    {
    public:
        explicit CorrelationMeter (const MeterValues& source);
        ~CorrelationMeter() override;

        void paint (juce::Graphics& g) override;
        void timerCallback() override;

    private:
        const MeterValues& source;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationMeter)
    };
}
