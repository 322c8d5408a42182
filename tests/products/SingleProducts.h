#pragma once

// The single-module products, one processor class each: the test tables, the X11 tests and the
// benchmarks that hold every product to the same behaviour draw their rows from this list, so a new
// product joins them by a line here and its row in SingleProductRows.h.

#include "products/comp/CompProcessor.h"
#include "products/max/MaxProcessor.h"
#include "products/mod/SfxProcessor.h"
#include "products/sat/SaturateProcessor.h"
#include "products/tone/ToneProcessor.h"
#include "products/transient/TransientProcessor.h"

#include <string>

namespace testing_support
{
template <typename... Processors> struct ProductList
{
};

using SingleModuleProcessors =
    ProductList<ToneProcessor, SfxProcessor, CompProcessor, SaturateProcessor, TransientProcessor, MaxProcessor>;

/** Calls `f` with a null pointer of each product's processor class, in the list's order. */
template <typename... Processors, typename F> void forEachProduct (ProductList<Processors...>, F&& f)
{
    (f (static_cast<Processors*> (nullptr)), ...);
}

/** The product's name as its descriptor gives it, without blanks ("KorvoTone"), as test names use it. */
template <typename Processor> const char* codeNameOf()
{
    static const std::string name = juce::String (Processor::product.name).removeCharacters (" ").toStdString();
    return name.c_str();
}
} // namespace testing_support
