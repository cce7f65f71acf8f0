#include "plugin/PluginProcessor.h"

#include "plugin/PluginEditor.h"
#include "plugin/Params.h"
#include "plugin/Presets.h"
#include "plugin/StateRestore.h"

#include <cmath>
#include <cstring>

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
    inlineDisplayRequests.prepare (newSampleRate);
}

void DodizuProcessor::releaseResources()
{
}

void DodizuProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto hasStereoOutput = getTotalNumOutputChannels() >= 2 && buffer.getNumChannels() >= 2;

    if (bypassParam->load (std::memory_order_relaxed) < 0.5f && hasStereoOutput)
    {
        processStereo (buffer);
        return;
    }

    // Nothing changes the audio, so one measurement serves as both peaks.
    const auto peak = buffer.getMagnitude (0, numSamples);
    meters.inputPeak.store (peak, std::memory_order_relaxed);

    if (hasStereoOutput)
        meters.correlation.store (Imaging::correlation (buffer.getReadPointer (0), buffer.getReadPointer (1), numSamples),
                                  std::memory_order_relaxed);

    meters.outputPeak.store (peak, std::memory_order_relaxed);
}

// One block of imaging on channels 0 and 1. Imaging::image measures them as it processes them
// instead of in passes of their own before and after; the peaks and the correlation are the ones
// those passes would give, bit for bit.
void DodizuProcessor::processStereo (juce::AudioBuffer<float>& buffer) noexcept
{
    // A buffer flagged as cleared reads as silent whatever its memory holds.
    const auto inputWasCleared = buffer.hasBeenCleared();

    const auto settings = readBlockSettings();
    const auto filterActive = settings.cornerHz > Params::monoMakerOffAtOrBelow;

    if (filterActive)
        designSideHighPass (settings.cornerHz);

    const auto taps = runImagingPass (buffer, settings.gains, filterActive);

    if (filterActive)
        keepFilterMemoryFinite();

    publishMeters (buffer, taps, inputWasCleared);
}

// Reads the block's parameters once into the engine's gains. The gains also come back by value:
// read back from the members, the pass's arguments would wait on those stores, which costs a
// one-frame block half its time again.
inline DodizuProcessor::BlockSettings DodizuProcessor::readBlockSettings() noexcept
{
    const auto width = widthParam->load (std::memory_order_relaxed);
    const auto cornerHz = monoBelowParam->load (std::memory_order_relaxed);
    const auto balance = balanceParam->load (std::memory_order_relaxed);

    sideGain = width / 100.0f;

    const auto gains = Imaging::balanceGains (balance);
    leftGain = gains.left;
    rightGain = gains.right;

    return { { sideGain, leftGain, rightGain }, cornerHz };
}

inline Imaging::StereoTaps DodizuProcessor::runImagingPass (juce::AudioBuffer<float>& buffer, Imaging::StereoGains gains,
                                                            bool withSideHighPass) noexcept
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto numSamples = buffer.getNumSamples();

    if (! withSideHighPass)
        return Imaging::image (left, right, numSamples, gains);

    return Imaging::imageWithSideHighPass (left, right, numSamples, gains, { b0, b1, b2, a1, a2 }, z1, z2);
}

// One NaN or inf in the input would otherwise stay in the recursion for good and silence the
// side until the host prepared the plug-in again.
inline void DodizuProcessor::keepFilterMemoryFinite() noexcept
{
    if (! std::isfinite (z1) || ! std::isfinite (z2))
    {
        z1 = 0.0;
        z2 = 0.0;
    }
}

inline void DodizuProcessor::publishMeters (const juce::AudioBuffer<float>& buffer, const Imaging::StereoTaps& taps, bool inputWasCleared) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    // Channels from 2 on pass through untouched; they join the peaks as getMagnitude folds them.
    auto inputPeak = inputWasCleared ? 0.0f : taps.inputPeak;
    auto outputPeak = taps.outputPeak;

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
    {
        const auto peak = buffer.getMagnitude (channel, 0, numSamples);
        inputPeak = inputWasCleared ? 0.0f : juce::jmax (inputPeak, peak);
        outputPeak = juce::jmax (outputPeak, peak);
    }

    meters.inputPeak.store (inputPeak, std::memory_order_relaxed);
    meters.correlation.store (Imaging::correlation (taps.sums), std::memory_order_relaxed);
    meters.outputPeak.store (outputPeak, std::memory_order_relaxed);
}

// Coefficients are kept while the corner and the rate are unchanged; designing them costs a
// sine, a cosine and six divisions, more than a short block's samples.
void DodizuProcessor::designSideHighPass (float cornerHz) noexcept
{
    // Compared as bits: the same bits always design the same coefficients.
    if (hasDesign && std::memcmp (&cornerHz, &designedCornerHz, sizeof (float)) == 0
        && std::memcmp (&sampleRate, &designedRate, sizeof (double)) == 0)
        return;

    const auto hp = Imaging::designSideHighPass (cornerHz, sampleRate);
    b0 = hp.b0;
    b1 = hp.b1;
    b2 = hp.b2;
    a1 = hp.a1;
    a2 = hp.a2;

    hasDesign = true;
    designedCornerHz = cornerHz;
    designedRate = sampleRate;
}

velk::ui::InlineDisplayReading DodizuProcessor::inlineDisplayReading() const noexcept
{
    return InlineDisplayRequests::quantise (meters.correlation.load (std::memory_order_relaxed),
                                            widthParam->load (std::memory_order_relaxed),
                                            monoBelowParam->load (std::memory_order_relaxed));
}

bool DodizuProcessor::inlineDisplayNeedsRedraw (int numSamples) noexcept
{
    return inlineDisplayRequests.afterBlock (numSamples, inlineDisplayReading());
}

juce::LV2InlineDisplay::Picture DodizuProcessor::renderInlineDisplay (int width, int maxHeight)
{
    const auto& image = inlineDisplayPicture.render (width, maxHeight, inlineDisplayReading());

    if (! image.isValid())
        return {};

    // The pixels are the image's own and stay where they are until the next picture.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return { pixels.data, pixels.width, pixels.height, pixels.lineStride };
}

DodizuProcessor::EngineState DodizuProcessor::getEngineState() const noexcept
{
    return { sampleRate, b0, b1, b2, a1, a2, z1, z2, sideGain, leftGain, rightGain };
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
