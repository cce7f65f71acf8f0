#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// dodizu-render end to end: the built program on files these tests write.
namespace
{
struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runRender (const juce::StringArray& arguments, bool stdoutOnly = false)
{
    juce::StringArray command { DODIZU_RENDER };
    command.addArray (arguments);

    juce::ChildProcess process;
    if (! process.start (command, stdoutOnly ? juce::ChildProcess::wantStdOut
                                             : juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    Run run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("dodizu-render-test");
        folder.createDirectory();
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    void write (const juce::File& f, const juce::AudioBuffer<float>& audio, double rate, int bits)
    {
        f.deleteFile();
        auto* format = formats.findFormatForFileExtension (f.getFileExtension());
        ASSERT_NE (format, nullptr);
        auto stream = f.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    juce::AudioBuffer<float> read (const juce::File& f, std::unique_ptr<juce::AudioFormatReader>* keepReader = nullptr)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        if (keepReader != nullptr)
            *keepReader = std::move (reader);
        return audio;
    }

    juce::File folder;
    juce::AudioFormatManager formats;
};

// Samples on a 16-bit grid, so that every step of the imaging is exact in float.
juce::AudioBuffer<float> gridNoise (int channels, int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (-20000, 20000);
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, (float) dist (rng) / 32768.0f);
    return audio;
}

juce::AudioBuffer<float> sides (double rate, int frames, std::initializer_list<double> frequencies, double amplitude)
{
    juce::AudioBuffer<float> audio (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        double s = 0.0;
        for (const auto f : frequencies)
            s += amplitude * std::sin (juce::MathConstants<double>::twoPi * f * i / rate);
        audio.setSample (0, i, (float) s);
        audio.setSample (1, i, (float) -s);
    }
    return audio;
}

// Amplitude of one frequency in the side signal, over the second half of the file.
double sideAmplitude (const juce::AudioBuffer<float>& audio, double rate, double frequency)
{
    double re = 0.0, im = 0.0;
    const int start = audio.getNumSamples() / 2;
    const int n = audio.getNumSamples() - start;
    for (int i = start; i < audio.getNumSamples(); ++i)
    {
        const auto side = 0.5 * ((double) audio.getSample (0, i) - audio.getSample (1, i));
        const auto phase = juce::MathConstants<double>::twoPi * frequency * i / rate;
        re += side * std::cos (phase);
        im += side * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / n;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
}

TEST_F (RenderTool, AtTheDefaultsAFloatWavComesOutIdentical)
{
    const auto in = file ("in.wav"), out = file ("out.wav");
    const auto audio = gridNoise (2, 30000, 1);
    write (in, audio, 48000.0, 32);

    const auto run = runRender ({ in.getFullPathName(), out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    std::unique_ptr<juce::AudioFormatReader> reader;
    EXPECT_TRUE (identical (read (out, &reader), audio));
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 48000.0);
}

TEST_F (RenderTool, KeepsTheInputsRateChannelsAndSampleFormat)
{
    struct Case
    {
        const char* in;
        const char* out;
        double rate;
        juce::StringArray extra;
        int channels;
        int bits;
        int expectedBits;
        bool expectedFloat;
    };

    const Case cases[] = {
        { "a.wav", "a-out.wav", 44100.0, {}, 2, 16, 16, false },
        { "b.aiff", "b-out.aiff", 96000.0, {}, 2, 24, 24, false },
        { "c.flac", "c-out.flac", 48000.0, {}, 2, 16, 16, false },
        { "d.wav", "d-out.flac", 48000.0, {}, 2, 24, 24, false },
        { "e.wav", "e-out.wav", 22050.0, { "--width", "0" }, 1, 24, 24, false },
        { "f.wav", "f-out.wav", 48000.0, { "--float" }, 2, 16, 32, true },
    };

    for (const auto& c : cases)
    {
        const auto in = file (c.in), out = file (c.out);
        write (in, gridNoise (c.channels, 5000, 2), c.rate, c.bits);

        juce::StringArray arguments { in.getFullPathName(), out.getFullPathName() };
        arguments.addArray (c.extra);
        const auto run = runRender (arguments);
        ASSERT_EQ (run.exitCode, 0) << c.in << ": " << run.output;

        std::unique_ptr<juce::AudioFormatReader> reader;
        const auto rendered = read (out, &reader);
        ASSERT_NE (reader, nullptr) << c.out;
        EXPECT_EQ (reader->sampleRate, c.rate) << c.out;
        EXPECT_EQ ((int) reader->numChannels, c.channels) << c.out;
        EXPECT_EQ ((int) reader->bitsPerSample, c.expectedBits) << c.out;
        EXPECT_EQ (reader->usesFloatingPointData, c.expectedFloat) << c.out;

        // A mono file passes through unchanged, whatever the settings, and is still measured.
        if (c.channels == 1)
        {
            EXPECT_TRUE (identical (rendered, read (in))) << c.out;
            EXPECT_TRUE (run.output.contains ("mono")) << run.output;
        }
    }
}

TEST_F (RenderTool, MonoBassRemovesTheBassFromTheSideAndLeavesTheTop)
{
    const auto rate = 48000.0;
    const auto in = file ("wide.wav"), out = file ("narrow.wav");
    write (in, sides (rate, 96000, { 40.0, 5000.0 }, 0.3), rate, 32);

    const auto run = runRender ({ in.getFullPathName(), out.getFullPathName(), "--preset", "Mono Bass", "--width", "100", "--json" }, true);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto before = read (in), after = read (out);
    const auto bassDrop = 20.0 * std::log10 (sideAmplitude (before, rate, 40.0) / sideAmplitude (after, rate, 40.0));
    const auto topChange = 20.0 * std::log10 (sideAmplitude (after, rate, 5000.0) / sideAmplitude (before, rate, 5000.0));
    EXPECT_GT (bassDrop, 25.0);
    EXPECT_NEAR (topChange, 0.0, 0.5);

    const auto report = juce::JSON::parse (run.output);
    EXPECT_EQ (report["settings"]["width"].toString(), "100%");
    EXPECT_EQ (report["settings"]["monoBelow"].toString(), "200 Hz");
    EXPECT_EQ ((double) report["sideBelowCorner"]["cornerHz"], 200.0);
    EXPECT_GT ((double) report["sideBelowCorner"]["beforeDb"] - (double) report["sideBelowCorner"]["afterDb"], 20.0);
}

TEST_F (RenderTool, ReportsTheFiguresOfKnownSignals)
{
    struct Case
    {
        const char* name;
        float rightSign;
        double correlation;
    };

    for (const auto& c : { Case { "identical", 1.0f, 1.0 }, Case { "opposite", -1.0f, -1.0 } })
    {
        juce::AudioBuffer<float> audio (2, 48000);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto s = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / 48000.0);
            audio.setSample (0, i, s);
            audio.setSample (1, i, c.rightSign * s);
        }

        const auto in = file (juce::String (c.name) + ".wav"), out = file (juce::String (c.name) + "-out.wav");
        write (in, audio, 48000.0, 32);
        const auto run = runRender ({ in.getFullPathName(), out.getFullPathName(), "--json" }, true);
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto report = juce::JSON::parse (run.output);
        EXPECT_NEAR ((double) report["correlation"], c.correlation, 1e-4) << c.name;
        EXPECT_NEAR ((double) report["inputPeakDbfs"], -6.02, 0.02) << c.name;
        EXPECT_NEAR ((double) report["outputPeakDbfs"], -6.02, 0.02) << c.name;
        EXPECT_EQ ((int) report["channels"], 2) << c.name;
    }
}

TEST_F (RenderTool, BadInputGetsAClearErrorAndAnExitCode)
{
    const auto good = file ("good.wav");
    write (good, gridNoise (2, 1000, 3), 48000.0, 16);
    const auto corrupt = file ("corrupt.wav");
    corrupt.replaceWithText ("RIFF this is not audio at all");
    const auto surround = file ("surround.wav");
    write (surround, gridNoise (3, 1000, 4), 48000.0, 16);
    const auto floatIn = file ("float.wav");
    write (floatIn, gridNoise (2, 1000, 5), 48000.0, 32);
    const auto existing = file ("existing.wav");
    existing.replaceWithText ("keep me");

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
        const char* message;
    };

    const auto path = [] (const juce::File& f) { return f.getFullPathName(); };
    const Case cases[] = {
        { "missing input", { path (file ("nope.wav")), path (file ("o1.wav")) }, 3, "does not exist" },
        { "corrupt input", { path (corrupt), path (file ("o2.wav")) }, 3, "cannot read" },
        { "three channels", { path (surround), path (file ("o3.wav")) }, 3, "3 channels" },
        { "unknown preset", { path (good), path (file ("o4.wav")), "--preset", "Huge" }, 2, "\"Natural\", \"Wide Master\", \"Mono Bass\", \"Focus Center\", \"Super Wide\"" },
        { "width out of range", { path (good), path (file ("o5.wav")), "--width", "250" }, 2, "from 0 to 200" },
        { "corner out of range", { path (good), path (file ("o6.wav")), "--mono-below", "10" }, 2, "from 20 to 500" },
        { "balance out of range", { path (good), path (file ("o7.wav")), "--balance", "-1.5" }, 2, "from -1 to 1" },
        { "not a number", { path (good), path (file ("o8.wav")), "--width", "wide" }, 2, "needs a number" },
        { "unknown option", { path (good), path (file ("o9.wav")), "--louder" }, 2, "unknown option" },
        { "output exists", { path (good), path (existing) }, 4, "--overwrite" },
        { "no such folder", { path (good), path (file ("missing-folder/out.wav")) }, 4, "does not exist" },
        { "float into FLAC", { path (floatIn), path (file ("o10.flac")) }, 4, "cannot hold 32-bit float" },
        { "unknown format", { path (good), path (file ("o11.mp3")) }, 4, "use .wav, .aiff or .flac" },
        { "no plug-in", { path (good), path (file ("o12.wav")), "--plugin", path (file ("Nothing.vst3")) }, 5, "no VST3 bundle" },
        { "only one file", { path (good) }, 2, "output file is needed" },
    };

    for (const auto& c : cases)
    {
        const auto run = runRender (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << c.name << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << c.name << ": " << run.output;
        EXPECT_TRUE (run.output.startsWith ("dodizu-render: ")) << c.name << ": " << run.output;
    }

    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    for (int i = 1; i <= 12; ++i)
        EXPECT_FALSE (file ("o" + juce::String (i) + ".wav").exists()) << i;
}

TEST_F (RenderTool, AFailedRunLeavesAnExistingFileUntouchedAndNoTemporaryFiles)
{
    const auto in = file ("in.wav"), out = file ("out.wav");
    write (in, gridNoise (2, 2000, 6), 48000.0, 16);
    out.replaceWithText ("an earlier mix");

    const auto run = runRender ({ in.getFullPathName(), out.getFullPathName(), "--overwrite", "--plugin", file ("gone.vst3").getFullPathName() });
    EXPECT_EQ (run.exitCode, 5) << run.output;
    EXPECT_EQ (out.loadFileAsString(), "an earlier mix");

    // With --overwrite and everything in order, it is replaced, and nothing else is left behind.
    const auto ok = runRender ({ in.getFullPathName(), out.getFullPathName(), "--overwrite" });
    ASSERT_EQ (ok.exitCode, 0) << ok.output;
    EXPECT_TRUE (identical (read (out), read (in)));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (RenderTool, HelpDocumentsEveryOption)
{
    const auto run = runRender ({ "--help" });
    EXPECT_EQ (run.exitCode, 0);
    for (const char* option : { "--preset", "--width", "--mono-below", "--balance", "--bypass", "--block", "--plugin",
                                "--json", "--overwrite", "--float", "--allow-truncated", "--help", "exit codes" })
        EXPECT_TRUE (run.output.contains (option)) << option;
}

TEST_F (RenderTool, TheDemoPrintsAReportThroughMonoBass)
{
    const auto run = runRender ({ "--json" }, true);
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto report = juce::JSON::parse (run.output);
    EXPECT_EQ (report["settings"]["preset"].toString(), "Mono Bass");
    EXPECT_GT ((double) report["sideBelowCorner"]["beforeDb"] - (double) report["sideBelowCorner"]["afterDb"], 15.0);
    EXPECT_GT ((double) report["correlation"], 0.5);
}
