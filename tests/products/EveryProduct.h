#pragma once

// The seven products as rows of one table, made as a host makes them (not yet initialised), for the
// tests and benchmarks that hold every product to the same behaviour.

#include "products/SingleProducts.h"
#include "products/pro/TelvarPluginProcessor.h"

#include <functional>
#include <memory>
#include <ostream>
#include <type_traits>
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
    static const auto rows = []
    {
        std::vector<ProductMaker> made{{"KorvoPro", [] { return std::make_unique<TelvarPluginProcessor>(); }}};
        forEachProduct (SingleModuleProcessors{},
                        [&made] (auto* product)
                        {
                            using Processor = std::remove_pointer_t<decltype (product)>;
                            made.push_back ({codeNameOf<Processor>(), []() -> std::unique_ptr<DulpAudioProcessor> {
                                                 return std::make_unique<Processor>();
                                             }});
                        });
        return made;
    }();
    return rows;
}
} // namespace testing_support
