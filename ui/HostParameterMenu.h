#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velk::ui
{
    // Opens the host's own menu for a parameter (automation, MIDI learn and the like) where the
    // click happened on a control inside a plug-in editor. Returns false, doing nothing, where
    // the host offers no such menu or the control is not in an editor.
    bool showHostParameterMenu (juce::Component& control, const juce::AudioProcessorParameter& parameter,
                                const juce::MouseEvent& click);
}
