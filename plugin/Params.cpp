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
        constexpr auto margin = 1.0e-3f;
        return juce::String (static_cast<int> (value < 0.0f ? value - margin : value + margin));
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const FloatInfo& info, juce::String (*toText) (float, int))
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { info.id, 1 },
                                                            info.name,
                                                            juce::NormalisableRange<float> { info.minimum, info.maximum, info.step, info.skew },
                                                            info.defaultValue,
                                                            juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText));
    }
}

juce::String widthToText (float value, int)
{
    return truncated (value) + "%";
}

juce::String monoBelowToText (float value, int)
{
    if (value <= monoMakerOffAtOrBelow)
        return "Off";

    return truncated (value) + " Hz";
}

juce::String balanceToText (float value, int)
{
    if (value < -0.005f)
        return "L " + truncated (value * -100.0f);

    if (value > 0.005f)
        return "R " + truncated (value * 100.0f);

    return "C";
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    parameters.push_back (makeFloat (widthInfo, widthToText));
    parameters.push_back (makeFloat (monoBelowInfo, monoBelowToText));
    parameters.push_back (makeFloat (balanceInfo, balanceToText));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypassInfo.id, 1 },
                                                                       bypassInfo.name,
                                                                       bypassInfo.defaultValue,
                                                                       juce::AudioParameterBoolAttributes()));

    return { parameters.begin(), parameters.end() };
}
}
