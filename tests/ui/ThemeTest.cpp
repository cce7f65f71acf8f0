/*
 * Checks the theme: every colour and size of the Obsidian palette, the one shared instance that
 * starts out holding those values, and the two font helpers with their bold handling.
 */
#include "ui/Theme.h"

#include <gtest/gtest.h>

using velk::ui::Theme;

TEST (Theme, ObsidianHoldsTheWholePalette)
{
    const auto theme = velk::ui::obsidianTheme();

    struct Case
    {
        // A pointer to member lets one table check each colour field by name.
        juce::Colour Theme::*field;
        const char* name;
        juce::uint32 argb;
    };

    const Case colours[] = {
        { &Theme::background, "background", 0xff0c0c0e }, { &Theme::surface, "surface", 0xff141417 },
        { &Theme::knobFace, "knobFace", 0xff1a1a1e },     { &Theme::track, "track", 0xff26262b },
        { &Theme::outline, "outline", 0xff34343b },       { &Theme::accent, "accent", 0xffe8b24c },
        { &Theme::accentLight, "accentLight", 0xfff3d38a }, { &Theme::accentDark, "accentDark", 0xffc9922f },
        { &Theme::ember, "ember", 0xff8a2f1c },           { &Theme::teal, "teal", 0xff37b9a8 },
        { &Theme::tealLight, "tealLight", 0xff7fe6d6 },   { &Theme::text, "text", 0xffeceae6 },
        { &Theme::textMuted, "textMuted", 0xffa6988a },   { &Theme::textDim, "textDim", 0xff6f6357 },
        { &Theme::red, "red", 0xffff5c4d },               { &Theme::green, "green", 0xff8fcb6e },
    };

    for (const auto& c : colours)
        EXPECT_EQ ((theme.*c.field).getARGB(), c.argb) << c.name;

    EXPECT_EQ (theme.metricL, 12.0f);
    EXPECT_EQ (theme.arcThicknessRatio, 0.16f);
    EXPECT_EQ (theme.metricS, 6.0f);
    EXPECT_EQ (theme.fontXL, 22.0f);
    EXPECT_EQ (theme.fontL, 15.0f);
    EXPECT_EQ (theme.fontM, 12.0f);
    EXPECT_EQ (theme.fontS, 11.0f);
    EXPECT_EQ (theme.fontXS, 10.0f);
}

TEST (Theme, TheSharedInstanceIsOneObjectHoldingTheObsidianValues)
{
    auto& first = velk::ui::mutableTheme();
    EXPECT_EQ (&first, &velk::ui::mutableTheme());

    const auto obsidian = velk::ui::obsidianTheme();
    // Comparing the raw bytes covers every field, including the metrics that the table above
    // leaves out.
    EXPECT_EQ (std::memcmp (&first, &obsidian, sizeof (Theme)), 0);
}

TEST (Theme, MonoFontIsAlwaysBoldMonospacedAtAPixelHeight)
{
    for (const float height : { 10.0f, 11.0f, 12.0f })
    {
        const auto font = velk::ui::monoFont (height, false);
        // monoFont ignores its bold flag and is bold either way.
        EXPECT_EQ (font, velk::ui::monoFont (height, true));
        EXPECT_EQ (font, velk::ui::monoFont (height));
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        EXPECT_EQ (font.getTypefaceStyle(), "Bold");
        EXPECT_EQ (font.getHeight(), height);
    }
}

TEST (Theme, SansFontIsTheDefaultSansSerifBoldOrRegular)
{
    struct Case
    {
        float height;
        bool bold;
        const char* style;
    };

    // Unlike monoFont, sansFont follows the bold flag.
    for (const auto& c : { Case { 22.0f, true, "Bold" }, Case { 11.0f, false, "Regular" } })
    {
        const auto font = velk::ui::sansFont (c.height, c.bold);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getTypefaceStyle(), c.style);
        EXPECT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.isBold(), c.bold);
    }
}
