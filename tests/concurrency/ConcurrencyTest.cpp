#include "EditorChildren.h"

#include "plugin/Params.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

// One instance, driven at once from every thread a host uses for it: the audio thread running
// blocks back to back, a host thread automating all four parameters, a host worker selecting
// programs and saving and restoring the state, and the message thread opening the editor,
// working its controls while its meters tick, painting it and closing it again. Under
// ThreadSanitizer this shows the threads free of data races; in any build it checks what they
// leave behind.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct ParameterRange
{
    const char* id;
    float low, high;
    bool isSwitch;
};

constexpr ParameterRange parameterRanges[] = {
    { Params::width, 0.0f, 200.0f, false },
    { Params::monoBelow, 20.0f, 500.0f, false },
    { Params::balance, -1.0f, 1.0f, false },
    { Params::bypass, 0.0f, 1.0f, true },
};

bool isInRange (const ParameterRange& range, double value)
{
    if (! std::isfinite (value) || value < range.low || value > range.high)
        return false;

    // The switch is either off or on; anything between would be a torn or mixed-up value.
    return ! range.isSwitch || value == 0.0 || value == 1.0;
}

// What one thread saw go wrong. Each thread owns its own; the test reads it after the join.
struct Findings
{
    int count = 0;
    std::string first;

    void add (const std::string& what)
    {
        if (count++ == 0)
            first = what;
    }
};

std::string describe (const char* threadName, const Findings& findings)
{
    return std::string (threadName) + ": " + std::to_string (findings.count) + " problem(s), first: " + findings.first;
}

// A saved state must hold the four parameters with usable values, whatever ran beside the save.
void checkSavedState (const juce::MemoryBlock& blob, Findings& findings)
{
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());

    if (! tree.hasType ("PARAMETERS") || tree.getNumChildren() != 4)
    {
        findings.add ("a saved state read back as " + tree.getType().toString().toStdString() + " with "
                      + std::to_string (tree.getNumChildren()) + " children");
        return;
    }

    for (const auto& range : parameterRanges)
    {
        const auto* value = tree.getChildWithProperty ("id", juce::String (range.id)).getPropertyPointer ("value");

        if (value == nullptr || ! isInRange (range, static_cast<double> (*value)))
            findings.add (std::string ("a saved state holds no usable value for ") + range.id);
    }
}

// The source block every audio callback starts from: two unrelated tones, so that the side
// signal, the filter and the correlation all have work, with a known peak.
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        const auto t = static_cast<double> (i) / sampleRate;
        input.setSample (0, i, static_cast<float> (0.5 * std::sin (juce::MathConstants<double>::twoPi * 187.0 * t)));
        input.setSample (1, i, static_cast<float> (0.4 * std::sin (juce::MathConstants<double>::twoPi * 1130.0 * t + 1.0)));
    }

    return input;
}

// The host's side of the message thread. Opens the editor, works one of its controls per tick
// while the meters' own timers run, and closes it once the meters have shown the audio thread's
// values; then again, and at the end it leaves the message loop.
class EditorSessions : public juce::Timer
{
public:
    EditorSessions (DodizuProcessor& p, int sessions, float inputLevel)
        : processor (p), sessionsWanted (sessions), expectedInputLevel (inputLevel)
    {
    }

    ~EditorSessions() override
    {
        stopTimer();

        if (editor != nullptr)
            close();
    }

    void timerCallback() override
    {
        showProgram();

        // Between sessions the host's window stays up without the editor for a few ticks.
        if (editor == nullptr)
        {
            if (++ticksClosed >= ticksBetweenSessions)
                open();

            return;
        }

        work();

        const auto metersHaveTicked = testing_helpers::editorChild<velk::ui::MeterComponent> (*editor, "inputMeter").getLevel() > 0.0f;

        if ((step >= minStepsPerSession && metersHaveTicked) || step >= maxStepsPerSession)
        {
            if (! metersHaveTicked)
                findings.add ("the input meter did not tick within " + std::to_string (maxStepsPerSession) + " steps");

            close();

            if (++sessionsDone == sessionsWanted)
            {
                stopTimer();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            }
        }
    }

    Findings findings;
    int sessionsDone = 0;
    int stepsDone = 0;
    int snapshots = 0;

private:
    static constexpr int minStepsPerSession = 8;
    static constexpr int maxStepsPerSession = 300;
    static constexpr int ticksBetweenSessions = 3;

    // A host shows the current program's name in its own window, editor open or not.
    void showProgram()
    {
        const auto program = processor.getCurrentProgram();

        if (program < 0 || program >= processor.getNumPrograms() || processor.getProgramName (program).isEmpty())
            findings.add ("the host's program display found program " + std::to_string (program));
    }

    void open()
    {
        editor.reset (dynamic_cast<DodizuEditor*> (processor.createEditorIfNeeded()));
        step = 0;
        ticksClosed = 0;

        if (editor == nullptr)
        {
            findings.add ("the processor made no editor");
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        if (processor.getActiveEditor() != editor.get())
            findings.add ("the new editor is not the processor's active editor");

        if (const auto shown = testing_helpers::editorChild<juce::ComboBox> (*editor, "presets").getSelectedId(); shown < 1 || shown > processor.getNumPrograms())
            findings.add ("a new editor shows preset item " + std::to_string (shown));
    }

    void work()
    {
        switch (step++ % 4)
        {
            case 0:
            {
                const char* knobs[] = { Params::width, Params::monoBelow, Params::balance };
                auto& slider = testing_helpers::editorChild<velk::ui::LabeledKnob> (*editor, knobs[std::uniform_int_distribution<int> (0, 2) (rng)]).getSlider();
                slider.setValue (std::uniform_real_distribution<double> (slider.getMinimum(), slider.getMaximum()) (rng),
                                 juce::sendNotificationSync);
                break;
            }

            case 1:
            {
                const auto program = std::uniform_int_distribution<int> (1, processor.getNumPrograms()) (rng);
                testing_helpers::editorChild<juce::ComboBox> (*editor, "presets").setSelectedId (program, juce::sendNotificationSync);
                break;
            }

            case 2:
            {
                auto& bypass = testing_helpers::editorChild<juce::TextButton> (*editor, Params::bypass);
                bypass.setToggleState (! bypass.getToggleState(), juce::sendNotificationSync);
                break;
            }

            default:
                snapshot();
                break;
        }

        ++stepsDone;
    }

    void snapshot()
    {
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

        if (image.getWidth() != 620 || image.getHeight() != 400)
            findings.add ("a snapshot of the editor came out " + std::to_string (image.getWidth()) + " x "
                          + std::to_string (image.getHeight()));

        ++snapshots;
    }

    void close()
    {
        // Every block carries the same input, so whenever the meter has ticked it shows that peak.
        if (const auto level = testing_helpers::editorChild<velk::ui::MeterComponent> (*editor, "inputMeter").getLevel(); std::abs (level - expectedInputLevel) > 1.0e-5f)
            findings.add ("the input meter shows " + std::to_string (level) + " instead of "
                          + std::to_string (expectedInputLevel));

        if (const auto level = testing_helpers::editorChild<velk::ui::MeterComponent> (*editor, "outputMeter").getLevel(); ! (level >= 0.0f && level <= 1.0f))
            findings.add ("the output meter shows " + std::to_string (level));

        snapshot();

        // As a host's wrapper does: the processor lets go of the editor, then it is deleted.
        processor.editorBeingDeleted (editor.get());
        editor.reset();

        if (processor.getActiveEditor() != nullptr)
            findings.add ("the processor still holds an editor after closing it");
    }

    DodizuProcessor& processor;
    const int sessionsWanted;
    const float expectedInputLevel;
    std::unique_ptr<DodizuEditor> editor;
    int step = 0;
    int ticksClosed = 0;
    std::mt19937 rng { 7 };
};
}

TEST (Concurrency, AudioAutomationProgramsStateAndEditorTogetherLeaveAConsistentInstance)
{
    DodizuProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    const auto input = makeInput();
    const auto inputPeak = input.getMagnitude (0, blockSize);
    const auto expectedInputLevel = (juce::jmax (20.0f * std::log10 (inputPeak), -60.0f) + 60.0f) / 60.0f;

    std::vector<juce::RangedAudioParameter*> parameters;
    for (const auto& range : parameterRanges)
        parameters.push_back (processor.apvts.getParameter (range.id));

    std::atomic<bool> running { true };
    std::atomic<int> blocksDone { 0 };

    // The host's audio thread: one block after another with no pause, and, every fourth block,
    // automation that arrives with the audio, which JUCE's VST3 client applies on this thread.
    Findings audioFindings;
    float largestOutput = 0.0f;
    std::thread audio ([&]
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> normalised (0.0f, 1.0f);
        std::atomic<float>* const raw[] = { processor.apvts.getRawParameterValue (Params::width), processor.apvts.getRawParameterValue (Params::monoBelow),
                                            processor.apvts.getRawParameterValue (Params::balance), processor.apvts.getRawParameterValue (Params::bypass) };
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; running.load(); ++block)
        {
            if (block % 4 == 0)
            {
                parameters[0]->setValueNotifyingHost (normalised (rng));
                parameters[2]->setValueNotifyingHost (normalised (rng));
            }

            for (size_t i = 0; i < std::size (parameterRanges); ++i)
                if (const auto value = raw[i]->load(); ! isInRange (parameterRanges[i], value))
                    audioFindings.add (std::string (parameterRanges[i].id) + " reads " + std::to_string (value) + " on the audio thread");

            buffer.makeCopyOf (input, true);
            processor.processBlock (buffer, midi);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = buffer.getSample (channel, i);

                    if (! std::isfinite (sample))
                        audioFindings.add ("a non-finite output sample");
                    else
                        largestOutput = juce::jmax (largestOutput, std::abs (sample));
                }

            blocksDone.fetch_add (1);
        }
    });

    // A host's automation or control-surface thread: a gesture per parameter, several values in it.
    int gestures = 0;
    std::thread automation ([&]
    {
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> normalised (0.0f, 1.0f);

        while (running.load())
        {
            for (auto* parameter : parameters)
            {
                parameter->beginChangeGesture();

                for (int i = 0; i < 4; ++i)
                    parameter->setValueNotifyingHost (normalised (rng));

                parameter->endChangeGesture();
                ++gestures;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // A host worker: program selection from the host's list (also out of range), a save, and a
    // restore of the state saved the round before.
    Findings hostFindings;
    int hostRounds = 0;
    std::thread host ([&]
    {
        std::mt19937 rng (3);
        std::uniform_int_distribution<int> programs (-1, processor.getNumPrograms());
        juce::MemoryBlock previous;

        while (running.load())
        {
            processor.setCurrentProgram (programs (rng));

            if (const auto program = processor.getCurrentProgram(); program < 0 || program >= processor.getNumPrograms())
                hostFindings.add ("the current program reads " + std::to_string (program));

            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            checkSavedState (saved, hostFindings);

            if (! previous.isEmpty())
                processor.setStateInformation (previous.getData(), static_cast<int> (previous.getSize()));

            previous = saved;
            ++hostRounds;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // The editor needs the audio thread's meter values from the start.
    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (blocksDone.load() == 0 && std::chrono::steady_clock::now() < waitUntil)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // JUCE offers no timed message loop unless modal loops are compiled in, so the sessions end
    // the loop themselves. Its quit flag then stays set: one such loop per process.
    EditorSessions sessions (processor, 10, expectedInputLevel);
    sessions.startTimer (10);
    juce::MessageManager::getInstance()->runDispatchLoop();

    running = false;
    audio.join();
    automation.join();
    host.join();

    std::cout << "[ threads  ] audio blocks " << blocksDone.load() << ", automation gestures " << gestures
              << ", host rounds " << hostRounds << ", editor sessions " << sessions.sessionsDone << " with "
              << sessions.stepsDone << " control steps and " << sessions.snapshots << " snapshots, largest output "
              << largestOutput << std::endl;

    EXPECT_EQ (audioFindings.count, 0) << describe ("audio", audioFindings);
    EXPECT_EQ (hostFindings.count, 0) << describe ("host worker", hostFindings);
    EXPECT_EQ (sessions.findings.count, 0) << describe ("message", sessions.findings);

    // Each thread must really have overlapped with the others, or nothing was shown.
    EXPECT_EQ (sessions.sessionsDone, 10);
    EXPECT_GT (blocksDone.load(), 100);
    EXPECT_GT (gestures, 40);
    EXPECT_GT (hostRounds, 10);

    // A width of 200 doubles the side and the filter overshoots a little, which keeps the output
    // within a few times the input peak even as the corner jumps between blocks; a filter left
    // unstable or an engine state trampled by another thread goes far beyond.
    EXPECT_LT (largestOutput, 10.0f * inputPeak);

    // Afterwards the tree and the parameters agree: a save holds exactly what the audio thread
    // reads, and it restores to the same values and bytes in a fresh instance.
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    Findings finalFindings;
    checkSavedState (finalState, finalFindings);
    ASSERT_EQ (finalFindings.count, 0) << finalFindings.first;

    const auto finalTree = juce::ValueTree::readFromData (finalState.getData(), finalState.getSize());
    DodizuProcessor restored;
    restored.setStateInformation (finalState.getData(), static_cast<int> (finalState.getSize()));

    for (const auto& range : parameterRanges)
    {
        const auto saved = static_cast<float> (finalTree.getChildWithProperty ("id", juce::String (range.id)).getProperty ("value"));
        EXPECT_EQ (saved, processor.apvts.getRawParameterValue (range.id)->load()) << range.id;
        EXPECT_EQ (saved, restored.apvts.getRawParameterValue (range.id)->load()) << range.id;
    }

    juce::MemoryBlock restoredState;
    restored.getStateInformation (restoredState);
    EXPECT_EQ (restoredState, finalState);
}
