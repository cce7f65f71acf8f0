#pragma once

#include "plugin/Imaging.h"
#include "plugin/InlineDisplayRequests.h"
#include "plugin/MeterValues.h"

#include "ui/InlineDisplayPicture.h"

#include <juce_audio_processors/juce_audio_processors.h>

// LV2InlineDisplay (cmake/patches/juce-8-lv2-inline-display.patch): the small picture LV2 hosts
// such as Ardour draw in the mixer strip; other formats and hosts never ask for it.
class DodizuProcessor final : public juce::AudioProcessor, public juce::LV2InlineDisplay
{
public:
    DodizuProcessor();
    ~DodizuProcessor() override = default;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // On the host's drawing thread, while blocks may run: it reads only the meter and parameter
    // atomics.
    Picture renderInlineDisplay (int width, int maxHeight) override;
    // On the audio thread after each block.
    bool inlineDisplayNeedsRedraw (int numSamples) noexcept override;

    // What the imaging engine holds between blocks, copied out for inspection. Read it only
    // while no block is running: the audio thread writes these without synchronisation.
    struct EngineState
    {
        double sampleRate, b0, b1, b2, a1, a2, z1, z2;
        float sideGain, leftGain, rightGain;
    };

    EngineState getEngineState() const noexcept;

    // The members are declared in the order they are built; the parameter state comes first
    // because the raw-value pointers below are looked up in it.
    juce::AudioProcessorValueTreeState apvts;

private:
    // Raw parameter values, looked up once so that the audio thread never searches by name.
    std::atomic<float>* widthParam = nullptr;
    std::atomic<float>* monoBelowParam = nullptr;
    std::atomic<float>* balanceParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;

    // Imaging engine. The coefficients start as an identity filter and are designed before first use.
    double sampleRate = 48000.0;
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;
    float sideGain = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;

public:
    MeterValues meters;

private:
    // Hosts select and read programs from their own worker threads as well as from the message
    // thread, where the editor's selector reads and sets it too.
    std::atomic<int> currentProgram { 0 };

    // The audio thread's record of the inline pictures asked for, and the host drawing thread's
    // last picture.
    InlineDisplayRequests inlineDisplayRequests;
    velk::ui::InlineDisplayPicture inlineDisplayPicture;

    velk::ui::InlineDisplayReading inlineDisplayReading() const noexcept;

    // The corner and rate the coefficients were last designed for.
    bool hasDesign = false;
    float designedCornerHz = 0.0f;
    double designedRate = 0.0;

    // What a block runs with, read once at its start.
    struct BlockSettings
    {
        Imaging::StereoGains gains;
        float cornerHz;
    };

    void processStereo (juce::AudioBuffer<float>& buffer) noexcept;
    BlockSettings readBlockSettings() noexcept;
    void designSideHighPass (float cornerHz) noexcept;
    Imaging::StereoTaps runImagingPass (juce::AudioBuffer<float>& buffer, Imaging::StereoGains gains, bool withSideHighPass) noexcept;
    void keepFilterMemoryFinite() noexcept;
    void publishMeters (const juce::AudioBuffer<float>& buffer, const Imaging::StereoTaps& taps, bool inputWasCleared) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DodizuProcessor)
};
