#pragma once

#include "ui/CorrelationMeter.h"
#include "ui/LabeledKnob.h"
#include "ui/MeterComponent.h"
#include "ui/SwitchButton.h"
#include "ui/VelkLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class DodizuProcessor;

// The plug-in's window: a fixed 620 x 400 panel with the header, preset selector, bypass switch,
// three knobs, the input and output level meters and the correlation meter.
class DodizuEditor final : public juce::AudioProcessorEditor
{
public:
    explicit DodizuEditor (DodizuProcessor& p);
    ~DodizuEditor() override;

    // The host's scale for the editor (VST3 content scale, LV2 ui:scaleFactor), held between
    // minScale and maxScale; a NaN is no scale and leaves the editor as it is.
    void setScaleFactor (float newScale) override;

    static constexpr float minScale = 1.0f, maxScale = 4.0f;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Which parameter a control belongs to, for hosts that ask what is under the mouse.
    int getControlParameterIndex (juce::Component& control) override;

private:
    // Each child carries a component ID (the parameter ID for the knobs and the switch, then
    // "presets", "inputMeter", "outputMeter", "correlation"), so that tests and other outside
    // code find a child by name instead of reaching into the editor.

    // Declaration order is teardown order: the look-and-feel outlives every child drawn with
    // it, and each attachment goes before the control it binds.
    DodizuProcessor& processorRef;
    velk::ui::VelkLookAndFeel laf;
    std::unique_ptr<velk::ui::LabeledKnob> widthKnob;
    std::unique_ptr<velk::ui::LabeledKnob> monoKnob;
    std::unique_ptr<velk::ui::LabeledKnob> balanceKnob;
    juce::ComboBox presetBox;
    velk::ui::SwitchButton bypassButton { "BYPASS" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    velk::ui::MeterClock meterClock;
    velk::ui::MeterComponent inputMeter;
    velk::ui::MeterComponent outputMeter;
    velk::ui::CorrelationMeter correlationMeter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DodizuEditor)
};
