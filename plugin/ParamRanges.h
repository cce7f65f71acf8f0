#pragma once

// The plug-in's parameters and factory program names as plain constants, free of JUCE, so that the
// plug-in's layout and the tools that drive it (dodizu-render checks its options against these)
// read the same numbers from one place.
namespace Params
{
    // The IDs are stored in hosts' projects and automation; they never change.
    inline constexpr const char* width = "width";
    inline constexpr const char* monoBelow = "monoBelow";
    inline constexpr const char* balance = "balance";
    inline constexpr const char* bypass = "bypass";

    struct FloatInfo
    {
        const char* id;
        const char* name;
        float minimum, maximum, step, skew, defaultValue;
    };

    struct BoolInfo
    {
        const char* id;
        const char* name;
        bool defaultValue;
    };

    inline constexpr FloatInfo widthInfo { width, "Width", 0.0f, 200.0f, 1.0f, 1.0f, 100.0f };
    // The skew gives the low frequencies, where the mono-maker matters most, most of the travel.
    inline constexpr FloatInfo monoBelowInfo { monoBelow, "Mono Below", 20.0f, 500.0f, 1.0f, 0.4f, 20.0f };
    inline constexpr FloatInfo balanceInfo { balance, "Balance", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f };
    inline constexpr BoolInfo bypassInfo { bypass, "Bypass", false };

    // At this corner and below the mono-maker is off.
    inline constexpr float monoMakerOffAtOrBelow = 21.0f;
}

namespace Presets
{
    inline constexpr const char* natural = "Natural";
    inline constexpr const char* wideMaster = "Wide Master";
    inline constexpr const char* monoBass = "Mono Bass";
    inline constexpr const char* focusCenter = "Focus Center";
    inline constexpr const char* superWide = "Super Wide";

    // The factory programs' names in program order; hosts recall programs by index.
    inline constexpr const char* factoryNames[] { natural, wideMaster, monoBass, focusCenter, superWide };
}
