#include "ui/MeterComponent.h"

#include "ui/MeterReading.h"
#include "ui/Theme.h"

#include <cmath>

namespace velk::ui
{
MeterComponent::MeterComponent (const MeterValues& sourceIn, Kind kindIn, juce::String labelIn, MeterClock* clockIn)
    : source (sourceIn), clock (clockIn), kind (kindIn), label (std::move (labelIn))
{
    if (clock != nullptr)
        clock->add (*this);
}

MeterComponent::~MeterComponent()
{
    if (clock != nullptr)
        clock->remove (*this);
}

void MeterComponent::tick()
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

    repaintWhatMoved();
}

// A steady signal, silence and an empty bar then cost no drawing at all, and a moving bar only
// the strip its top passed through: the rest of the picture is the same as before.
void MeterComponent::repaintWhatMoved()
{
    constexpr float unseen = 1.0f / 32.0f; // of a pixel
    constexpr float cornerSize = 3.0f;

    const auto track = trackArea();
    const auto oldTop = track.getBottom() - levelOnScreen * track.getHeight();
    const auto newTop = track.getBottom() - level * track.getHeight();
    const auto colourChanged = isRed (level) != isRed (levelOnScreen);

    // Without a track there is no bar to show; whenever it gets a size, all of it is painted.
    if (track.isEmpty())
        levelOnScreen = level;

    if (track.isEmpty() || (! colourChanged && std::abs (newTop - oldTop) < unseen))
        return;

    levelOnScreen = level;

    // The bar's rounded top reaches a corner's size below its edge, antialiasing a pixel above.
    const auto strip = colourChanged ? track
                                     : juce::Rectangle<float>::leftTopRightBottom (track.getX(), juce::jmin (oldTop, newTop) - 1.0f,
                                                                                   track.getRight(), juce::jmax (oldTop, newTop) + 2.0f * cornerSize + 1.0f);
    repaint (strip.getIntersection (track).getSmallestIntegerContainer());
}

juce::Rectangle<float> MeterComponent::trackArea() const
{
    const auto captionHeight = juce::jmin (15, getHeight());
    return { 2.0f, 2.0f,
             juce::jmax (0.0f, static_cast<float> (getWidth()) - 4.0f),
             juce::jmax (0.0f, static_cast<float> (getHeight() - captionHeight) - 4.0f) };
}

std::unique_ptr<juce::AccessibilityHandler> MeterComponent::createAccessibilityHandler()
{
    return std::make_unique<MeterReading> (*this, juce::Range<double> (-60.0, 0.0),
                                           [this] { return getReadingDecibels(); },
                                           [] (double decibels) { return levelReadingText (decibels); });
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

    const auto track = trackArea();
    g.setColour (theme.track);
    g.fillRoundedRectangle (track, 3.0f);

    const auto barColour = isRed (level) ? theme.red
                         : kind == Kind::input ? theme.teal
                                               : theme.accent;
    g.setColour (barColour);
    g.fillRoundedRectangle (track.withTop (track.getBottom() - level * track.getHeight()), 3.0f);
}
}
