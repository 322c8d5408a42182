#include "support/TestProduct.h"

#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
