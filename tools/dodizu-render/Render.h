#pragma once

#include "Options.h"
#include "PluginHost.h"

#include <vector>

namespace render
{
    struct Report
    {
        // The side signal's energy in one band below the mono-maker corner, before and after.
        struct SideBand
        {
            double lowHz = 0.0, highHz = 0.0;
            double beforeDb = 0.0, afterDb = 0.0;
        };

        juce::String input, output, plugin;
        double sampleRate = 0.0;
        int channels = 0;
        juce::int64 frames = 0;
        juce::String preset, width, monoBelow, balance, bypass;      // as the plug-in shows them
        double widthPercent = 0.0, monoBelowHz = 0.0, balanceValue = 0.0;
        bool monoMakerOn = false, bypassOn = false;
        double cornerHz = 0.0;
        double inputPeakDb = 0.0, outputPeakDb = 0.0;
        juce::int64 inputNonFinite = 0, outputNonFinite = 0;        // NaN and infinite samples
        double correlation = 0.0;                 // NaN: mono, silent, or shorter than two frames
        double sideBeforeDb = 0.0, sideAfterDb = 0.0; // NaN for a mono file
        std::vector<SideBand> sideOctaves;        // empty for a mono file
        juce::int64 clippedSamples = 0;           // integer output beyond full scale, clipped to it
        double clippedOverDb = 0.0;               // how far over full scale the loudest went; NaN for none
    };

    // Renders the input file (or the demo) through the plug-in into the output file, which only
    // appears, complete, when everything succeeded.
    Outcome renderFile (const Options& options, Report& report);

    juce::String formatText (const Report& report);
    juce::String formatJson (const Report& report);
}
