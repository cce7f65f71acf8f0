/*
 * Runs one render. It opens the input, either a file or the demo mix held in memory, works out
 * where and at what sample depth the output can be written, loads and configures the plug-in, and
 * then pushes the audio through it block by block. Each block is measured before and after
 * processing. Outside the demo, each block is also appended to a hidden temporary file that
 * replaces OUT only once the writer is closed. The figures go into a Report, which formatText and
 * formatJson turn into a readable or a JSON summary. A failure returns an Outcome that holds an
 * exit code and a message.
 */
#include "Render.h"

#include "Demo.h"
#include "InputFile.h"
#include "SampleWriter.h"
#include "StereoAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <unistd.h>

namespace render
{
namespace
{
// The demo mix is asked for at 48 kHz and four seconds long, in stereo.
constexpr double demoRate = 48000.0;
constexpr double demoSeconds = 4.0;

// Where the input comes from: a file, or the demo mix held in memory.
struct Source
{
    std::unique_ptr<InputFile> file;
    juce::AudioBuffer<float> memory;
    double sampleRate = 0.0;
    int channels = 0;
    juce::int64 frames = 0;

    // Reads frames in order, position being where the previous read ended.
    bool read (juce::AudioBuffer<float>& buffer, juce::int64 position, int count)
    {
        if (file != nullptr)
            return file->read (buffer, count);

        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, memory, c, static_cast<int> (position), count);
        return true;
    }
};

// Formats a frame count with its length in seconds to three decimals, using "frame" for exactly
// one; 96000 frames at 48000 Hz is 2 s.
juce::String duration (juce::int64 frames, double rate)
{
    return juce::String (frames) + (frames == 1 ? " frame" : " frames") + " (" + juce::String ((double) frames / rate, 3) + " s)";
}

// On success source is filled and ready to read. On failure it may be only partly filled and must
// not be used. The demo needs no checks, since its rate and channel count are fixed here.
Outcome openInput (const Options& options, Source& source)
{
    if (options.demo)
    {
        source.memory = demoMix (demoRate, demoSeconds);
        source.sampleRate = demoRate;
        source.channels = 2;
        source.frames = source.memory.getNumSamples();
        return {};
    }

    const auto& in = options.input;
    // The existence and folder checks come before opening, so the message names the real problem
    // rather than a reader's error.
    if (! in.exists())
        return { ExitCode::badInput, in.getFullPathName() + " does not exist" };
    if (in.isDirectory())
        return { ExitCode::badInput, in.getFullPathName() + " is a folder, not an audio file" };

    auto opened = openInputFile (in);
    if (opened.file == nullptr)
        return { ExitCode::badInput, "cannot read " + in.getFullPathName() + ": " + opened.error };

    source.file = std::move (opened.file);
    source.sampleRate = source.file->sampleRate;
    source.channels = source.file->channels;
    source.frames = source.file->frames;

    // The channel check follows opening because the count is known only from the file.
    if (source.channels > 2)
        return { ExitCode::badInput, in.getFullPathName() + " has " + juce::String (source.channels)
                                         + " channels; only mono and stereo files can be processed" };

    if (const auto missing = source.file->missingFrames; missing > 0)
    {
        const auto what = in.getFullPathName() + " is cut short: its header promises " + duration (source.frames + missing, source.sampleRate)
                          + " but the file holds " + duration (source.frames, source.sampleRate) + "; "
                          + duration (missing, source.sampleRate) + " are missing";
        if (! options.allowTruncated)
            return { ExitCode::inputTruncated, what + ". Pass --allow-truncated to render the part it holds" };

        std::cerr << "dodizu-render: warning: " << what << "; rendering the part it holds\n";
    }

    return {};
}

// The depth OUT is written at, for integer input: the input's own, or the next one up that the
// format can hold. 0 when there is none.
int integerDepthFor (juce::AudioFormat& format, int bits)
{
    auto depths = format.getPossibleBitDepths();
    depths.sort();
    for (const auto depth : depths)
        if (depth >= bits)
            return depth;
    return 0;
}

juce::String depthList (juce::AudioFormat& format)
{
    auto depths = format.getPossibleBitDepths();
    depths.sort();
    juce::StringArray names;
    for (const auto depth : depths)
        names.add (juce::String (depth));
    return names.joinIntoString (", ");
}

struct Target
{
    juce::AudioFormat* format = nullptr;
    int bitsPerSample = 0;
};

// Runs before the plug-in is loaded, so a bad OUT fails early. It fills target with the format
// named by OUT's extension and with the sample depth: 32 means float, and anything else is an
// integer depth from integerDepthFor. renderFile skips it for the demo, which writes nothing.
Outcome checkOutput (const Options& options, juce::AudioFormatManager& formats, const Source& source, Target& target)
{
    const auto& out = options.output;

    // With --overwrite an existing OUT is allowed; it is replaced only after the new file is
    // complete.
    if (out.exists() && ! options.overwrite)
        return { ExitCode::badOutput, out.getFullPathName() + " exists; pass --overwrite to replace it" };

    if (out.isDirectory())
        return { ExitCode::badOutput, out.getFullPathName() + " is a folder" };

    const auto folder = out.getParentDirectory();
    if (! folder.isDirectory())
        return { ExitCode::badOutput, "the folder " + folder.getFullPathName() + " does not exist" };

    if (! folder.hasWriteAccess())
        return { ExitCode::badOutput, "cannot write into " + folder.getFullPathName() };

    target.format = formats.findFormatForFileExtension (out.getFileExtension());
    if (target.format == nullptr)
        return { ExitCode::badOutput, out.getFileExtension().isEmpty()
                                          ? "OUT needs an extension that names its format: .wav, .aiff or .flac"
                                          : "cannot write \"" + out.getFileExtension() + "\" files; use .wav, .aiff or .flac" };

    const auto* input = source.file.get();
    const auto inputIsFloat = input != nullptr && input->isFloat;
    // The demo has no file, so it counts as 24-bit integer input.
    const auto inputBits = input != nullptr ? input->bitsPerSample : 24;
    const auto name = target.format->getFormatName();

    // JUCE writes 32-bit WAV samples only as float, so float is the only 32-bit output there is.
    if (options.asFloat || inputIsFloat || (inputBits > 24 && target.format->getPossibleBitDepths().contains (32)))
    {
        target.bitsPerSample = 32;
        if (! target.format->getPossibleBitDepths().contains (32))
            return { ExitCode::badOutput, name + " cannot hold 32-bit float samples (it holds " + depthList (*target.format)
                                              + "-bit integers); write a .wav file instead" };

        // The note is printed only when the conversion was not asked for and the input is not
        // already 32-bit float.
        if (! options.asFloat && ! (inputIsFloat && inputBits == 32))
            std::cerr << "dodizu-render: note: the input's " << inputBits << "-bit " << (inputIsFloat ? "float" : "integer")
                      << " samples are written as 32-bit float, which keeps 24 bits of each"
                      << (inputIsFloat ? "" : " (JUCE writes 32-bit WAV samples only as float)") << "\n";
        return {};
    }

    // Integer input goes out at its own depth or the next larger one; 0 means every depth the
    // format offers is smaller, which is an error.
    target.bitsPerSample = integerDepthFor (*target.format, inputBits);
    if (target.bitsPerSample == 0)
        return { ExitCode::badOutput, name + " cannot hold " + juce::String (inputBits) + "-bit samples (it holds "
                                          + depthList (*target.format) + "-bit); write a .wav file instead" };

    if (target.bitsPerSample != inputBits)
        std::cerr << "dodizu-render: note: the input's " << inputBits << "-bit samples are written as "
                  << target.bitsPerSample << "-bit, the next depth " << name << " holds; no sample changes\n";
    return {};
}

// Broadcast-WAV and LIST/INFO tags go from a WAV input to a WAV output; other formats keep tags
// in their own ways, which JUCE's writers do not share.
juce::StringPairArray carriedMetadata (const Source& source, const juce::AudioFormat& format)
{
    // The dynamic_cast checks that the chosen format is WAV; the demo and non-WAV outputs carry no
    // metadata.
    if (source.file == nullptr || ! dynamic_cast<const juce::WavAudioFormat*> (&format))
        return {};
    return source.file->metadata;
}

// Redraws a 30-cell bar on one line using a carriage return. The fill is worked out in integers:
// 50000 of 200000 frames gives 30 × 50000 / 200000 = 7.5, truncated to 7 cells, and 25%. The max
// with 1 keeps an empty input from dividing by zero.
void showProgress (juce::int64 done, juce::int64 total, bool& shown)
{
    constexpr int width = 30;
    const auto filled = static_cast<int> (width * done / juce::jmax<juce::int64> (1, total));
    std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), ' ') << "] "
              << (100 * done / juce::jmax<juce::int64> (1, total)) << "%" << std::flush;
    shown = true;
}
}

// The order matters. Input and output are checked before the plug-in is loaded, and the plug-in is
// configured for the input's channel count, rate and block size before any block is processed.
// report is filled only when every step succeeds.
Outcome renderFile (const Options& options, Report& report)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    Source source;
    if (auto outcome = openInput (options, source); outcome.failed())
        return outcome;

    Target target;
    if (! options.demo)
        if (auto outcome = checkOutput (options, formats, source, target); outcome.failed())
            return outcome;

    PluginHost host;
    if (auto outcome = host.load (options.plugin); outcome.failed())
        return outcome;

    if (auto outcome = host.configure (options, source.channels, source.sampleRate, options.blockSize); outcome.failed())
        return outcome;

    // The file appears under its name only once it is complete; until then it is a hidden
    // temporary file beside it, deleted if anything fails.
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<SampleWriter> samples;
    if (! options.demo)
    {
        // useHiddenFile puts the temporary file beside OUT under a hidden name, so the final
        // rename stays within one folder.
        temporary = std::make_unique<juce::TemporaryFile> (options.output, juce::TemporaryFile::useHiddenFile);
        auto stream = temporary->getFile().createOutputStream();
        if (stream == nullptr)
            return { ExitCode::badOutput, "cannot create a file in " + options.output.getParentDirectory().getFullPathName() };

        // createWriterFor takes over the stream only when it returns a writer; on failure the
        // stream is still owned by the unique_ptr here and is freed when it goes out of scope.
        writer.reset (target.format->createWriterFor (stream.get(), source.sampleRate, static_cast<unsigned> (source.channels),
                                                      target.bitsPerSample, carriedMetadata (source, *target.format), 0));
        if (writer == nullptr)
            return { ExitCode::badOutput, "cannot write " + target.format->getFormatName() + " at "
                                              + juce::String (source.sampleRate) + " Hz, " + juce::String (target.bitsPerSample) + " bits" };
        stream.release(); // the writer owns it now
        samples = std::make_unique<SampleWriter> (*writer, target.bitsPerSample, target.bitsPerSample == 32,
                                                  source.channels, options.blockSize);
    }

    // The analysis corner follows the plug-in's mono-maker setting. When that setting is at or
    // below the off threshold, side energy is measured below 120 Hz instead, so before and after
    // still share a band to compare.
    const auto corner = host.plainCorner() > Params::monoMakerOffAtOrBelow ? static_cast<double> (host.plainCorner()) : 120.0;
    StereoAnalysis before (source.sampleRate, corner), after (source.sampleRate, corner);

    auto& plugin = host.instance();
    // Sized once for a full block. In the loop, setSize with avoidReallocating shrinks it for a
    // short last block without a new allocation.
    juce::AudioBuffer<float> buffer (source.channels, options.blockSize);
    juce::MidiBuffer midi;
    // The bar shows only when stderr is a terminal and the input is longer than 20 seconds, so
    // piped output and short files get no control characters.
    const auto showBar = isatty (STDERR_FILENO) != 0 && source.frames > static_cast<juce::int64> (source.sampleRate * 20.0);
    bool barShown = false;

    for (juce::int64 position = 0; position < source.frames; position += options.blockSize)
    {
        // The last block may be short: 1000 frames with a block size of 512 give blocks of 512 and
        // 488.
        const auto count = static_cast<int> (juce::jmin<juce::int64> (options.blockSize, source.frames - position));
        buffer.setSize (source.channels, count, false, false, true);

        if (! source.read (buffer, position, count))
            return { ExitCode::badInput, "reading " + options.input.getFullPathName() + " failed at frame " + juce::String (position) };

        // before sees the input, and after sees the same buffer once processBlock has overwritten
        // it in place; the MIDI buffer stays empty throughout.
        before.add (buffer, count);
        plugin.processBlock (buffer, midi);
        after.add (buffer, count);

        if (samples != nullptr && ! samples->write (buffer, count))
            return { ExitCode::renderFailed, "writing " + options.output.getFullPathName() + " failed (disk full?)" };

        // Redrawing only every 64th block keeps the terminal writes few.
        if (showBar && (position / options.blockSize) % 64 == 0)
            showProgress (position + count, source.frames, barShown);
    }

    // Blanks the bar line with 40 spaces, wider than the 30 cells plus brackets and percentage,
    // before the report is printed.
    if (barShown)
        std::cerr << "\r" << std::string (40, ' ') << "\r" << std::flush;

    plugin.releaseResources();

    if (writer != nullptr)
    {
        // samples was built on writer, so it goes first. Resetting writer completes the file, and
        // only then is the temporary renamed over OUT; on an earlier return, the TemporaryFile's
        // destructor deletes the hidden file.
        samples.reset();
        writer.reset(); // completes the file's header
        if (! temporary->overwriteTargetFileWithTemporary())
            return { ExitCode::badOutput, "could not move the finished file into place as " + options.output.getFullPathName() };
    }

    // A mono input has no side signal, so correlation and the side energies are NaN, which db
    // prints as "n/a" and jsonNumber turns into null.
    const auto mono = source.channels < 2;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    report.input = options.demo ? juce::String ("demo mix (" + juce::String (demoSeconds, 1) + " s)") : options.input.getFullPathName();
    report.output = options.demo ? juce::String() : options.output.getFullPathName();
    report.sampleRate = source.sampleRate;
    report.channels = source.channels;
    report.frames = source.frames;
    report.preset = options.preset;
    // The settings shown come from host.valueText rather than from options, so a value set only by
    // the preset is reported too.
    report.width = host.valueText (Params::widthInfo.name);
    report.monoBelow = host.valueText (Params::monoBelowInfo.name);
    report.balance = host.valueText (Params::balanceInfo.name);
    report.bypass = host.valueText (Params::bypassInfo.name);
    report.cornerHz = corner;
    report.inputPeakDb = before.peakDb();
    report.outputPeakDb = after.peakDb();
    report.correlation = mono ? nan : after.correlation();
    report.sideBeforeDb = mono ? nan : before.sideBelowCornerDb();
    report.sideAfterDb = mono ? nan : after.sideBelowCornerDb();
    return {};
}

namespace
{
juce::String db (double value)
{
    if (std::isnan (value))
        return "n/a";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "+inf";
    return juce::String (value, 1);
}

// Rounds to the given number of decimals, so -3.14159 with 2 gives -3.14. NaN or infinity gives a
// void var, which the JSON output writes as null.
juce::var jsonNumber (double value, int decimals)
{
    if (! std::isfinite (value))
        return {};
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}
}

// Lines share one label width, and a mono report stops after the peaks. The duration divides by at
// least 1 Hz, so a zero rate cannot divide by zero.
juce::String formatText (const Report& r)
{
    juce::String text;
    text << "VELK DODIZU render: " << r.input;
    if (r.output.isNotEmpty())
        text << " -> " << r.output;
    text << "\n";
    text << "  " << juce::String (r.sampleRate, 0) << " Hz, " << (r.channels == 1 ? "mono" : "stereo") << ", "
         << juce::String (static_cast<double> (r.frames) / juce::jmax (1.0, r.sampleRate), 2) << " s\n";
    text << "settings:     " << (r.preset.isNotEmpty() ? "preset " + r.preset + ", " : juce::String())
         << "width " << r.width << ", mono below " << r.monoBelow << ", balance " << r.balance << ", bypass " << r.bypass << "\n";
    text << "input peak:   " << db (r.inputPeakDb) << " dBFS\n";
    text << "output peak:  " << db (r.outputPeakDb) << " dBFS\n";

    if (r.channels < 2)
    {
        text << "correlation:  n/a (mono file, passed through unchanged)\n";
        return text;
    }

    // A "+" is put before zero and positive values so that the signs line up.
    text << "correlation:  " << (r.correlation >= 0 ? "+" : "") << juce::String (r.correlation, 2)
         << " (output, whole file; +1 mono-safe, below 0 loses level in mono)\n";
    text << "side below " << juce::String (r.cornerHz, 0) << " Hz: " << db (r.sideBeforeDb) << " dB before, "
         << db (r.sideAfterDb) << " dB after";
    // The amount removed is before minus after: -20 dB before and -35 dB after gives 15.0 dB
    // removed.
    if (std::isfinite (r.sideBeforeDb) && std::isfinite (r.sideAfterDb))
        text << " (" << juce::String (r.sideBeforeDb - r.sideAfterDb, 1) << " dB removed)";
    text << "\n";
    return text;
}

// Builds nested DynamicObjects and releases each into a var, which counts references to it and
// frees it. An empty preset or output becomes null, and measurements that are not finite become
// null through jsonNumber; cornerHz is stored without rounding.
juce::String formatJson (const Report& r)
{
    auto settings = std::make_unique<juce::DynamicObject>();
    settings->setProperty ("preset", r.preset.isNotEmpty() ? juce::var (r.preset) : juce::var());
    settings->setProperty ("width", r.width);
    settings->setProperty ("monoBelow", r.monoBelow);
    settings->setProperty ("balance", r.balance);
    settings->setProperty ("bypass", r.bypass);

    auto side = std::make_unique<juce::DynamicObject>();
    side->setProperty ("cornerHz", r.cornerHz);
    side->setProperty ("beforeDb", jsonNumber (r.sideBeforeDb, 2));
    side->setProperty ("afterDb", jsonNumber (r.sideAfterDb, 2));

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty ("input", r.input);
    root->setProperty ("output", r.output.isNotEmpty() ? juce::var (r.output) : juce::var());
    root->setProperty ("sampleRate", r.sampleRate);
    root->setProperty ("channels", r.channels);
    root->setProperty ("frames", r.frames);
    root->setProperty ("settings", settings.release());
    root->setProperty ("inputPeakDbfs", jsonNumber (r.inputPeakDb, 2));
    root->setProperty ("outputPeakDbfs", jsonNumber (r.outputPeakDb, 2));
    root->setProperty ("correlation", jsonNumber (r.correlation, 4));
    root->setProperty ("sideBelowCorner", side.release());

    return juce::JSON::toString (juce::var (root.release())) + "\n";
}
}
