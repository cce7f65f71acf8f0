/*
 * Turns the command line into an Options value and builds the --help text, both from one table of
 * OptionInfo entries that is made once, on first use. parseArguments looks each argument up by
 * spelling in the table. It hands an option that takes a value the next argument, then lets the
 * entry's apply function store the result or return an error; the first error stops parsing. The
 * arguments left over are files: none selects the demo, and two are IN and OUT. helpText measures
 * every entry's label to pick one description column, then wraps each description to a fixed
 * width.
 */
#include "Options.h"

#include <cmath>

namespace render
{
namespace
{
// Inclusive bounds that an option's value must lie in, with the unit text that numberFor's error
// message puts right after the upper bound.
struct Range
{
    double low, high;
    juce::String unit;
};

// Parses a number for an option and checks it against the plug-in's range, so that a typo is
// reported instead of being clamped silently.
std::optional<float> numberFor (const juce::String& option, const juce::String& text, const Range& range, juce::String& error)
{
    // Only signs, digits, points and exponent letters get through, so that an empty value or text
    // such as "12abc" is reported as not a number.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-.0123456789eE"))
    {
        error = option + " needs a number, got \"" + text + "\"";
        return std::nullopt;
    }

    const auto value = trimmed.getDoubleValue();
    // isfinite rejects a value that did not read as a finite number, and both ends of the range
    // are accepted.
    if (! std::isfinite (value) || value < range.low || value > range.high)
    {
        error = option + " must be from " + juce::String (range.low) + " to " + juce::String (range.high)
              + range.unit + ", got " + trimmed;
        return std::nullopt;
    }

    return static_cast<float> (value);
}

juce::String number (double value)
{
    return juce::String (value);
}

// Widens the parameter's float bounds, so that numberFor compares the typed value in double.
Range rangeOf (const Params::FloatInfo& parameter, const juce::String& unit)
{
    return { static_cast<double> (parameter.minimum), static_cast<double> (parameter.maximum), unit };
}

// "0 to 200": a parameter's range as the help text and the errors give it.
juce::String span (const Params::FloatInfo& parameter)
{
    return number (parameter.minimum) + " to " + number (parameter.maximum);
}

// Quotes each factory preset name and joins them with commas for the --preset description; wordsOf
// then keeps each quoted name on one help line.
juce::String quotedPresetNames()
{
    juce::StringArray names;
    for (const auto* name : Presets::factoryNames)
        names.add (juce::String (name).quoted());
    return names.joinIntoString (", ");
}

// Makes a table entry for a flag without a value: its apply sets the given bool member of Options
// to true and returns no error, so giving the flag twice does no harm.
OptionInfo switchOption (const char* spelling, const juce::String& description, bool Options::*member)
{
    return { { spelling }, {}, description, [member] (Options& o, const juce::String&, const juce::String&)
             {
                 o.*member = true;
                 return juce::String();
             } };
}

// Makes a table entry for a number option: the value is checked against the range and stored
// through the member pointer. On a bad value the member becomes nullopt, and the message goes back
// to the parser.
OptionInfo parameterOption (const char* spelling,
                            const char* valueName,
                            const juce::String& description,
                            const Range& range,
                            std::optional<float> Options::*member)
{
    return { { spelling }, valueName, description, [range, member] (Options& o, const juce::String& typed, const juce::String& value)
             {
                 juce::String error;
                 o.*member = numberFor (typed, value, range, error);
                 return error;
             } };
}

// The apply function for --block. The value first passes the usual range check, then the int it
// truncates to must equal it. For example, "256" is taken, while "256.5" stores 256 but returns an
// error, which ends parsing.
juce::String setBlockSize (Options& o, const juce::String& typed, const juce::String& value)
{
    juce::String error;
    const Range range { static_cast<double> (minimumBlockSize), static_cast<double> (maximumBlockSize), " frames" };

    if (const auto frames = numberFor (typed, value, range, error))
    {
        o.blockSize = static_cast<int> (*frames);
        if (static_cast<float> (o.blockSize) != *frames)
            error = typed + " must be a whole number of frames, got " + value;
    }

    return error;
}

// Compares the argument exactly with every spelling in the table, so "--width=50" matches nothing
// and parseArguments reports it as unknown.
const OptionInfo* findOption (const juce::String& argument)
{
    for (const auto& option : optionTable())
        if (option.spellings.contains (argument))
            return &option;
    return nullptr;
}

// Splits at spaces but keeps a quoted name such as "Wide Master" in one piece, so that no line
// break falls inside it.
juce::StringArray wordsOf (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " ", "\"");
    // Dropping empty tokens means a doubled space can never produce a word of length zero.
    words.removeEmptyStrings();
    return words;
}

// "  --width PERCENT": how an option's entry in the help text starts.
juce::String helpLabel (const OptionInfo& option)
{
    auto label = "  " + option.spellings.joinIntoString (", ");
    if (option.valueName.isNotEmpty())
        label << " " << option.valueName;
    return label;
}

// One option's entry: its label, then its description from the given column, wrapped.
juce::String helpEntry (const OptionInfo& option, int column)
{
    constexpr int lineWidth = 92;

    // paddedRight only ever adds spaces; helpText sets column four past the longest label, so a
    // description never starts inside its label.
    auto text = helpLabel (option).paddedRight (' ', column);

    auto length = column;
    auto lineIsEmpty = true;

    for (const auto& word : wordsOf (option.description))
    {
        // A word that would run past lineWidth starts a new line, indented to column. On a line
        // still empty the word is written whole, so a word longer than the room is never pushed
        // onto a blank line. Example: at length 88, a 5-letter word needs 88 + 1 + 5 = 94 > 92, so
        // it wraps.
        if (! lineIsEmpty && length + 1 + word.length() > lineWidth)
        {
            text << "\n" << juce::String::repeatedString (" ", column);
            length = column;
            lineIsEmpty = true;
        }

        if (! lineIsEmpty)
        {
            text << " ";
            ++length;
        }

        text << word;
        length += word.length();
        lineIsEmpty = false;
    }

    return text + "\n";
}

// The order here is the order of the help listing. Ranges and help text both come from the
// plug-in's parameter info, so the bounds the user reads are the bounds that are enforced.
std::vector<OptionInfo> makeOptionTable()
{
    const auto& width = Params::widthInfo;
    const auto& corner = Params::monoBelowInfo;
    const auto& balance = Params::balanceInfo;
    // The mono-maker's off threshold appears in both the --mono-below help and its error text.
    const auto offAtOrBelow = number (Params::monoMakerOffAtOrBelow);

    return {
        { { "--preset" }, "NAME", "start from a factory preset: " + quotedPresetNames() + "; the options below override its values",
          [] (Options& o, const juce::String&, const juce::String& value)
          {
              o.preset = value;
              return juce::String();
          } },
        parameterOption ("--width", "PERCENT", "stereo width, " + span (width) + " (100 leaves the image unchanged)",
                         rangeOf (width, " %"), &Options::width),
        parameterOption ("--mono-below", "HZ", "mono-maker corner, " + span (corner) + " Hz; " + offAtOrBelow + " and below switch it off",
                         rangeOf (corner, " Hz (" + offAtOrBelow + " and below: off)"), &Options::monoBelow),
        parameterOption ("--balance", "B", "balance, " + number (balance.minimum) + " (left) to " + number (balance.maximum) + " (right), 0 is centre",
                         rangeOf (balance, " (" + number (balance.minimum) + " left, 0 centre, " + number (balance.maximum) + " right)"), &Options::balance),
        switchOption ("--bypass", "switch the effect off (the audio is copied, still measured)", &Options::bypass),
        { { "--block" }, "FRAMES", "block size handed to the plug-in, " + number (minimumBlockSize) + " to " + number (maximumBlockSize)
                                      + " (default " + number (defaultBlockSize) + ")",
          setBlockSize },
        { { "--plugin" }, "PATH", "the VELK DODIZU.vst3 bundle to use (default: the build tree, then ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3)",
          [] (Options& o, const juce::String&, const juce::String& value)
          {
              // A relative PATH is resolved against the working directory at parse time.
              o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value);
              return juce::String();
          } },
        switchOption ("--float", "write 32-bit float samples whatever the input holds (WAV only)", &Options::asFloat),
        switchOption ("--overwrite", "replace OUT if it exists", &Options::overwrite),
        switchOption ("--json", "print the report as JSON", &Options::json),
        { { "-h", "--help" }, {}, "show this text", [] (Options& o, const juce::String&, const juce::String&)
          {
              o.help = true;
              return juce::String();
          } },
    };
}
}

// Built on the first call and kept for the rest of the program, so the pointers that findOption
// returns into it stay valid.
const std::vector<OptionInfo>& optionTable()
{
    static const auto table = makeOptionTable();
    return table;
}

// Stops at the first error and returns it along with whatever Options had been filled in so far;
// callers must check error before using options.
ParsedOptions parseArguments (const juce::StringArray& arguments)
{
    ParsedOptions parsed;
    auto& o = parsed.options;
    auto& error = parsed.error;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size() && error.isEmpty(); ++i)
    {
        const auto& arg = arguments[i];
        const auto* option = findOption (arg);

        if (option == nullptr)
        {
            // A lone "-" is taken as a file name, not as an unknown option.
            if (arg.startsWith ("-") && arg != "-")
                error = "unknown option " + arg + " (see --help)";
            else
                positional.add (arg);
            continue;
        }

        juce::String value;
        if (option->valueName.isNotEmpty())
        {
            // Whatever follows is the value, even when it looks like an option: "--balance -1".
            if (i + 1 >= arguments.size())
            {
                error = arg + " needs a value";
                break;
            }
            // The pre-increment consumes the value, so the loop does not treat it as an argument
            // of its own.
            value = arguments[++i];
        }

        error = option->apply (o, arg, value);
    }

    // With no files the demo runs, through demoPreset only if --preset named none. Exactly two
    // files are IN then OUT, both resolved against the working directory; one file, or three or
    // more, is an error.
    if (error.isEmpty())
    {
        if (positional.isEmpty())
        {
            o.demo = true;
            if (o.preset.isEmpty())
                o.preset = demoPreset;
        }
        else if (positional.size() == 2)
        {
            o.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
            o.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
        }
        else
            error = positional.size() == 1 ? "an output file is needed after " + positional[0]
                                           : "too many files: give IN and OUT only";
    }

    return parsed;
}

juce::String helpText()
{
    juce::String text;
    text << "usage: dodizu-render IN OUT [options]\n"
            "       dodizu-render [options]           (no files: renders the built-in demo mix,\n"
            "                                          through " << juce::String (demoPreset).quoted() << " unless --preset says otherwise)\n";

    text << R"(
Processes an audio file through the VELK DODIZU plug-in (the built VST3 bundle, loaded the
way a JUCE-based host loads it) and prints a mono-compatibility report.

IN and OUT are WAV, AIFF or FLAC files (the format of OUT follows its extension). OUT keeps
the input's sample rate, channel count and sample format (16/24-bit integer or 32-bit float).
Mono files pass through unchanged but measured; files with more than two channels are refused.
OUT is written to a temporary file beside it and renamed into place only when complete.

options:
)";

    // The descriptions start in one column, four spaces after the longest entry.
    int column = 0;
    // "  --width PERCENT" and "  --mono-below HZ" are the longest labels at 17 characters, so
    // descriptions start at column 21.
    for (const auto& option : optionTable())
        column = juce::jmax (column, helpLabel (option).length() + 4);

    for (const auto& option : optionTable())
        text << helpEntry (option, column);

    text << R"(
report: input and output peak (dBFS), the output's correlation over the whole file (+1 mono,
0 unrelated, -1 out of phase), and the energy of the side signal below the mono-maker corner
(below 120 Hz when the mono-maker is off) before and after, in dB relative to full scale.

exit codes: 0 done, 2 bad arguments or preset, 3 input missing/unreadable/unsupported,
            4 output exists or cannot be written, 5 plug-in not found or not loadable,
            6 processing failed
)";

    return text;
}
}
