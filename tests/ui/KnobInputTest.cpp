#include "UiHelpers.h"

#include "plugin/Params.h"
#include "plugin/PluginProcessor.h"
#include "ui/LabeledKnob.h"

#include <gtest/gtest.h>

using namespace ui_helpers;

namespace
{
// What a host learns about one parameter: gestures and values, in order ("begin", "148", "end").
struct HostView final : juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::RangedAudioParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float normalised) override
    {
        events.push_back (juce::String (parameter.convertFrom0to1 (normalised)).toStdString());
    }

    void parameterGestureChanged (int, bool starting) override { events.emplace_back (starting ? "begin" : "end"); }

    juce::RangedAudioParameter& parameter;
    std::vector<std::string> events;
};

struct Knob
{
    explicit Knob (const char* id) : knob (processor.apvts, id, "CAPTION"), host (*processor.apvts.getParameter (id))
    {
        knob.setSize (152, 226);
    }

    juce::Slider& slider() { return knob.getSlider(); }

    // A press at the knob's centre, moves by these offsets with these modifiers, and a release.
    void drag (std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> moves, juce::ModifierKeys atPress = {})
    {
        const auto start = slider().getLocalBounds().getCentre().toFloat();
        const auto left = juce::ModifierKeys::leftButtonModifier;
        slider().mouseDown (pointerAt (slider(), start, atPress.withFlags (left), start));
        auto last = start;
        auto mods = atPress;
        for (const auto& [offset, held] : moves)
        {
            last = start + offset;
            mods = held;
            slider().mouseDrag (pointerAt (slider(), last, mods.withFlags (left), start));
        }
        slider().mouseUp (pointerAt (slider(), last, mods, start));
    }

    DodizuProcessor processor;
    velk::ui::LabeledKnob knob;
    HostView host;
};

const juce::ModifierKeys shift = juce::ModifierKeys::shiftModifier;
}

// Upwards or to the right raises a knob: 250 pixels cover the whole travel, 2500 with Shift held,
// and taking Shift on or off halfway changes only how the rest of the movement counts.
TEST (KnobInput, DragsMoveTheValueAndShiftMovesItTenTimesFiner)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<juce::Point<float>, juce::ModifierKeys>> moves;
        float width;
    };

    const Case cases[] = {
        { "60 px up", { { { 0.0f, -30.0f }, {} }, { { 0.0f, -60.0f }, {} } }, 148.0f },
        { "60 px right", { { { 60.0f, 0.0f }, {} } }, 148.0f },
        { "60 px down", { { { 0.0f, 60.0f }, {} } }, 52.0f },
        { "60 px up with Shift", { { { 0.0f, -30.0f }, shift }, { { 0.0f, -60.0f }, shift } }, 105.0f },
        { "30 px, then Shift for 30 more", { { { 0.0f, -30.0f }, {} }, { { 0.0f, -60.0f }, shift } }, 126.0f },
        { "30 px with Shift, then without", { { { 0.0f, -30.0f }, shift }, { { 0.0f, -60.0f }, {} } }, 126.0f },
        { "far past the end and back 25 px", { { { 0.0f, -600.0f }, {} }, { { 0.0f, -575.0f }, {} } }, 180.0f },
    };

    for (const auto& c : cases)
    {
        Knob k (Params::width);
        k.drag (c.moves);
        EXPECT_FLOAT_EQ (k.processor.apvts.getRawParameterValue (Params::width)->load(), c.width) << c.what;
        ASSERT_GE (k.host.events.size(), 3u) << c.what;
        EXPECT_EQ (k.host.events.front(), "begin") << c.what;
        EXPECT_EQ (k.host.events.back(), "end") << c.what;
        EXPECT_EQ (std::count (k.host.events.begin(), k.host.events.end(), "begin"), 1) << c.what << ": one touch for the whole drag";
        EXPECT_EQ (std::count (k.host.events.begin(), k.host.events.end(), "end"), 1) << c.what;
    }
}

// A knob with a skewed range moves along its travel, not its values: on the mono-maker a
// Shift-drag ten times as long lands where the plain drag does.
TEST (KnobInput, FineDragFollowsTheKnobsTravelOnASkewedRange)
{
    for (const auto& [pixels, hertz] : { std::pair { 50.0f, 29.0f }, std::pair { 125.0f, 105.0f } })
    {
        Knob plain (Params::monoBelow), fine (Params::monoBelow);
        plain.drag ({ { { 0.0f, -pixels }, {} } });
        fine.drag ({ { { 0.0f, -10.0f * pixels }, shift } });

        EXPECT_FLOAT_EQ (plain.processor.apvts.getRawParameterValue (Params::monoBelow)->load(), hertz) << pixels;
        EXPECT_FLOAT_EQ (fine.processor.apvts.getRawParameterValue (Params::monoBelow)->load(), hertz) << pixels;
    }
}

// Clicks that move nothing tell the host nothing, so a double-click is the reset's own gesture:
// begin, the default, end.
TEST (KnobInput, ADoubleClickResetsTheDefaultAsOneGesture)
{
    Knob k (Params::balance);
    k.drag ({ { { 0.0f, -50.0f }, {} } }); // to 0.4
    ASSERT_FLOAT_EQ (k.processor.apvts.getRawParameterValue (Params::balance)->load(), 0.4f);
    k.host.events.clear();

    const auto centre = k.slider().getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (int click = 1; click <= 2; ++click)
    {
        k.slider().mouseDown (pointerAt (k.slider(), centre, left, centre, click));
        k.slider().mouseUp (pointerAt (k.slider(), centre, {}, centre, click));
    }
    k.slider().mouseDoubleClick (pointerAt (k.slider(), centre, {}, centre, 2));

    EXPECT_EQ (k.host.events, (std::vector<std::string> { "begin", "0", "end" }));
    EXPECT_FLOAT_EQ (k.processor.apvts.getRawParameterValue (Params::balance)->load(), 0.0f);

    // Alt-click does the same in one click.
    k.drag ({ { { 0.0f, -50.0f }, {} } });
    k.host.events.clear();
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    k.slider().mouseDown (pointerAt (k.slider(), centre, alt, centre));
    k.slider().mouseUp (pointerAt (k.slider(), centre, juce::ModifierKeys::altModifier, centre));
    EXPECT_EQ (k.host.events, (std::vector<std::string> { "begin", "0", "end" }));
}

TEST (KnobInput, EachWheelStepIsAGestureInTheWheelsDirection)
{
    Knob k (Params::width);
    const auto centre = k.slider().getLocalBounds().getCentre().toFloat();

    juce::MouseWheelDetails up {};
    up.deltaY = 0.25f;
    k.slider().mouseWheelMove (pointerAt (k.slider(), centre, {}, centre), up);
    const auto raised = k.processor.apvts.getRawParameterValue (Params::width)->load();
    EXPECT_GT (raised, 100.0f);

    juce::Thread::sleep (2); // JUCE drops a second wheel event with the same time stamp
    auto down = up;
    down.deltaY = -0.25f;
    k.slider().mouseWheelMove (pointerAt (k.slider(), centre, {}, centre), down);
    EXPECT_LT (k.processor.apvts.getRawParameterValue (Params::width)->load(), raised);

    ASSERT_EQ (k.host.events.size(), 6u);
    EXPECT_EQ (k.host.events[0], "begin");
    EXPECT_EQ (k.host.events[2], "end");
    EXPECT_EQ (k.host.events[3], "begin");
    EXPECT_EQ (k.host.events[5], "end");
}

// A right-click asks for the context menu and leaves the knob alone, including when no menu is
// there to show (a knob outside an editor, a host without one).
TEST (KnobInput, ARightClickAsksForTheMenuAndMovesNothing)
{
    Knob k (Params::width);
    const auto centre = k.slider().getLocalBounds().getCentre().toFloat();
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    k.slider().mouseDown (pointerAt (k.slider(), centre, right, centre));
    k.slider().mouseDrag (pointerAt (k.slider(), centre.translated (0.0f, -40.0f), right, centre));
    k.slider().mouseUp (pointerAt (k.slider(), centre.translated (0.0f, -40.0f), {}, centre));
    EXPECT_TRUE (k.host.events.empty());

    int asked = 0;
    static_cast<velk::ui::KnobSlider&> (k.slider()).onContextMenu = [&] (const juce::MouseEvent& e)
    {
        ++asked;
        EXPECT_EQ (e.getPosition(), centre.toInt());
    };
    k.slider().mouseDown (pointerAt (k.slider(), centre, right, centre));
    k.slider().mouseUp (pointerAt (k.slider(), centre, {}, centre));
    EXPECT_EQ (asked, 1);
    EXPECT_TRUE (k.host.events.empty());
    EXPECT_FLOAT_EQ (k.processor.apvts.getRawParameterValue (Params::width)->load(), 100.0f);
}
