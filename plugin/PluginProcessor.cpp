#include "plugin/PluginProcessor.h"

#include "plugin/Imaging.h"
#include "plugin/PluginEditor.h"
#include "plugin/Params.h"
#include "plugin/Presets.h"
#include "plugin/StateRestore.h"

#include <cmath>

namespace
{
const juce::Identifier stateType { "PARAMETERS" };
}

DodizuProcessor::DodizuProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, stateType, Params::createLayout())
{
    widthParam = apvts.getRawParameterValue (Params::width);
    monoBelowParam = apvts.getRawParameterValue (Params::monoBelow);
    balanceParam = apvts.getRawParameterValue (Params::balance);
    bypassParam = apvts.getRawParameterValue (Params::bypass);
}

const juce::String DodizuProcessor::getName() const
{
    return "VELK DODIZU";
}

void DodizuProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    z1 = 0.0;
    z2 = 0.0;
    sideGain = 1.0f;
    leftGain = 1.0f;
    rightGain = 1.0f;
}

void DodizuProcessor::releaseResources()
{
}

void DodizuProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto hasStereoOutput = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;

    meters.inputPeak.store (buffer.getMagnitude (0, numSamples), std::memory_order_relaxed);

    if (bypassParam->load (std::memory_order_relaxed) < 0.5f && hasStereoOutput)
        processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    if (hasStereoOutput)
        meters.correlation.store (Imaging::correlation (buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples),
                                  std::memory_order_relaxed);

    meters.outputPeak.store (buffer.getMagnitude (0, numSamples), std::memory_order_relaxed);
}

void DodizuProcessor::processStereo (float* left, float* right, int numSamples) noexcept
{
    const auto width = widthParam->load (std::memory_order_relaxed);
    const auto cornerHz = monoBelowParam->load (std::memory_order_relaxed);
    const auto balance = balanceParam->load (std::memory_order_relaxed);

    sideGain = width / 100.0f;

    const auto filterActive = cornerHz > Params::monoMakerOffAtOrBelow;

    if (filterActive)
    {
        const auto hp = Imaging::designSideHighPass (cornerHz, sampleRate);
        b0 = hp.b0;
        b1 = hp.b1;
        b2 = hp.b2;
        a1 = hp.a1;
        a2 = hp.a2;
    }

    const auto gains = Imaging::balanceGains (balance);
    leftGain = gains.left;
    rightGain = gains.right;

    if (! filterActive)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto mid = (left[i] + right[i]) * 0.5f;
            const auto side = ((left[i] - right[i]) * 0.5f) * sideGain;
            left[i] = (mid + side) * leftGain;
            right[i] = (mid - side) * rightGain;
        }

        return;
    }

    auto s1 = z1;
    auto s2 = z2;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        const auto x = static_cast<double> (((left[i] - right[i]) * 0.5f) * sideGain);

        // Transposed direct form II; s2 is still the previous sample's when s1 is updated.
        const auto y = b0 * x + s1;
        s1 = (b1 * x - a1 * y) + s2;
        s2 = b2 * x - a2 * y;

        const auto side = static_cast<float> (y);
        left[i] = (mid + side) * leftGain;
        right[i] = (mid - side) * rightGain;
    }

    // One NaN or inf in the input would otherwise stay in the recursion for good and silence
    // the side until the host prepared the plug-in again.
    if (! std::isfinite (s1) || ! std::isfinite (s2))
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    z1 = s1;
    z2 = s2;
}

double DodizuProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool DodizuProcessor::acceptsMidi() const
{
    return false;
}

bool DodizuProcessor::producesMidi() const
{
    return false;
}

bool DodizuProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* DodizuProcessor::createEditor()
{
    return new DodizuEditor (*this);
}

bool DodizuProcessor::hasEditor() const
{
    return true;
}

int DodizuProcessor::getNumPrograms()
{
    return static_cast<int> (Presets::getFactoryPresets().size());
}

int DodizuProcessor::getCurrentProgram()
{
    return currentProgram;
}

void DodizuProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    currentProgram = index;

    const auto& presets = Presets::getFactoryPresets();

    if (index >= static_cast<int> (presets.size()))
        return;

    for (const auto& [id, value] : presets[static_cast<size_t> (index)].values)
        if (auto* parameter = apvts.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

const juce::String DodizuProcessor::getProgramName (int index)
{
    const auto& presets = Presets::getFactoryPresets();

    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};

    return presets[static_cast<size_t> (index)].name;
}

void DodizuProcessor::changeProgramName (int, const juce::String&)
{
}

void DodizuProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (! state.isValid())
        return;

    juce::MemoryOutputStream stream (destData, false);
    state.writeToStream (stream);
}

void DodizuProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    juce::MemoryInputStream stream (data, static_cast<size_t> (sizeInBytes), false);
    auto state = juce::ValueTree::readFromStream (stream);

    if (StateRestore::prepareLoadedState (state, apvts))
        apvts.replaceState (state);
}

bool DodizuProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new DodizuProcessor();
}
