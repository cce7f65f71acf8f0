/*
 * Holds the factory programs: a fixed table giving each named preset its width, mono-below corner
 * and balance as plain values.
 */
#include "plugin/Presets.h"

#include "plugin/Params.h"

namespace Presets
{
const std::vector<Preset>& getFactoryPresets()
{
    // In the order of Presets::factoryNames: hosts recall programs by index.
    static const std::vector<Preset> presets {
        { natural,     { { Params::width, 100.0f }, { Params::monoBelow, 20.0f },  { Params::balance, 0.0f } } },
        { wideMaster,  { { Params::width, 130.0f }, { Params::monoBelow, 120.0f }, { Params::balance, 0.0f } } },
        { monoBass,    { { Params::width, 110.0f }, { Params::monoBelow, 200.0f }, { Params::balance, 0.0f } } },
        { focusCenter, { { Params::width, 70.0f },  { Params::monoBelow, 20.0f },  { Params::balance, 0.0f } } },
        { superWide,   { { Params::width, 180.0f }, { Params::monoBelow, 150.0f }, { Params::balance, 0.0f } } },
    };

    // A function-local static, built on the first call, so every caller shares this one vector and
    // program indexes stay stable.
    return presets;
}
}
