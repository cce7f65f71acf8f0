#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Arbitrary bytes as a saved state, then a save and a processed block, as a host does when it
// opens a project. Anything that crashes, trips a sanitizer, hangs, leaves a parameter or a
// sample non-finite, or saves a state that does not load back to itself is a finding.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Kept for the life of the process: libFuzzer leaves through exit(), and JUCE's own statics
    // may already be gone by the time a static initialiser here would be destroyed.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    (void) juce;

    DodizuProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    processor.setStateInformation (data, static_cast<int> (std::min<std::size_t> (size, 1u << 30)));

    for (auto* parameter : processor.getParameters())
    {
        const auto value = parameter->getValue();
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            std::abort();
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // What was loaded must survive a save and a load unchanged, or every reopening of the
    // project would change it again.
    processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    if (again != saved)
        std::abort();

    juce::AudioBuffer<float> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, std::sin (0.1f * (float) i));
        buffer.setSample (1, i, std::cos (0.07f * (float) i));
    }

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                std::abort();

    return 0;
}
