#include "ui/MeterComponent.h"

#include "ui/Theme.h"

#include <cmath>

namespace velk::ui
{
MeterComponent::MeterComponent (const MeterValues& sourceIn, Kind kindIn, juce::String labelIn)
    : source (sourceIn), kind (kindIn), label (std::move (labelIn))
{
    startTimer (33);
}

MeterComponent::~MeterComponent()
{
    stopTimer();
}

void MeterComponent::timerCallback()
{
    const auto peak = (kind == Kind::input ? source.inputPeak : source.outputPeak).load (std::memory_order_relaxed);

    auto target = 0.0f;
    if (peak > 0.0f)
        target = (juce::jmax (20.0f * std::log10 (peak), -60.0f) + 60.0f) / 60.0f;
    target = juce::jlimit (0.0f, 1.0f, target);

    // Rise at once to a new peak; fall back by a fifth of the remaining way per tick.
    if (level < target)
        level = target;
    else
        level += (target - level) * 0.2f;

    repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto& theme = mutableTheme();

    auto bounds = getLocalBounds();
    const auto captionHeight = juce::jmin (15, bounds.getHeight());
    const auto caption = bounds.removeFromBottom (captionHeight);

    g.setColour (theme.textDim);
    g.setFont (monoFont (theme.fontXS));
    g.drawText (label, caption, juce::Justification::centred, true);

    const juce::Rectangle<float> track (2.0f, 2.0f,
                                        juce::jmax (0.0f, static_cast<float> (getWidth()) - 4.0f),
                                        juce::jmax (0.0f, static_cast<float> (getHeight() - captionHeight) - 4.0f));
    g.setColour (theme.track);
    g.fillRoundedRectangle (track, 3.0f);

    const auto barColour = level > 0.92f ? theme.red
                         : kind == Kind::input ? theme.teal
                                               : theme.accent;
    g.setColour (barColour);
    g.fillRoundedRectangle (track.withTop (track.getBottom() - level * track.getHeight()), 3.0f);
}
}
