#include "plugin/Presets.h"

#include "plugin/Params.h"

namespace Presets
{
const std::vector<Preset>& getFactoryPresets()
{
    static const std::vector<Preset> presets {
        { "Natural",      { { Params::width, 100.0f }, { Params::monoBelow, 20.0f },  { Params::balance, 0.0f } } },
        { "Wide Master",  { { Params::width, 130.0f }, { Params::monoBelow, 120.0f }, { Params::balance, 0.0f } } },
        { "Mono Bass",    { { Params::width, 110.0f }, { Params::monoBelow, 200.0f }, { Params::balance, 0.0f } } },
        { "Focus Center", { { Params::width, 70.0f },  { Params::monoBelow, 20.0f },  { Params::balance, 0.0f } } },
        { "Super Wide",   { { Params::width, 180.0f }, { Params::monoBelow, 150.0f }, { Params::balance, 0.0f } } },
    };

    return presets;
}
}
