#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

namespace testing_helpers
{
// A child of the editor found by its component ID, as a host's test rig finds it, with the type
// the test expects; a missing or differently typed child is a failed test, not a crash.
template <typename ComponentType>
ComponentType& editorChild (juce::Component& editor, const juce::String& componentID)
{
    if (auto* child = dynamic_cast<ComponentType*> (editor.findChildWithID (componentID)))
        return *child;

    throw std::logic_error ("the editor has no child \"" + componentID.toStdString() + "\" of the expected type");
}
}
