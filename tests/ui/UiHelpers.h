#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ui_helpers
{
// Paints a component and its children into a transparent image of its own size.
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

inline juce::uint32 argb (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

// How many pixels of an area satisfy a test: a robust probe for anti-aliased text and shapes.
inline int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& test)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++count;
    return count;
}

inline bool isTransparent (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels (image, area, [] (juce::Colour c) { return c.getAlpha() != 0; }) == 0;
}

inline bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
}

namespace ui_helpers
{
// A mouse event as JUCE hands it to a component, for driving its handlers directly.
inline juce::MouseEvent pointerAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                                   juce::Point<float> downAt = {}, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, position != downAt };
}

// The areas a component asks to have repainted while something runs. JUCE routes a component's
// repaint requests through its cached image when it has one, so one that only listens is put in
// place for the time.
inline std::vector<juce::Rectangle<int>> repaintsDuring (juce::Component& c, const std::function<void()>& action)
{
    struct Listening final : juce::CachedComponentImage
    {
        explicit Listening (std::vector<juce::Rectangle<int>>& a) : areas (a) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate ({ 0, 0, 1 << 20, 1 << 20 }); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            if (listening)
                areas.push_back (area);
            return false;
        }
        void releaseResources() override {}
        std::vector<juce::Rectangle<int>>& areas;
        bool listening = false; // putting it in place repaints
    };

    std::vector<juce::Rectangle<int>> areas;
    const auto wasVisible = c.isVisible();
    c.setVisible (true);
    auto* listener = new Listening (areas);
    c.setCachedComponentImage (listener);
    listener->listening = true;
    action();
    c.setCachedComponentImage (nullptr);
    c.setVisible (wasVisible);
    return areas;
}
}
