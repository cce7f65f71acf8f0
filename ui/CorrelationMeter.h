#pragma once

#include "plugin/MeterValues.h"
#include "ui/MeterClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::ui
{
    // A horizontal bar growing from the centre: right in teal for positive correlation, left in
    // red for negative. It shows the latest value as it is, unsmoothed, taken on each tick of the
    // window's meter clock; only the part of the bar that moved is redrawn, and nothing while the
    // value holds. Without a clock it moves only when ticked by hand.
    class CorrelationMeter final : public juce::Component, public MeterClock::Client
    {
    public:
        explicit CorrelationMeter (const MeterValues& source, MeterClock* clock = nullptr);
        ~CorrelationMeter() override;

        void paint (juce::Graphics& g) override;
        void tick() override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        // The value shown, -1 to 1; a non-finite correlation shows as 0.
        float getReading() const noexcept { return reading; }
        bool isDriven() const { return clock != nullptr && clock->drives (*this); }

    private:
        const MeterValues& source;
        MeterClock* clock;

        float reading = 0.0f;

        // The value the picture on screen was last asked to show.
        float readingOnScreen = 0.0f;

        float readSource() const noexcept;
        juce::Rectangle<float> trackArea() const;
        void repaintWhatMoved();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorrelationMeter)
    };
}
