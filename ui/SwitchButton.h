#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velk::ui
{
    // An on/off switch with its caption as text. A left click toggles it; a right-click (or
    // Ctrl-click on macOS) asks for the context menu and leaves the switch alone, where a plain
    // JUCE button would toggle on any mouse button. Screen readers meet it as a toggle button
    // whose value reads "On" or "Off".
    class SwitchButton final : public juce::TextButton
    {
    public:
        explicit SwitchButton (const juce::String& caption);
        ~SwitchButton() override = default;

        // Called on a right-click with the event in this button's coordinates.
        std::function<void (const juce::MouseEvent&)> onContextMenu;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        bool contextClick = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
    };
}
