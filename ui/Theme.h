#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velk::ui
{
    // The one record of colours, metrics and font heights the UI paints with. Readers fetch it
    // at the point of use, so nothing holds a stale copy.
    struct Theme
    {
        juce::Colour background;
        juce::Colour surface;
        juce::Colour knobFace;
        juce::Colour track;
        juce::Colour outline;
        juce::Colour accent;
        juce::Colour accentLight;
        juce::Colour accentDark;
        juce::Colour ember;
        juce::Colour teal;
        juce::Colour tealLight;
        juce::Colour text;
        juce::Colour textMuted;
        juce::Colour textDim;
        juce::Colour red;
        juce::Colour green;

        float metricL;
        float arcThicknessRatio; // knob arc thickness as a fraction of the knob radius
        float metricS;
        float fontXL;
        float fontL;
        float fontM;
        float fontS;
        float fontXS;
    };

    Theme obsidianTheme();

    // The process-wide instance, made from the obsidian palette on first use.
    Theme& mutableTheme();

    // Every monospaced font of the UI is bold; the flag is kept for symmetry with sansFont.
    juce::Font monoFont (float height, bool bold = true);
    juce::Font sansFont (float height, bool bold);
}
