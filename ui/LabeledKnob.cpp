#include "ui/LabeledKnob.h"

#include "ui/HostParameterMenu.h"
#include "ui/Theme.h"

namespace velk::ui
{
LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 16);
    addAndMakeVisible (slider);

    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setJustificationType (juce::Justification::centred);
    // The knob itself carries the parameter's name for screen readers; the caption would only repeat it.
    captionLabel.setAccessible (false);
    styleCaption();
    addAndMakeVisible (captionLabel);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    if (auto* parameter = state.getParameter (parameterID))
    {
        slider.setTitle (parameter->getName (64));
        slider.onContextMenu = [this, parameter] (const juce::MouseEvent& e)
        { showHostParameterMenu (slider, *parameter, e); };
    }
}

// Whatever was set on the caption in between, a look-and-feel change brings back its own style.
void LabeledKnob::lookAndFeelChanged()
{
    styleCaption();
}

void LabeledKnob::styleCaption()
{
    captionLabel.setFont (monoFont (mutableTheme().fontM));
    captionLabel.setColour (juce::Label::textColourId, mutableTheme().textMuted);
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    captionLabel.setBounds (area.removeFromTop (juce::jmin (16, area.getHeight())));
    slider.setBounds (area);
}
}
