#pragma once

#include "Options.h"
#include "PluginHost.h"

namespace render
{
    struct Report
    {
        juce::String input, output;
        double sampleRate = 0.0;
        int channels = 0;
        juce::int64 frames = 0;
        juce::String preset, width, monoBelow, balance, bypass;
        double cornerHz = 0.0;
        double inputPeakDb = 0.0, outputPeakDb = 0.0;
        double correlation = 0.0;                 // NaN for a mono file
        double sideBeforeDb = 0.0, sideAfterDb = 0.0; // NaN for a mono file
        juce::int64 clippedSamples = 0;           // integer output beyond full scale, clipped to it
        double clippedOverDb = 0.0;               // how far over full scale the loudest went; NaN for none
    };

    // Renders the input file (or the demo) through the plug-in into the output file, which only
    // appears, complete, when everything succeeded.
    Outcome renderFile (const Options& options, Report& report);

    juce::String formatText (const Report& report);
    juce::String formatJson (const Report& report);
}
