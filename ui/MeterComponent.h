#pragma once

#include "plugin/MeterValues.h"
#include "ui/MeterClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velk::ui
{
    // A vertical peak meter from -60 dBFS (empty) to 0 dBFS (full): instant rise, smooth fall,
    // red near full scale. It polls the processor's meter values on each tick of the window's
    // meter clock and redraws only the part of the bar that moved, and nothing while the bar stays
    // where it is. Without a clock it moves only when ticked by hand.
    class MeterComponent final : public juce::Component, public MeterClock::Client
    {
    public:
        enum class Kind
        {
            input = 0,
            output = 1
        };

        MeterComponent (const MeterValues& source, Kind kind, juce::String label, MeterClock* clock = nullptr);
        ~MeterComponent() override;

        void paint (juce::Graphics& g) override;
        void tick() override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        float getLevel() const noexcept { return level; }
        bool isDriven() const { return clock != nullptr && clock->drives (*this); }

        // The reading screen readers get, in dBFS: -60 for an empty bar, 0 for a full one.
        double getReadingDecibels() const noexcept { return level * 60.0 - 60.0; }

    private:
        const MeterValues& source;
        MeterClock* clock;
        Kind kind;
        juce::String label;
        float level = 0.0f;

        // The level the picture on screen was last asked to show.
        float levelOnScreen = 0.0f;

        juce::Rectangle<float> trackArea() const;
        bool isRed (float l) const noexcept { return l > 0.92f; }
        void repaintWhatMoved();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
    };
}
