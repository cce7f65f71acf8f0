#include "plugin/PluginEditor.h"

#include "plugin/PluginProcessor.h"

DodizuEditor::DodizuEditor (DodizuProcessor& p)
    : juce::AudioProcessorEditor (p),
      generic (p)
{
    addAndMakeVisible (generic);
    setSize (620, 400);
}

void DodizuEditor::resized()
{
    generic.setBounds (getLocalBounds());
}
