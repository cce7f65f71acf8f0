#include "plugin/StateRestore.h"

#include <cmath>
#include <cstring>

namespace StateRestore
{
namespace
{
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier paramType { "PARAM" };

// A name is written back as the bytes it was read from, but with a length counted from the
// characters those bytes decode to. Bytes that are not the plain UTF-8 form of their characters
// (an overlong form, a lead byte without its continuation) give a different count, and the next
// save would hold the name cut short without its terminator, shifting every byte after it.
bool isWrittenBackAsRead (const juce::Identifier& name)
{
    const auto text = name.toString();
    return text.getNumBytesAsUTF8() == std::strlen (text.toRawUTF8());
}

// Properties and nodes with such names are dropped, so that a save always reads back as itself.
void dropUnwritableNames (juce::ValueTree& tree)
{
    for (int i = tree.getNumProperties(); --i >= 0;)
        if (const auto name = tree.getPropertyName (i); ! isWrittenBackAsRead (name))
            tree.removeProperty (name, nullptr);

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);

        if (isWrittenBackAsRead (child.getType()))
            dropUnwritableNames (child);
        else
            tree.removeChild (i, nullptr);
    }
}

// A parameter's value is kept as the number the parameter reads from it. A non-finite number must
// not reach a parameter, nor be turned into text: a NaN "value" would reach the audio path
// unchecked, and a NaN "id" cannot even be converted to a name. Dropping a non-finite "value"
// gives that parameter its default, exactly as when a project stored none; a child without a
// usable "id" names no parameter.
void keepValuesAsFiniteNumbers (juce::ValueTree& loaded, juce::AudioProcessorValueTreeState& parameters)
{
    const auto isNonFiniteNumber = [] (const juce::var* v)
    {
        return v != nullptr && (v->isDouble() || v->isInt() || v->isInt64()) && ! std::isfinite (static_cast<double> (*v));
    };

    for (auto child : loaded)
    {
        if (isNonFiniteNumber (child.getPropertyPointer (idProperty)))
            child.removeProperty (idProperty, nullptr);

        if (parameters.getParameter (child.getProperty (idProperty).toString()) == nullptr)
            continue;

        // A value held as text is read as the number its text starts with. Text that is not plain
        // UTF-8 is written back changed ("\xb8" as "8") and would read as another number next
        // time, so the value is kept as the number it is read as now.
        if (const auto* text = child.getPropertyPointer (valueProperty); text != nullptr && text->isString())
            child.setProperty (valueProperty, static_cast<double> (static_cast<float> (*text)), nullptr);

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

    dropUnwritableNames (loaded);
    keepValuesAsFiniteNumbers (loaded, parameters);
    keepUnnamedParameters (loaded, parameters);
    return true;
}
}
