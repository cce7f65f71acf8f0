#include "ui/KnobSlider.h"

namespace velk::ui
{
void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    gesture.reset();

    if (! isEnabled())
    {
        press = Press::none;
        return;
    }

    if (e.mods.isPopupMenu())
    {
        press = Press::contextMenu;

        if (onContextMenu != nullptr)
            onContextMenu (e);

        return;
    }

    // Anything but a plain or Shift press (JUCE resets the knob on Alt-click) is JUCE's to handle.
    if (e.mods.withoutMouseButtons().withoutFlags (juce::ModifierKeys::shiftModifier) != juce::ModifierKeys()
        || getMaximum() <= getMinimum())
    {
        press = Press::passedOn;
        juce::Slider::mouseDown (e);
        return;
    }

    press = Press::drag;
    hideTextBox (true);
    dragProportion = valueToProportionOfLength (getValue());
    lastDragPosition = e.position;
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (press == Press::passedOn)
    {
        juce::Slider::mouseDrag (e);
        return;
    }

    if (press != Press::drag)
        return;

    // Measured from the previous event rather than from the press, so that pressing or letting go
    // of Shift changes only how the next movement counts.
    const auto movement = static_cast<double> ((e.position.x - lastDragPosition.x) + (lastDragPosition.y - e.position.y));
    lastDragPosition = e.position;

    const auto pixelsForFullTravel = static_cast<double> (getMouseDragSensitivity()) * (e.mods.isShiftDown() ? fineDragFactor : 1.0);
    dragProportion = juce::jlimit (0.0, 1.0, dragProportion + movement / pixelsForFullTravel);

    // The parameter snaps (whole percent, whole hertz), so a fine movement often changes nothing yet.
    const auto newValue = getNormalisableRange().snapToLegalValue (proportionOfLengthToValue (dragProportion));

    if (juce::approximatelyEqual (newValue, getValue()))
        return;

    if (gesture == nullptr)
        gesture = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

    setValue (newValue, juce::sendNotificationSync);
}

void KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    if (press == Press::passedOn)
        juce::Slider::mouseUp (e);

    gesture.reset();
    press = Press::none;
}
}
