#pragma once

#include "products/ProductTestSupport.h"
#include "products/comp/CompProcessor.h"

#include <memory>

namespace testing_support
{
/** A Korvo Comp instance as a host creates it. */
inline std::unique_ptr<CompProcessor> makeComp()
{
    auto comp = std::make_unique<CompProcessor>();
    comp->init();
    return comp;
}

/** The modes' names as the documents spell them, in the order of the mode choice. */
inline const char* const compModeKeys[] = {"OptoX", "Vintage", "FET", "Solid", "Glue", "Satin"};
} // namespace testing_support
