#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

// The cost of restoring an ordinary saved state, as a host does when a project opens.
namespace
{
juce::MemoryBlock defaultState()
{
    DodizuProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreDefaultState (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    DodizuProcessor p;
    const auto blob = defaultState();

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
        p.setStateInformation (blob.getData(), (int) blob.getSize());

    state.SetLabel (std::to_string (blob.getSize()) + " bytes");
}

void readDefaultStateTree (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto blob = defaultState();

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
        benchmark::DoNotOptimize (juce::ValueTree::readFromData (blob.getData(), blob.getSize()));
}

// Floor: copying the same bytes.
void copyStateBytes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto blob = defaultState();

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        juce::MemoryBlock copy (blob);
        benchmark::DoNotOptimize (copy.getData());
    }
}
}

BENCHMARK (restoreDefaultState);
BENCHMARK (readDefaultStateTree);
BENCHMARK (copyStateBytes);
