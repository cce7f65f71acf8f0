#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DodizuProcessor;

// Interim editor: a fixed 620 x 400 panel showing the parameters with JUCE's generic controls.
class DodizuEditor : public juce::AudioProcessorEditor
{
public:
    explicit DodizuEditor (DodizuProcessor& p);
    ~DodizuEditor() override = default;

    void resized() override;

private:
    juce::GenericAudioProcessorEditor generic;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DodizuEditor)
};
