#pragma once

// The seven products as rows of one table, made as a host makes them (not yet initialised), for the
// tests and benchmarks that hold every product to the same behaviour.

#include "products/comp/CompProcessor.h"
#include "products/max/MaxProcessor.h"
#include "products/mod/SfxProcessor.h"
#include "products/pro/TelvarPluginProcessor.h"
#include "products/sat/SaturateProcessor.h"
#include "products/tone/ToneProcessor.h"
#include "products/transient/TransientProcessor.h"

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace testing_support
{
struct ProductMaker
{
    const char* name;
    std::function<std::unique_ptr<DulpAudioProcessor>()> make;
};

inline void PrintTo (const ProductMaker& row, std::ostream* os) { *os << row.name; }

inline const std::vector<ProductMaker>& everyProduct()
{
    static const std::vector<ProductMaker> rows{
        {"KorvoPro", [] { return std::make_unique<TelvarPluginProcessor>(); }},
        {"KorvoTone", [] { return std::make_unique<ToneProcessor>(); }},
        {"KorvoMod", [] { return std::make_unique<SfxProcessor>(); }},
        {"KorvoMax", [] { return std::make_unique<MaxProcessor>(); }},
        {"KorvoComp", [] { return std::make_unique<CompProcessor>(); }},
        {"KorvoSat", [] { return std::make_unique<SaturateProcessor>(); }},
        {"KorvoTransient", [] { return std::make_unique<TransientProcessor>(); }},
    };
    return rows;
}
} // namespace testing_support
