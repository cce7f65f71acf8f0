#include "ui/Theme.h"

namespace velk::ui
{
Theme obsidianTheme()
{
    return {
        juce::Colour (0xff0c0c0e), // background
        juce::Colour (0xff141417), // surface
        juce::Colour (0xff1a1a1e), // knobFace
        juce::Colour (0xff26262b), // track
        juce::Colour (0xff34343b), // outline
        juce::Colour (0xffe8b24c), // accent
        juce::Colour (0xfff3d38a), // accentLight
        juce::Colour (0xffc9922f), // accentDark
        juce::Colour (0xff8a2f1c), // ember
        juce::Colour (0xff37b9a8), // teal
        juce::Colour (0xff7fe6d6), // tealLight
        juce::Colour (0xffeceae6), // text
        juce::Colour (0xffa6988a), // textMuted
        juce::Colour (0xff6f6357), // textDim
        juce::Colour (0xffff5c4d), // red
        juce::Colour (0xff8fcb6e), // green
        12.0f,                     // metricL
        0.16f,                     // arcThicknessRatio
        6.0f,                      // metricS
        22.0f,                     // fontXL
        15.0f,                     // fontL
        12.0f,                     // fontM
        11.0f,                     // fontS
        10.0f,                     // fontXS
    };
}

Theme& mutableTheme()
{
    static Theme theme = obsidianTheme();
    return theme;
}

juce::Font monoFont (float height, bool)
{
    return juce::Font (juce::FontOptions()
                           .withName (juce::Font::getDefaultMonospacedFontName())
                           .withHeight (height)
                           .withStyle ("Bold"));
}

juce::Font sansFont (float height, bool bold)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}
}
