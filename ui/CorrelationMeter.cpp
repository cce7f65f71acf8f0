#include "ui/CorrelationMeter.h"

#include "ui/Theme.h"

#include <cmath>

namespace velk::ui
{
CorrelationMeter::CorrelationMeter (const MeterValues& sourceIn)
    : source (sourceIn)
{
    startTimer (50);
}

CorrelationMeter::~CorrelationMeter()
{
    stopTimer();
}

void CorrelationMeter::timerCallback()
{
    repaint();
}

void CorrelationMeter::paint (juce::Graphics& g)
{
    const auto& theme = mutableTheme();
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    const auto captionHeight = juce::jmin (15.0f, height);
    g.setColour (theme.textDim);
    g.setFont (monoFont (theme.fontXS));
    g.drawText ("CORRELATION", juce::Rectangle<float> (0.0f, 0.0f, width, captionHeight), juce::Justification::centred, true);

    const juce::Rectangle<float> track (2.0f, captionHeight + 4.0f,
                                        juce::jmax (0.0f, width - 4.0f),
                                        juce::jmax (0.0f, height - captionHeight - 8.0f));
    g.setColour (theme.track);
    g.fillRoundedRectangle (track, 4.0f);

    // A block of non-finite audio gives a non-finite correlation; it shows as no bar.
    auto v = source.correlation.load (std::memory_order_relaxed);
    v = std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;

    const auto half = track.getWidth() * 0.5f;
    const auto centre = 2.0f + half;
    const auto barLeft = v < 0.0f ? centre + v * half : centre;
    g.setColour (v < 0.0f ? theme.red : theme.teal);
    g.fillRoundedRectangle (juce::Rectangle<float> (barLeft, track.getY(), std::abs (v) * half, track.getHeight()), 4.0f);

    if (track.getHeight() > 0.0f)
    {
        g.setColour (theme.textDim);
        g.drawVerticalLine (static_cast<int> (centre), track.getY(), track.getBottom());
    }
}
}
