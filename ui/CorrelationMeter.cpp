#include "ui/CorrelationMeter.h"

#include "ui/MeterReading.h"
#include "ui/Theme.h"

#include <cmath>

namespace velk::ui
{
CorrelationMeter::CorrelationMeter (const MeterValues& sourceIn, MeterClock* clockIn)
    : source (sourceIn),
      clock (clockIn),
      reading (readSource()),
      readingOnScreen (reading)
{
    if (clock != nullptr)
        clock->add (*this);
}

CorrelationMeter::~CorrelationMeter()
{
    if (clock != nullptr)
        clock->remove (*this);
}

float CorrelationMeter::readSource() const noexcept
{
    // A block of non-finite audio gives a non-finite correlation; it shows as no bar.
    const auto v = source.correlation.load (std::memory_order_relaxed);
    return std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f;
}

void CorrelationMeter::tick()
{
    reading = readSource();
    repaintWhatMoved();
}

// A value that holds costs no drawing, and a change only the strip the bar's end passed through.
void CorrelationMeter::repaintWhatMoved()
{
    constexpr float unseen = 1.0f / 32.0f; // of a pixel
    constexpr float cornerSize = 4.0f;

    const auto track = trackArea();
    const auto half = track.getWidth() * 0.5f;
    const auto centre = track.getCentreX();
    const auto oldEnd = centre + readingOnScreen * half;
    const auto newEnd = centre + reading * half;

    if (track.isEmpty())
        readingOnScreen = reading;

    if (track.isEmpty() || std::abs (newEnd - oldEnd) < unseen)
        return;

    readingOnScreen = reading;

    // Rounded ends reach a corner's size inside the bar; a bar shorter than two corners is
    // reshaped as a whole, so then the strip reaches back to the centre. A change of sign
    // passes the centre anyway, recolouring the whole bar.
    auto left = juce::jmin (oldEnd, newEnd);
    auto right = juce::jmax (oldEnd, newEnd);

    if (std::abs (oldEnd - centre) < 2.0f * cornerSize || std::abs (newEnd - centre) < 2.0f * cornerSize)
    {
        left = juce::jmin (left, centre);
        right = juce::jmax (right, centre);
    }

    const auto strip = juce::Rectangle<float>::leftTopRightBottom (left - cornerSize - 1.0f, track.getY(),
                                                                   right + cornerSize + 1.0f, track.getBottom());
    repaint (strip.getIntersection (track).getSmallestIntegerContainer());
}

juce::Rectangle<float> CorrelationMeter::trackArea() const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto captionHeight = juce::jmin (15.0f, height);

    return { 2.0f, captionHeight + 4.0f, juce::jmax (0.0f, width - 4.0f), juce::jmax (0.0f, height - captionHeight - 8.0f) };
}

std::unique_ptr<juce::AccessibilityHandler> CorrelationMeter::createAccessibilityHandler()
{
    return std::make_unique<MeterReading> (*this, juce::Range<double> (-1.0, 1.0),
                                           [this] { return static_cast<double> (reading); },
                                           [] (double correlation) { return correlationReadingText (correlation); });
}

void CorrelationMeter::paint (juce::Graphics& g)
{
    const auto& theme = mutableTheme();
    const auto width = static_cast<float> (getWidth());

    const auto captionHeight = juce::jmin (15.0f, static_cast<float> (getHeight()));
    g.setColour (theme.textDim);
    g.setFont (monoFont (theme.fontXS));
    g.drawText ("CORRELATION", juce::Rectangle<float> (0.0f, 0.0f, width, captionHeight), juce::Justification::centred, true);

    const auto track = trackArea();
    g.setColour (theme.track);
    g.fillRoundedRectangle (track, 4.0f);

    const auto v = reading;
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
