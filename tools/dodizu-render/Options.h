#pragma once

#include "plugin/ParamRanges.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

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

    // The block sizes handed to the plug-in.
    inline constexpr int minimumBlockSize = 1;
    inline constexpr int maximumBlockSize = 65536;
    inline constexpr int defaultBlockSize = 512;

    // Without files the demo plays through this program, which shows what the mono-maker is for.
    inline constexpr const char* demoPreset = Presets::monoBass;

    struct Options
    {
        juce::File input, output;
        bool demo = false;          // no input given: render the built-in demo
        juce::String preset;        // program name, empty for none
        std::optional<float> width, monoBelow, balance;
        bool bypass = false;
        int blockSize = defaultBlockSize;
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

    // One command-line option: how it is spelled, what --help says about it, and what it does.
    // The same table drives the parser and the help text, so neither can miss an option.
    struct OptionInfo
    {
        juce::StringArray spellings;    // as typed, e.g. "-h" and "--help"
        juce::String valueName;         // what the following argument is, empty for a switch
        juce::String description;

        // Applies the option (and its value, for one that takes one); returns an error, or an
        // empty string when the value was taken.
        std::function<juce::String (Options&, const juce::String& spelling, const juce::String& value)> apply;
    };

    const std::vector<OptionInfo>& optionTable();

    ParsedOptions parseArguments (const juce::StringArray& arguments);

    juce::String helpText();
}
