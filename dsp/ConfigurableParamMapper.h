#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kwfx
{
/** Makes one node parameter follow an expression over host parameters. */
class ConfigurableParamMapper
{
public:
    virtual ~ConfigurableParamMapper() = default;
};
} // namespace kwfx
