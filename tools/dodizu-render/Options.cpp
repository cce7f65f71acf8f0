#include "Options.h"

namespace render
{
namespace
{
struct Range
{
    double low, high;
    const char* unit;
};

// Parses a number for an option and checks it against the plug-in's range, so that a typo is
// reported instead of being clamped silently.
std::optional<float> numberFor (const juce::String& option, const juce::String& text, Range range, juce::String& error)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("+-.0123456789eE"))
    {
        error = option + " needs a number, got \"" + text + "\"";
        return std::nullopt;
    }

    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value) || value < range.low || value > range.high)
    {
        error = option + " must be from " + juce::String (range.low) + " to " + juce::String (range.high)
              + range.unit + ", got " + trimmed;
        return std::nullopt;
    }

    return static_cast<float> (value);
}
}

ParsedOptions parseArguments (const juce::StringArray& arguments)
{
    ParsedOptions parsed;
    auto& o = parsed.options;
    auto& error = parsed.error;
    juce::StringArray positional;

    for (int i = 0; i < arguments.size() && error.isEmpty(); ++i)
    {
        const auto& arg = arguments[i];

        const auto value = [&]() -> juce::String
        {
            if (i + 1 >= arguments.size())
            {
                error = arg + " needs a value";
                return {};
            }
            return arguments[++i];
        };

        if (arg == "--help" || arg == "-h")
            o.help = true;
        else if (arg == "--preset")
            o.preset = value();
        else if (arg == "--width")
        {
            const auto text = value();
            if (error.isEmpty())
                o.width = numberFor (arg, text, { 0, 200, " %" }, error);
        }
        else if (arg == "--mono-below")
        {
            const auto text = value();
            if (error.isEmpty())
                o.monoBelow = numberFor (arg, text, { 20, 500, " Hz (21 and below: off)" }, error);
        }
        else if (arg == "--balance")
        {
            const auto text = value();
            if (error.isEmpty())
                o.balance = numberFor (arg, text, { -1, 1, " (-1 left, 0 centre, 1 right)" }, error);
        }
        else if (arg == "--block")
        {
            const auto text = value();
            if (error.isEmpty())
                if (const auto frames = numberFor (arg, text, { 1, 65536, " frames" }, error))
                {
                    o.blockSize = static_cast<int> (*frames);
                    if (static_cast<float> (o.blockSize) != *frames)
                        error = "--block must be a whole number of frames, got " + text;
                }
        }
        else if (arg == "--plugin")
            o.plugin = juce::File::getCurrentWorkingDirectory().getChildFile (value());
        else if (arg == "--bypass")
            o.bypass = true;
        else if (arg == "--json")
            o.json = true;
        else if (arg == "--overwrite")
            o.overwrite = true;
        else if (arg == "--float")
            o.asFloat = true;
        else if (arg.startsWith ("-") && arg != "-")
            error = "unknown option " + arg + " (see --help)";
        else
            positional.add (arg);
    }

    if (error.isEmpty())
    {
        if (positional.isEmpty())
        {
            // The demo shows what the mono-maker is for, unless the user chose otherwise.
            o.demo = true;
            if (o.preset.isEmpty())
                o.preset = "Mono Bass";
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
    return R"(usage: dodizu-render IN OUT [options]
       dodizu-render [options]           (no files: renders the built-in demo mix,
                                          through "Mono Bass" unless --preset says otherwise)

Processes an audio file through the VELK DODIZU plug-in (the built VST3 bundle, loaded the
way a JUCE-based host loads it) and prints a mono-compatibility report.

IN and OUT are WAV, AIFF or FLAC files (the format of OUT follows its extension). OUT keeps
the input's sample rate, channel count and sample format (16/24-bit integer or 32-bit float).
Mono files pass through unchanged but measured; files with more than two channels are refused.
OUT is written to a temporary file beside it and renamed into place only when complete.

options:
  --preset NAME      start from a factory preset: "Natural", "Wide Master", "Mono Bass",
                     "Focus Center", "Super Wide"; the options below override its values
  --width PERCENT    stereo width, 0 to 200 (100 leaves the image unchanged)
  --mono-below HZ    mono-maker corner, 20 to 500 Hz; 21 and below switch it off
  --balance B        balance, -1 (left) to 1 (right), 0 is centre
  --bypass           switch the effect off (the audio is copied, still measured)
  --block FRAMES     block size handed to the plug-in, 1 to 65536 (default 512)
  --plugin PATH      the VELK DODIZU.vst3 bundle to use (default: the build tree, then
                     ~/.vst3, /usr/local/lib/vst3, /usr/lib/vst3)
  --float            write 32-bit float samples whatever the input holds (WAV only)
  --overwrite        replace OUT if it exists
  --json             print the report as JSON
  -h, --help         show this text

report: input and output peak (dBFS), the output's correlation over the whole file (+1 mono,
0 unrelated, -1 out of phase), and the energy of the side signal below the mono-maker corner
(below 120 Hz when the mono-maker is off) before and after, in dB relative to full scale.

exit codes: 0 done, 2 bad arguments or preset, 3 input missing/unreadable/unsupported,
            4 output exists or cannot be written, 5 plug-in not found or not loadable,
            6 processing failed
)";
}
}
