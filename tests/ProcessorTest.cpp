/*
 * Checks what a DodizuProcessor reports about itself, which bus layouts it offers and accepts, and
 * that creating and deleting its editor leaves the processor as it was. Each test builds its own
 * instance; the last one uses helpers from TestHelpers.h to prepare a processor and run a block
 * through it first.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

TEST (Processor, AFreshInstanceDescribesItself)
{
    DodizuProcessor p;
    EXPECT_EQ (p.getName(), "VELK DODIZU");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    // These engine values are read before any prepareToPlay, so they are the constructor's
    // defaults: 48000 Hz, unity gains, b0 of 1.0.
    EXPECT_EQ (p.getEngineState().sampleRate, 48000.0);
    EXPECT_EQ (p.getEngineState().sideGain, 1.0f);
    EXPECT_EQ (p.getEngineState().leftGain, 1.0f);
    EXPECT_EQ (p.getEngineState().rightGain, 1.0f);
    EXPECT_EQ (p.getEngineState().b0, 1.0);
}

TEST (Processor, HasOneStereoInputAndOutputBus)
{
    DodizuProcessor p;
    // ASSERT rather than EXPECT, because the loop below dereferences getBus (…, 0), which would
    // have nothing to return if the bus were missing.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);

    struct Case
    {
        bool isInput;
        const char* name;
    };

    for (const auto& c : { Case { true, "Input" }, Case { false, "Output" } })
    {
        auto* bus = p.getBus (c.isInput, 0);
        EXPECT_EQ (bus->getName(), c.name);
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_TRUE (bus->isEnabled());
    }
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    struct Case
    {
        const char* name;
        Set input, output;
        bool accepted;
    };

    // Only equal mono or equal stereo on both sides is accepted; a disabled bus on either side is
    // refused, even when both match.
    const Case cases[] = {
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
        { "both disabled", Set::disabled(), Set::disabled(), false },
    };

    DodizuProcessor p;
    for (const auto& c : cases)
    {
        // Each case builds a fresh layout with exactly one input and one output bus, matching the
        // processor's bus count.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Processor, OpeningAndClosingTheEditorLeavesTheProcessorAlone)
{
    // Audio runs through first, so the peak meter and the saved state already hold values from
    // processing before any editor exists.
    auto p = makePreparedProcessor();
    auto buffer = noiseBuffer (2, 64, 3);
    process (*p, buffer);
    const auto peak = p->meters.outputPeak.load();
    juce::MemoryBlock before;
    p->getStateInformation (before);

    // Three open/close rounds, so any state an editor leaves behind would build up and show in the
    // comparison below.
    for (int i = 0; i < 3; ++i)
    {
        // As a host's wrapper does: tell the processor before the editor goes.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Called while the editor still exists; the unique_ptr deletes it only when the iteration
        // ends.
        p->editorBeingDeleted (editor.get());
    }

    juce::MemoryBlock after;
    p->getStateInformation (after);
    // MemoryBlock equality compares bytes, so even a reordered or re-typed property in the state
    // would fail here.
    EXPECT_EQ (before, after);
    EXPECT_EQ (p->meters.outputPeak.load(), peak);
}
