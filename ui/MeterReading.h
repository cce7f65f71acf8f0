#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velk::ui
{
    // How a meter presents itself to screen readers: a read-only value within a range, with the
    // text a person would read off it. The reading is asked for when the reader wants it, so the
    // meters announce nothing on their own.
    class MeterReading final : public juce::AccessibilityHandler
    {
    public:
        MeterReading (juce::Component& meter, juce::Range<double> range,
                      std::function<double()> value, std::function<juce::String (double)> text);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterReading)
    };

    // The texts: a level in dBFS to one decimal ("-6.0 dBFS", "Below -60 dBFS" for an empty
    // meter), a correlation with its sign to two decimals ("+0.50", "-0.25", "0.00").
    juce::String levelReadingText (double decibels);
    juce::String correlationReadingText (double correlation);
}
