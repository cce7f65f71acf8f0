#include "ui/MeterReading.h"

namespace velk::ui
{
namespace
{
    class ReadOnlyValue final : public juce::AccessibilityValueInterface
    {
    public:
        ReadOnlyValue (juce::Range<double> r, std::function<double()> v, std::function<juce::String (double)> t)
            : range (r), value (std::move (v)), text (std::move (t))
        {
        }

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return value(); }
        juce::String getCurrentValueAsString() const override { return text (value()); }
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}
        AccessibleValueRange getRange() const override { return { { range.getStart(), range.getEnd() }, 0.0 }; }

    private:
        juce::Range<double> range;
        std::function<double()> value;
        std::function<juce::String (double)> text;
    };
}

MeterReading::MeterReading (juce::Component& meter, juce::Range<double> range,
                            std::function<double()> value, std::function<juce::String (double)> text)
    : juce::AccessibilityHandler (meter, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
                                  Interfaces { std::make_unique<ReadOnlyValue> (range, std::move (value), std::move (text)) })
{
}

juce::String levelReadingText (double decibels)
{
    if (decibels <= -60.0)
        return "Below -60 dBFS";

    return juce::String (decibels, 1) + " dBFS";
}

juce::String correlationReadingText (double correlation)
{
    const auto text = juce::String (std::abs (correlation), 2);

    if (text == "0.00")
        return text;

    return (correlation < 0.0 ? "-" : "+") + text;
}
}
