#include "BenchCommon.h"
#include "EditorChildren.h"

#include "plugin/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

// What the open editor costs the message thread: painting the whole window, and one tick of each
// meter (its timer callback plus the repaint of its area, which a host window performs by
// painting the editor's component tree clipped to that area into an image of the area's size).
namespace
{
struct OpenEditor
{
    OpenEditor() : editor (dynamic_cast<DodizuEditor*> (processor.createEditorIfNeeded())) {}
    ~OpenEditor() { processor.editorBeingDeleted (editor.get()); }

    const juce::ScopedJuceInitialiser_GUI juce;
    DodizuProcessor processor;
    std::unique_ptr<DodizuEditor> editor;
};

void editorFullPaint (benchmark::State& state)
{
    OpenEditor open;
    auto& editor = *open.editor;
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());

    // The first paint loads fonts and text tables once per process; an open editor is past that.
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}

// Paints the editor's tree clipped to one child's bounds, as the host window does for a repaint.
void repaintArea (DodizuEditor& editor, juce::Image& image, juce::Rectangle<int> area)
{
    juce::Graphics g (image);
    g.setOrigin (-area.getPosition());
    g.reduceClipRegion (area);
    editor.paintEntireComponent (g, true);
}

// Each iteration moves the meter's value between a loud and a quiet reading, so that the bar
// jumps up, falls back and changes colour as it does with music playing.
void meterTick (benchmark::State& state,
                const char* meterID,
                const std::function<void (juce::Component&)>& tick,
                const std::function<void (MeterValues&, bool)>& setReading)
{
    OpenEditor open;
    auto& editor = *open.editor;
    auto& meter = testing_helpers::editorChild<juce::Component> (editor, meterID);
    const auto area = meter.getBounds();
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    bool loud = false;

    // The first paint loads fonts and text tables once per process; an open editor is past that.
    tick (meter);
    repaintArea (editor, image, area);

    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop idiom
    {
        loud = ! loud;
        setReading (open.processor.meters, loud);
        tick (meter);
        repaintArea (editor, image, area);
        benchmark::ClobberMemory();
    }
}

void inputMeterTick (benchmark::State& state)
{
    meterTick (
        state, "inputMeter",
        [] (juce::Component& c) { static_cast<velk::ui::MeterComponent&> (c).tick(); },
        [] (MeterValues& m, bool loud) { m.inputPeak.store (loud ? 0.97f : 0.02f); });
}

void outputMeterTick (benchmark::State& state)
{
    meterTick (
        state, "outputMeter",
        [] (juce::Component& c) { static_cast<velk::ui::MeterComponent&> (c).tick(); },
        [] (MeterValues& m, bool loud) { m.outputPeak.store (loud ? 0.97f : 0.02f); });
}

void correlationMeterTick (benchmark::State& state)
{
    meterTick (
        state, "correlation",
        [] (juce::Component& c) { static_cast<velk::ui::CorrelationMeter&> (c).tick(); },
        [] (MeterValues& m, bool loud) { m.correlation.store (loud ? 0.8f : -0.35f); });
}
}

BENCHMARK (editorFullPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (inputMeterTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (outputMeterTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (correlationMeterTick)->Unit (benchmark::kMicrosecond);
