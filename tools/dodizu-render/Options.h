#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace render
{
    // Exit codes, so that scripts can tell what went wrong.
    enum ExitCode
    {
        ok = 0,
        badArguments = 2,
        badInput = 3,
        badOutput = 4,
        pluginUnavailable = 5,
        renderFailed = 6
    };

    struct Options
    {
        juce::File input, output;
        bool demo = false;          // no input given: render the built-in demo
        juce::String preset;        // program name, empty for none
        std::optional<float> width, monoBelow, balance;
        bool bypass = false;
        int blockSize = 512;
        juce::File plugin;          // explicit bundle, or none
        bool json = false;
        bool overwrite = false;
        bool asFloat = false;
        bool help = false;
    };

    struct ParsedOptions
    {
        Options options;
        juce::String error;         // empty when the arguments were understood
    };

    ParsedOptions parseArguments (const juce::StringArray& arguments);

    juce::String helpText();
}
