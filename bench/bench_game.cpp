// Benchmarks of the game's hot paths.
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
