#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velk::ui
{
    // A knob that drags the way engineers expect: up or right raises the value, Shift makes the
    // same movement ten times finer (switching mid-drag never jumps), and a drag that changes
    // the value is one change gesture from its first move to the release, so hosts record it as
    // one touch. A click that moves nothing starts no gesture at all, which keeps a double-click
    // (JUCE's reset to the default) a single gesture of its own. A right-click asks for the
    // context menu instead of moving the knob. The wheel and double-click keep JUCE's behaviour.
    class KnobSlider final : public juce::Slider
    {
    public:
        KnobSlider() = default;
        ~KnobSlider() override = default;

        // Called on a right-click (or Ctrl-click on macOS) with the event in this knob's
        // coordinates; nothing happens without it.
        std::function<void (const juce::MouseEvent&)> onContextMenu;

        // How much finer a drag with Shift held moves the value.
        static constexpr double fineDragFactor = 10.0;

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        enum class Press
        {
            none,
            drag,      // ours: fine-adjustable, lazy gesture
            contextMenu,
            passedOn   // JUCE's own handling (e.g. Alt-click to reset)
        };

        Press press = Press::none;

        // The drag position along the knob's travel, 0 to 1, before the parameter's snapping,
        // and where the pointer was at the previous drag event.
        double dragProportion = 0.0;
        juce::Point<float> lastDragPosition;

        std::unique_ptr<juce::Slider::ScopedDragNotification> gesture;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
    };
}
