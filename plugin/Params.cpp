/*
 * Builds the plug-in's parameters from the shared range constants and gives each float parameter a
 * value-to-text function and a text-to-value function. The value texts truncate toward zero and
 * print "Off" for the mono-maker and "L"/"C"/"R" for balance. The parsers accept those texts and
 * plain numbers, and return empty for anything else. The lambda that keepingValueOtherwise builds
 * turns an empty result into the parameter's current value. It reads that value through a shared
 * slot, which makeFloat and makeBool fill as soon as the parameter exists.
 */
#include "plugin/Params.h"

namespace Params
{
namespace
{
    // Texts truncate toward zero: 37.9 % reads 37%. Snapped steps are not exact in binary
    // (a balance of 0.6 is stored as 0.59999990, i.e. 59.99999 %), so a margin far smaller than
    // any step keeps every step reading as itself instead of one lower.
    juce::String truncated (float value)
    {
        // For negative values the margin is subtracted, so truncation toward zero still lands on
        // the step: -37.99999 becomes -38.00099 and reads -38.
        constexpr auto margin = 1.0e-3f;
        return juce::String (static_cast<int> (value < 0.0f ? value - margin : value + margin));
    }

    // A plain decimal number, alone or followed by the unit (any case, spaces between allowed).
    // Read without the C library, whose idea of a decimal point follows the host's locale.
    std::optional<float> numberWithUnit (juce::String text, const juce::String& unit)
    {
        text = text.trim();

        // The unit is dropped only at the end: "50 %" becomes "50", while "% 50" keeps its sign
        // and then fails the character check.
        if (unit.isNotEmpty() && text.endsWithIgnoreCase (unit))
            text = text.dropLastCharacters (unit.length()).trimEnd();

        // The sign is set aside only for the checks below; getFloatValue still reads the signed
        // text.
        const auto unsignedPart = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

        // This rejects text with no digit (".", "-"), any other character ("1e3", "5 dB") and more
        // than one point ("1.2.3"). "+12.5%" passes and reads 12.5.
        if (! unsignedPart.containsAnyOf ("0123456789") || ! unsignedPart.containsOnly ("0123456789.")
            || unsignedPart.indexOfChar ('.') != unsignedPart.lastIndexOfChar ('.'))
            return std::nullopt;

        // There is no range check here: "900%" comes back as 900.
        return text.getFloatValue();
    }

    // The parameters keep their value when the text names none: the text-to-value function
    // answers with the parameter's current value, which it reaches through a slot filled once
    // the parameter exists.
    template <typename Parameter, typename Value>
    auto keepingValueOtherwise (std::shared_ptr<Parameter*> slot, std::optional<Value> (*fromText) (const juce::String&))
    {
        return [slot, fromText] (const juce::String& text) -> Value
        {
            if (const auto value = fromText (text))
                return *value;

            // For the bool parameter, get() is already a bool and the cast leaves it as it is.
            return static_cast<Value> ((*slot)->get());
        };
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const FloatInfo& info,
                                                          juce::String (*toText) (float, int),
                                                          std::optional<float> (*fromText) (const juce::String&))
    {
        // The slot is shared because the parse function has to exist before the parameter it reads
        // is built. It is filled right after construction.
        auto slot = std::make_shared<juce::AudioParameterFloat*>();
        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id, 1 },
                                                                      info.name,
                                                                      juce::NormalisableRange<float> { info.minimum, info.maximum, info.step, info.skew },
                                                                      info.defaultValue,
                                                                      juce::AudioParameterFloatAttributes()
                                                                          .withStringFromValueFunction (toText)
                                                                          .withValueFromStringFunction (keepingValueOtherwise (slot, fromText)));
        *slot = parameter.get();
        return parameter;
    }

    std::unique_ptr<juce::AudioParameterBool> makeBool (const BoolInfo& info)
    {
        auto slot = std::make_shared<juce::AudioParameterBool*>();
        auto parameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { info.id, 1 },
                                                                     info.name,
                                                                     info.defaultValue,
                                                                     juce::AudioParameterBoolAttributes()
                                                                         .withValueFromStringFunction (keepingValueOtherwise (slot, bypassFromText)));
        *slot = parameter.get();
        return parameter;
    }
}

juce::String widthToText (float value, int)
{
    return truncated (value) + "%";
}

juce::String monoBelowToText (float value, int)
{
    // Any corner up to 21 Hz reads "Off". "Off" parses back to the minimum of 20 Hz, which is
    // still off.
    if (value <= monoMakerOffAtOrBelow)
        return "Off";

    return truncated (value) + " Hz";
}

juce::String balanceToText (float value, int)
{
    // Values within ±0.005 read "C": 0.004 gives "C", while 0.01 gives "R 1".
    if (value < -0.005f)
        return "L " + truncated (value * -100.0f);

    if (value > 0.005f)
        return "R " + truncated (value * 100.0f);

    return "C";
}

std::optional<float> widthFromText (const juce::String& text)
{
    return numberWithUnit (text, "%");
}

std::optional<float> monoBelowFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("Off"))
        return monoBelowInfo.minimum;

    return numberWithUnit (text, "Hz");
}

std::optional<float> balanceFromText (const juce::String& text)
{
    const auto t = text.trim();

    if (t.equalsIgnoreCase ("C"))
        return 0.0f;

    // "L 50" and "R 25": a side and a percentage, as the value texts read.
    for (const auto& [side, sign] : { std::pair { 'L', -1.0f }, std::pair { 'R', 1.0f } })
    {
        // The side letter matches in either case, so "l50" and "r 25%" are read as well.
        if (t.startsWithIgnoreCase (juce::String::charToString (side)))
        {
            const auto percent = numberWithUnit (t.substring (1), "%");

            // The letter carries the side, so "L -50" and "L +50" name no value and are rejected.
            if (! percent.has_value() || *percent < 0.0f || t.substring (1).trim().startsWithChar ('+'))
                return std::nullopt;

            // "L 50" gives -1 × 50 / 100 = -0.5.
            return sign * *percent / 100.0f;
        }
    }

    // A bare number is taken as the raw balance: "0.25" gives 0.25 and "-1" gives -1.
    return numberWithUnit (t, {});
}

std::optional<bool> bypassFromText (const juce::String& text)
{
    const auto t = text.trim();

    for (const auto* on : { "on", "yes", "true", "1" })
        if (t.equalsIgnoreCase (on))
            return true;

    for (const auto* off : { "off", "no", "false", "0" })
        if (t.equalsIgnoreCase (off))
            return false;

    return std::nullopt;
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    // The parameters are added to the processor in the order they are pushed here.
    parameters.push_back (makeFloat (widthInfo, widthToText, widthFromText));
    parameters.push_back (makeFloat (monoBelowInfo, monoBelowToText, monoBelowFromText));
    parameters.push_back (makeFloat (balanceInfo, balanceToText, balanceFromText));
    parameters.push_back (makeBool (bypassInfo));

    return { parameters.begin(), parameters.end() };
}
}
