#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velk::ui
{
    // What the small picture shows, in the steps it can show them: equal readings draw the same
    // picture, so comparing readings tells whether a new picture is worth asking for.
    struct InlineDisplayReading
    {
        int correlationPercent = 0; // -100 to 100
        int widthPercent = 100;     // 0 to 200
        int monoBelowHz = 0;        // 0 while the mono-maker is off

        bool operator== (const InlineDisplayReading& other) const noexcept
        {
            return correlationPercent == other.correlationPercent && widthPercent == other.widthPercent
                && monoBelowHz == other.monoBelowHz;
        }

        bool operator!= (const InlineDisplayReading& other) const noexcept { return ! operator== (other); }
    };

    // The live picture a host draws in its mixer strip: the width setting as text and as a span
    // around the centre, the mono-maker's corner while it is on, and the correlation as the
    // editor's meter shows it (teal to the right of the centre, red to the left). Laid out for
    // 60 to 200 pixels of width; it takes the height it needs, and drops the span, then the text,
    // when the host offers less.
    class InlineDisplayPicture
    {
    public:
        InlineDisplayPicture() = default;

        // The height drawn for a width, never above maxHeight; 0 when nothing legible fits.
        static int heightFor (int width, int maxHeight) noexcept;

        // Draws into an ARGB image (premultiplied, 32-bit native-endian words: cairo's layout)
        // that stays as it is until the next call; a null image when nothing legible fits.
        const juce::Image& render (int width, int maxHeight, const InlineDisplayReading& reading);

    private:
        juce::Image image;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineDisplayPicture)
    };
}
