#pragma once

#include "products/ProductTestSupport.h"
#include "products/comp/CompProcessor.h"

#include <memory>

namespace testing_support
{
inline std::unique_ptr<CompProcessor> makeComp() { return makeInitialised<CompProcessor>(); }

/** The modes' names as the documents spell them, in the order of the mode choice. */
inline const char* const compModeKeys[] = {"OptoX", "Vintage", "FET", "Solid", "Glue", "Satin"};
} // namespace testing_support
