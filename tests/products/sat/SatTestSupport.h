#pragma once

#include "products/sat/SaturateProcessor.h"
#include "products/tone/ToneTestSupport.h"

#include <memory>

namespace testing_support
{
inline std::unique_ptr<SaturateProcessor> makeSat() { return makeInitialised<SaturateProcessor>(); }

/** The modes' names in choice order, and the documents' names (after "KorvoSat_" or "KorvoPro_Sat_"). */
inline const char* const satModeNames[] = {"N Strip", "A Strip", "2\" Tape", "Cassette", "Bus Sat", "Drive"};
inline const char* const satModeDocuments[] = {"NStrip", "AStrip", "2Tape", "Cassette", "BusSat", "Drive"};
} // namespace testing_support
