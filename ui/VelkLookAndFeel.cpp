#include "ui/VelkLookAndFeel.h"

#include "ui/Theme.h"

namespace velk::ui
{
VelkLookAndFeel::VelkLookAndFeel()
{
    const auto& theme = mutableTheme();

    setColour (juce::ResizableWindow::backgroundColourId, theme.background);
    setColour (juce::Slider::textBoxTextColourId, theme.text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, theme.text);
    setColour (juce::ComboBox::backgroundColourId, theme.background);
    setColour (juce::ComboBox::textColourId, theme.text);
    setColour (juce::ComboBox::outlineColourId, theme.outline);
    setColour (juce::ComboBox::arrowColourId, theme.accent);
    setColour (juce::PopupMenu::backgroundColourId, theme.surface);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent.withAlpha (static_cast<juce::uint8> (0x40)));
    setColour (juce::TextButton::buttonColourId, theme.surface);
    setColour (juce::TextButton::buttonOnColourId, theme.accent);
    setColour (juce::TextButton::textColourOffId, theme.textMuted);
    setColour (juce::TextButton::textColourOnId, theme.background);
}

// The knob depends only on its area, position and angles: enabled, hovered or dragged, and
// whatever colours the slider carries, it looks the same.
void VelkLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle,
                                        float rotaryEndAngle, juce::Slider&)
{
    const auto& theme = mutableTheme();

    const auto area = juce::Rectangle<int> (x, y, width, height).toFloat().reduced (6.0f);
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto centre = area.getCentre();
    const auto thickness = radius * theme.arcThicknessRatio;
    const auto arcRadius = radius - thickness * 0.5f;

    const juce::PathStrokeType arcStroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType glowStroke (thickness * 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (theme.track);
    g.strokePath (track, arcStroke);

    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // Stroked at every position; at the minimum the arc has no length and the track stays bare.
    juce::Path valueArc;
    valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, valueAngle, true);
    g.setColour (theme.accent.withAlpha (static_cast<juce::uint8> (0x40)));
    g.strokePath (valueArc, glowStroke);
    g.setColour (theme.accent);
    g.strokePath (valueArc, arcStroke);

    const auto bodyRadius = radius - thickness * 1.7f;
    const auto body = juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (centre);
    g.setColour (theme.knobFace.brighter (0.1f));
    g.fillEllipse (body);
    g.setColour (theme.outline);
    g.drawEllipse (body, 1.0f);

    // A bar with half-circle ends, from 0.88 of the body radius in to 0.396 of it, pointing up
    // before it is turned to the value angle.
    const auto pointerLength = 0.55f * 0.88f * bodyRadius;
    const auto corner = thickness * 0.32f;
    juce::Path pointer;
    pointer.addRoundedRectangle (-thickness * 0.32f, -0.88f * bodyRadius, thickness * 0.64f, pointerLength,
                                 corner, corner, true, true, true, true);
    pointer.applyTransform (juce::AffineTransform::rotation (valueAngle).translated (centre.x, centre.y));
    g.setColour (theme.accentLight);
    g.fillPath (pointer);
}
}
