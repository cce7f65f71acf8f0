#include "ui/InlineDisplayPicture.h"

#include "ui/Theme.h"

#include <cmath>

namespace velk::ui
{
namespace
{
constexpr int smallestWidth = 24;

// Rows from the top: the text, the width span, the correlation bar; each with its height in
// pixels, 0 when the host's height leaves no room for it.
struct Layout
{
    int pad = 0, gap = 0, text = 0, span = 0, bar = 0;

    int height() const noexcept
    {
        auto total = 2 * pad + bar;
        for (const auto row : { text, span })
            if (row > 0)
                total += row + gap;
        return total;
    }
};

int scaled (int width, float fraction, int minimum, int maximum) noexcept
{
    return juce::jlimit (minimum, maximum, juce::roundToInt (static_cast<float> (width) * fraction));
}

Layout layoutFor (int width, int maxHeight) noexcept
{
    Layout layout;

    if (width < smallestWidth || maxHeight <= 0)
        return layout;

    layout.pad = scaled (width, 0.04f, 2, 8);
    layout.gap = scaled (width, 0.035f, 2, 7);
    layout.text = scaled (width, 0.11f, 9, 14);
    layout.span = scaled (width, 0.05f, 3, 10);
    layout.bar = scaled (width, 0.1f, 6, 20);

    // A low strip keeps the correlation, which moves, over the settings, which the knobs show.
    if (layout.height() > maxHeight)
        layout.span = 0;

    if (layout.height() > maxHeight)
        layout.text = 0;

    if (layout.height() > maxHeight)
    {
        layout.pad = 1;
        layout.bar = maxHeight - 2;
    }

    if (layout.bar < 3)
        return {};

    return layout;
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    return text.isEmpty() ? 0.0f : juce::GlyphArrangement::getStringWidth (font, text);
}

// The width at the left, the mono-maker's corner at the right while it is on: the longest pair of
// their forms that fits side by side, the corner shortened last as it says more.
void drawTexts (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> row, const InlineDisplayReading& reading)
{
    const auto font = monoFont (row.getHeight());
    g.setFont (font);

    const auto width = juce::String (reading.widthPercent) + "%";
    const auto hz = juce::String (reading.monoBelowHz);
    const auto on = reading.monoBelowHz > 0;

    struct Pair
    {
        juce::String width, mono;
    };

    const Pair pairs[] {
        { "WIDTH " + width, on ? "MONO < " + hz + " Hz" : "" },
        { "W " + width, on ? "MONO < " + hz + " Hz" : "" },
        { "W " + width, on ? "MONO < " + hz : "" },
        { width, on ? "MONO<" + hz : "" },
        { width, on ? "<" + hz : "" },
    };

    const auto space = row.getHeight() * 0.6f;
    auto chosen = pairs[std::size (pairs) - 1];

    for (const auto& pair : pairs)
    {
        if (textWidth (font, pair.width) + space + textWidth (font, pair.mono) <= row.getWidth())
        {
            chosen = pair;
            break;
        }
    }

    g.setColour (theme.accent);
    g.drawText (chosen.width, row, juce::Justification::centredLeft, false);

    g.setColour (theme.text);
    g.drawText (chosen.mono, row, juce::Justification::centredRight, false);
}

// The width as a span around the centre: the whole row at 200 %, half of it (the ticks) at
// 100 %, a dot at 0 %.
void drawSpan (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> row, int widthPercent)
{
    const auto centre = row.getCentreX();
    const auto half = row.getWidth() * 0.5f;
    const auto middle = row.getCentreY();

    g.setColour (theme.outline);
    g.fillRect (juce::Rectangle<float> (row.getX(), middle - 0.5f, row.getWidth(), 1.0f));

    g.setColour (theme.textDim);
    for (const auto x : { centre - half * 0.5f, centre + half * 0.5f })
        g.fillRect (juce::Rectangle<float> (x - 0.5f, row.getY(), 1.0f, row.getHeight()));

    const auto reach = juce::jmax (row.getHeight() * 0.5f, half * static_cast<float> (widthPercent) / 200.0f);
    g.setColour (theme.accent);
    g.fillRoundedRectangle (juce::Rectangle<float> (centre - reach, row.getY(), 2.0f * reach, row.getHeight())
                                .reduced (0.0f, row.getHeight() * 0.2f),
                            row.getHeight() * 0.3f);
}

// As the editor's correlation meter: a track, the bar from its centre, the centre line.
void drawCorrelation (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> track, int correlationPercent)
{
    const auto corner = juce::jmin (3.0f, track.getHeight() / 3.0f);
    g.setColour (theme.track);
    g.fillRoundedRectangle (track, corner);

    const auto v = static_cast<float> (juce::jlimit (-100, 100, correlationPercent)) / 100.0f;
    const auto half = track.getWidth() * 0.5f;
    const auto centre = track.getCentreX();
    const auto barLeft = v < 0.0f ? centre + v * half : centre;
    g.setColour (v < 0.0f ? theme.red : theme.teal);
    g.fillRoundedRectangle (juce::Rectangle<float> (barLeft, track.getY(), std::abs (v) * half, track.getHeight()), corner);

    g.setColour (theme.textDim);
    g.fillRect (juce::Rectangle<float> (std::floor (centre), track.getY(), 1.0f, track.getHeight()));
}
}

int InlineDisplayPicture::heightFor (int width, int maxHeight) noexcept
{
    return layoutFor (width, maxHeight).height();
}

const juce::Image& InlineDisplayPicture::render (int width, int maxHeight, const InlineDisplayReading& reading)
{
    const auto layout = layoutFor (width, maxHeight);
    const auto height = layout.height();

    if (height <= 0)
    {
        image = {};
        return image;
    }

    // Kept from one picture to the next while the size holds: the host draws a few times a second.
    if (image.getWidth() != width || image.getHeight() != height)
        image = juce::Image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

    const auto& theme = mutableTheme();
    juce::Graphics g (image);
    g.fillAll (theme.background);

    auto area = juce::Rectangle<int> (width, height).reduced (layout.pad).toFloat();

    if (layout.text > 0)
    {
        drawTexts (g, theme, area.removeFromTop (static_cast<float> (layout.text)), reading);
        area.removeFromTop (static_cast<float> (layout.gap));
    }

    if (layout.span > 0)
    {
        drawSpan (g, theme, area.removeFromTop (static_cast<float> (layout.span)), reading.widthPercent);
        area.removeFromTop (static_cast<float> (layout.gap));
    }

    drawCorrelation (g, theme, area.removeFromTop (static_cast<float> (layout.bar)), reading.correlationPercent);
    return image;
}
}
