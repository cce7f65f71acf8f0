#include "plugin/StateRestore.h"

#include <cmath>

namespace StateRestore
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier paramType { "PARAM" };

// A non-finite value would reach the audio path unchecked; dropping it gives that parameter its
// default, exactly as when a project stored no value for it.
void dropNonFiniteValues (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto child : loaded)
    {
        if (parameters.getParameter (child.getProperty (idProperty).toString()) == nullptr)
            continue;

        const auto* value = child.getPropertyPointer (valueProperty);

        if (value != nullptr && ! std::isfinite (static_cast<double> (*value)))
            child.removeProperty (valueProperty, nullptr);
    }
}

// The parameter state would add a bare child for a parameter the project does not name, and
// that bare child resets the parameter to its default. Naming it with its current value keeps
// it as it was.
void keepUnnamedParameters (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || loaded.getChildWithProperty (idProperty, ranged->getParameterID()).isValid())
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, ranged->getParameterID(), nullptr);
        child.setProperty (valueProperty, parameters.getRawParameterValue (ranged->getParameterID())->load(), nullptr);
        loaded.appendChild (child, nullptr);
    }
}
}

bool prepareLoadedState (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& parameters)
{
    // A foreign tree would replace the state and have its type written into every later save.
    if (! loaded.isValid() || loaded.getType() != parameters.state.getType())
        return false;

    dropNonFiniteValues (loaded, parameters);
    keepUnnamedParameters (loaded, parameters);
    return true;
}
}
