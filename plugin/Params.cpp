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

    std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id,
                                                          const char* name,
                                                          juce::NormalisableRange<float> range,
                                                          float defaultValue,
                                                          juce::String (*toText) (float, int))
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 },
                                                            name,
                                                            range,
                                                            defaultValue,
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

    parameters.push_back (makeFloat (width, "Width", { 0.0f, 200.0f, 1.0f, 1.0f }, 100.0f, widthToText));
    // The skew gives the low frequencies, where the mono-maker matters most, most of the travel.
    parameters.push_back (makeFloat (monoBelow, "Mono Below", { 20.0f, 500.0f, 1.0f, 0.4f }, 20.0f, monoBelowToText));
    parameters.push_back (makeFloat (balance, "Balance", { -1.0f, 1.0f, 0.01f, 1.0f }, 0.0f, balanceToText));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { bypass, 1 },
                                                                       "Bypass",
                                                                       false,
                                                                       juce::AudioParameterBoolAttributes()));

    return { parameters.begin(), parameters.end() };
}
}
