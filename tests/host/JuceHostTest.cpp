/*
 * Loads the built VST3 bundle through JUCE's hosting and checks what a JUCE host sees: the scanned
 * description, parameter names and value texts, programs, a state round trip into a fresh
 * instance, and audio that must match ReferenceEngine bit for bit. Every instance is built from
 * the description that describe scans, so each test starts from a newly loaded plug-in.
 */
#include "ReferenceEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <random>

// The plug-in as JUCE-based hosts see it, through JUCE's own VST3 hosting.
namespace
{
// Three parent steps climb from the .so, past x86_64-linux and Contents, to the bundle directory
// that JUCE scans.
juce::String bundlePath()
{
    // The build passes the module's path: <bundle>/Contents/x86_64-linux/<name>.so
    return juce::File (DODIZU_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

juce::PluginDescription describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath());
    // A bundle holding no plug-in, or several, fails the test here by throwing instead of picking
    // one.
    if (found.size() != 1)
        throw std::runtime_error ("expected one plug-in in " + bundlePath().toStdString());
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (double rate = 48000.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
    if (instance == nullptr)
        throw std::runtime_error ("cannot instantiate: " + error.toStdString());
    return instance;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Names are compared as JUCE returns them, cut to 100 characters. The first match wins, and
    // nullptr comes back when no parameter has the name.
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
}

TEST (JuceHost, DescribesThePlugin)
{
    const auto d = describe();
    EXPECT_EQ (d.name, "VELK DODIZU");
    EXPECT_EQ (d.manufacturerName, "VELK Audio");
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);

    // A scan answered from the bundle's module information carries no channel counts; the
    // loaded instance reports them.
    const auto loaded = instantiate()->getPluginDescription();
    EXPECT_EQ (loaded.name, "VELK DODIZU");
    EXPECT_EQ (loaded.numInputChannels, 2);
    EXPECT_EQ (loaded.numOutputChannels, 2);
}

TEST (JuceHost, ShowsTheParametersWithTheirValueTexts)
{
    auto instance = instantiate();

    struct Case
    {
        const char* name;
        const char* defaultText;
        float normalised;
        const char* text;
    };

    const Case cases[] = {
        { "Width", "100%", 0.25f, "50%" },
        { "Mono Below", "Off", 1.0f, "500 Hz" },
        { "Balance", "C", 0.0f, "L 100" },
        { "Bypass", "Off", 1.0f, "On" },
    };

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 4);
    // The first four parameters are checked by position, so the plug-in's parameter order is part
    // of what this test holds. getText formats a normalised value without setting it; for example,
    // Width at 0.25 reads 50%.
    for (int i = 0; i < 4; ++i)
    {
        const auto& c = cases[i];
        auto* p = parameters[i];
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getCurrentValueAsText(), c.defaultText) << c.name;
        EXPECT_EQ (p->getText (c.normalised, 100), c.text) << c.name;
        EXPECT_TRUE (p->isAutomatable()) << c.name;
    }

    ASSERT_NE (instance->getBypassParameter(), nullptr);
    EXPECT_EQ (instance->getBypassParameter()->getName (100), "Bypass");
}

TEST (JuceHost, ListsAndSelectsThePrograms)
{
    auto instance = instantiate();
    ASSERT_EQ (instance->getNumPrograms(), 5);

    const char* names[] = { "Natural", "Wide Master", "Mono Bass", "Focus Center", "Super Wide" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (instance->getProgramName (i), names[i]);

    // Selecting a program must move the parameters themselves: after program 4, the Width and Mono
    // Below texts read that program's values rather than the defaults.
    instance->setCurrentProgram (4);
    EXPECT_EQ (instance->getCurrentProgram(), 4);
    EXPECT_EQ (parameterNamed (*instance, "Width")->getCurrentValueAsText(), "180%");
    EXPECT_EQ (parameterNamed (*instance, "Mono Below")->getCurrentValueAsText(), "150 Hz");
}

TEST (JuceHost, StateSurvivesARoundTripIntoANewInstance)
{
    juce::MemoryBlock saved;
    {
        auto instance = instantiate();
        parameterNamed (*instance, "Width")->setValueNotifyingHost (0.35f);
        parameterNamed (*instance, "Balance")->setValueNotifyingHost (0.8f);
        parameterNamed (*instance, "Mono Below")->setValueNotifyingHost (0.5f);
        // The state is taken inside this scope, so the first instance is gone before the fresh one
        // loads it.
        instance->getStateInformation (saved);
    }

    auto fresh = instantiate();
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (parameterNamed (*fresh, "Width")->getCurrentValueAsText(), "70%");
    EXPECT_EQ (parameterNamed (*fresh, "Balance")->getCurrentValueAsText(), "R 60");
    EXPECT_EQ (parameterNamed (*fresh, "Mono Below")->getCurrentValueAsText(), "105 Hz");

    juce::MemoryBlock again;
    fresh->getStateInformation (again);
    // Saving the restored state must give back the very same bytes, so a load loses or reorders
    // nothing.
    EXPECT_EQ (again, saved);
}

// Through JUCE's hosting, at the block sizes and rates hosts use, the audio is exactly the
// imaging algorithm's.
TEST (JuceHost, ProcessesExactlyAsTheAlgorithmAtEveryBlockSizeAndRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int block : { 1, 17, 512, 4096 })
        {
            auto instance = instantiate (rate, block);
            instance->setCurrentProgram (2); // Mono Bass: width 110, 200 Hz
            parameterNamed (*instance, "Balance")->setValueNotifyingHost (0.25f); // L 50
            instance->prepareToPlay (rate, block);

            ReferenceEngine reference;
            reference.sampleRate = rate;

            // Seeding with the block size gives the same input noise at every rate for a given
            // block size, and the same noise from run to run.
            std::mt19937 rng ((unsigned) block);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            juce::MidiBuffer midi;

            // Processing advances in steps of block up to 8192 samples. With a block of 17, the
            // last step starts at 8177, so the run covers 482 blocks and 8194 samples.
            for (int done = 0; done < 8192; done += block)
            {
                juce::AudioBuffer<float> buffer (2, block);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (c, i, dist (rng));
                // This copy of the input is taken before processing, so the reference can process
                // it on its own.
                auto expected = buffer;

                instance->processBlock (buffer, midi);
                // The reference gets the same settings directly: width 110, 200 Hz, balance -0.5
                // for L 50, and bypass off.
                reference.process (expected, 110.0f, 200.0f, -0.5f, false);

                bool same = true;
                for (int c = 0; c < 2; ++c)
                    same = same && std::memcmp (buffer.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) block) == 0;
                // ASSERT stops this test at the first block that differs and reports its rate,
                // block size and starting sample.
                ASSERT_TRUE (same) << rate << " Hz, block " << block << ", at sample " << done;
            }

            instance->releaseResources();
        }
    }
}
