#include "ui/SwitchButton.h"

namespace velk::ui
{
namespace
{
    class OnOffText final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit OnOffText (juce::Button& b) : button (b) {}

        // Screen readers change the switch with the toggle action, as for any toggle button.
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return button.getToggleState() ? "On" : "Off"; }
        void setValueAsString (const juce::String&) override {}

    private:
        juce::Button& button;
    };

    // As a click does, with the click reported at once, so the parameter follows.
    void flip (juce::Button& b)
    {
        b.setToggleState (! b.getToggleState(), juce::sendNotification);
    }

    class SwitchAccessibility final : public juce::AccessibilityHandler
    {
    public:
        explicit SwitchAccessibility (juce::Button& b)
            : juce::AccessibilityHandler (b, juce::AccessibilityRole::toggleButton,
                                          juce::AccessibilityActions()
                                              .addAction (juce::AccessibilityActionType::press, [&b] { flip (b); })
                                              .addAction (juce::AccessibilityActionType::toggle, [&b] { flip (b); }),
                                          Interfaces { std::make_unique<OnOffText> (b) }),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return button.getToggleState() ? state.withChecked() : state;
        }

        juce::String getTitle() const override
        {
            const auto title = juce::AccessibilityHandler::getTitle();
            return title.isNotEmpty() ? title : button.getButtonText();
        }

    private:
        juce::Button& button;
    };
}

SwitchButton::SwitchButton (const juce::String& caption)
    : juce::TextButton (caption)
{
    setClickingTogglesState (true);
}

void SwitchButton::mouseDown (const juce::MouseEvent& e)
{
    contextClick = e.mods.isPopupMenu();

    if (! contextClick)
    {
        juce::TextButton::mouseDown (e);
        return;
    }

    if (onContextMenu != nullptr && isEnabled())
        onContextMenu (e);
}

void SwitchButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! contextClick)
        juce::TextButton::mouseDrag (e);
}

void SwitchButton::mouseUp (const juce::MouseEvent& e)
{
    if (! contextClick)
        juce::TextButton::mouseUp (e);

    contextClick = false;
}

std::unique_ptr<juce::AccessibilityHandler> SwitchButton::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibility> (*this);
}
}
