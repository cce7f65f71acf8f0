#include "plugin/PluginEditor.h"

#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Presets.h"
#include "ui/HostParameterMenu.h"
#include "ui/Theme.h"

#include <cmath>

DodizuEditor::DodizuEditor (DodizuProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      inputMeter (p.meters, velk::ui::MeterComponent::Kind::input, "L", &meterClock),
      outputMeter (p.meters, velk::ui::MeterComponent::Kind::output, "R", &meterClock),
      correlationMeter (p.meters, &meterClock)
{
    setLookAndFeel (&laf);

    widthKnob = std::make_unique<velk::ui::LabeledKnob> (processorRef.apvts, Params::width, "WIDTH");
    monoKnob = std::make_unique<velk::ui::LabeledKnob> (processorRef.apvts, Params::monoBelow, "MONO <");
    balanceKnob = std::make_unique<velk::ui::LabeledKnob> (processorRef.apvts, Params::balance, "BALANCE");

    widthKnob->setComponentID (Params::width);
    monoKnob->setComponentID (Params::monoBelow);
    balanceKnob->setComponentID (Params::balance);
    presetBox.setComponentID ("presets");
    bypassButton.setComponentID (Params::bypass);
    inputMeter.setComponentID ("inputMeter");
    outputMeter.setComponentID ("outputMeter");
    correlationMeter.setComponentID ("correlation");

    addAndMakeVisible (*widthKnob);
    addAndMakeVisible (*monoKnob);
    addAndMakeVisible (*balanceKnob);
    addAndMakeVisible (presetBox);

    presetBox.clear (juce::dontSendNotification);
    int itemId = 1;
    for (const auto& preset : Presets::getFactoryPresets())
        presetBox.addItem (preset.name, itemId++);
    presetBox.setSelectedId (processorRef.getCurrentProgram() + 1, juce::dontSendNotification);

    presetBox.onChange = [this]
    {
        if (const auto selectedId = presetBox.getSelectedId(); selectedId >= 1)
            processorRef.setCurrentProgram (selectedId - 1);
    };

    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.apvts, Params::bypass, bypassButton);

    if (auto* bypass = processorRef.apvts.getParameter (Params::bypass))
    {
        bypassButton.setTitle (bypass->getName (64));
        bypassButton.onContextMenu = [this, bypass] (const juce::MouseEvent& e)
        { velk::ui::showHostParameterMenu (bypassButton, *bypass, e); };
    }

    // What screen readers call the window and the controls that have no parameter to name them.
    setTitle (processorRef.getName());
    presetBox.setTitle ("Preset");
    inputMeter.setTitle ("Input Level");
    outputMeter.setTitle ("Output Level");
    correlationMeter.setTitle ("Correlation");

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (correlationMeter);

    // JUCE copies some colours into a widget's parts when they are made (the knobs' value boxes
    // were made before the knobs joined this window) and does not redo it when a component is
    // added; telling the tree once that its look-and-feel is ours brings them in line.
    sendLookAndFeelChange();

    setSize (620, 400);
}

DodizuEditor::~DodizuEditor()
{
    setLookAndFeel (nullptr);
}

void DodizuEditor::setScaleFactor (float newScale)
{
    // Hosts pass what they have: 0 for a scale they do not know, and now and then worse. At 0 or
    // below the editor would be empty or drawn mirrored, and far above 4 its window outgrows any
    // screen and then what X and JUCE's sizes can hold (a scale of 1e9 took the host down).
    if (std::isnan (newScale))
        return;

    juce::AudioProcessorEditor::setScaleFactor (juce::jlimit (minScale, maxScale, newScale));
}

void DodizuEditor::paint (juce::Graphics& g)
{
    const auto& theme = velk::ui::mutableTheme();
    const auto width = static_cast<float> (getWidth());

    g.fillAll (theme.background);

    // A soft teal glow, brightest 150 px below the top edge and gone at a radius of 170 px.
    const juce::Point<float> glowCentre (width * 0.5f, 150.0f);
    const auto glowRadius = 170.0f;
    g.setGradientFill (juce::ColourGradient (theme.teal.withAlpha (static_cast<juce::uint8> (0x1f)), glowCentre,
                                             theme.background.withAlpha (static_cast<juce::uint8> (0)),
                                             glowCentre.translated (0.0f, glowRadius), true));

    // Beyond its radius the gradient is fully transparent, so only the square around the circle
    // (with a pixel to spare for rounding) can change a pixel. Filling just that square keeps the
    // picture and spares the meters' frequent repaints, which lie outside it, a per-pixel gradient.
    const auto glowSquare = juce::Rectangle<float> (2.0f * glowRadius, 2.0f * glowRadius).withCentre (glowCentre).expanded (2.0f);
    g.fillRect (getLocalBounds().getIntersection (glowSquare.getSmallestIntegerContainer()));

    g.setColour (theme.accent);
    g.setFont (velk::ui::monoFont (theme.fontXS + 1.0f));
    g.drawText ("VELK", juce::Rectangle<float> (20.0f, 16.0f, 60.0f, 14.0f), juce::Justification::left, true);

    g.setColour (theme.text);
    g.setFont (velk::ui::sansFont (theme.fontXL, true));
    g.drawText ("DODIZU", juce::Rectangle<float> (20.0f, 28.0f, 360.0f, 30.0f), juce::Justification::left, true);

    g.setColour (theme.textDim);
    g.setFont (velk::ui::sansFont (theme.fontXS + 1.0f, false));
    g.drawText ("Stereo width - mono-maker", juce::Rectangle<float> (20.0f, 58.0f, 360.0f, 16.0f), juce::Justification::left, true);
}

void DodizuEditor::resized()
{
    auto area = getLocalBounds().reduced (18);

    auto header = area.removeFromTop (56);
    area.removeFromTop (6);

    // The left of the header stays free for the brand, title and subtitle painted there.
    header.removeFromLeft (200);
    bypassButton.setBounds (header.removeFromRight (92).reduced (4, 12));
    presetBox.setBounds (header.removeFromRight (150).reduced (4, 14));

    auto meterArea = area.removeFromRight (70).reduced (4, 7);
    inputMeter.setBounds (meterArea.removeFromLeft (meterArea.getWidth() / 2).reduced (3, 0));
    outputMeter.setBounds (meterArea.reduced (3, 0));
    area.removeFromRight (8);

    correlationMeter.setBounds (area.removeFromBottom (50));
    area.removeFromBottom (10);

    const auto knobWidth = area.getWidth() / 3;
    widthKnob->setBounds (area.removeFromLeft (knobWidth).reduced (8));
    monoKnob->setBounds (area.removeFromLeft (knobWidth).reduced (8));
    balanceKnob->setBounds (area.removeFromLeft (knobWidth).reduced (8));
}

int DodizuEditor::getControlParameterIndex (juce::Component& control)
{
    const std::pair<juce::Component*, const char*> controls[] = {
        { widthKnob.get(), Params::width },
        { monoKnob.get(), Params::monoBelow },
        { balanceKnob.get(), Params::balance },
        { &bypassButton, Params::bypass },
    };

    for (const auto& [component, parameterID] : controls)
        if (component == &control || component->isParentOf (&control))
            if (auto* parameter = processorRef.apvts.getParameter (parameterID))
                return parameter->getParameterIndex();

    return -1;
}
