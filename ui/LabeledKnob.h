#pragma once

#include "ui/KnobSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velk::ui
{
    // A rotary knob with an editable value box below and a caption above, bound to one parameter.
    // A right-click opens the host's menu for that parameter; screen readers know the knob by
    // the parameter's name.
    class LabeledKnob final : public juce::Component
    {
    public:
        LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption);
        ~LabeledKnob() override = default;

        void lookAndFeelChanged() override;
        void resized() override;

        KnobSlider& getSlider() noexcept { return slider; }
        juce::Label& getCaptionLabel() noexcept { return captionLabel; }

    private:
        KnobSlider slider;
        juce::Label captionLabel;

        // Declared last so that it detaches before the slider goes.
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        void styleCaption();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
    };
}
