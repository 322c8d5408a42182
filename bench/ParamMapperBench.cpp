#include "support/PresetTestSupport.h"

#include <benchmark/benchmark.h>

// What one automation step of a host parameter costs when it drives a node parameter through a
// mapper: the expression, the shaping and the target's notification. "updates" is per CPU second.

namespace
{
using testing_support::MappingProduct;
using testing_support::PresetTargetNode;

constexpr const char* presetExpression = "pow (-0.5 + paramTransient, 2) * 4";

void mapperFollowingASource (benchmark::State& state)
{
    auto product = testing_support::makeMappingProduct();
    PresetTargetNode node;
    kwfx::ConfigurableParamMapper mapper (product.get(), *node.q);
    juce::String error;
    mapper.setSource (presetExpression, error);
    mapper.setShape (0.1, 0.9, 0.5, true);

    auto& source = product->source ("paramTransient");
    int step = 0;

    for (auto _ : state)
        source.setValueNotifyingHost (static_cast<float> (++step % 100) / 100.0f);

    state.counters["updates"] =
        benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

/** The host parameter's own listeners alone, without a mapper: the baseline of the figure above. */
void sourceWithoutMapper (benchmark::State& state)
{
    auto product = testing_support::makeMappingProduct();
    auto& source = product->source ("paramTransient");
    int step = 0;

    for (auto _ : state)
        source.setValueNotifyingHost (static_cast<float> (++step % 100) / 100.0f);

    state.counters["updates"] =
        benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

/** The same expression evaluated by juce::Expression over the mapper's scope, as the mapper did
    before it flattened its expression (this allocates on every evaluation). */
void libraryEvaluation (benchmark::State& state)
{
    auto product = testing_support::makeMappingProduct();
    PresetTargetNode node;
    kwfx::ConfigurableParamMapper mapper (product.get(), *node.q);
    juce::String parseError;
    const juce::Expression expression (presetExpression, parseError);

    for (auto _ : state)
        benchmark::DoNotOptimize (expression.evaluate (mapper));

    state.counters["updates"] =
        benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

void flattenedEvaluation (benchmark::State& state)
{
    auto product = testing_support::makeMappingProduct();
    PresetTargetNode node;
    kwfx::ConfigurableParamMapper mapper (product.get(), *node.q);
    juce::String error;
    mapper.setSource (presetExpression, error);

    for (auto _ : state)
        benchmark::DoNotOptimize (mapper.evaluateSource());

    state.counters["updates"] =
        benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (mapperFollowingASource);
BENCHMARK (sourceWithoutMapper);
BENCHMARK (libraryEvaluation);
BENCHMARK (flattenedEvaluation);
