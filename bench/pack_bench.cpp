// Speed of the packing kernel on a block as the conversion uses it, and of
// the plain loop it must match, in bytes of source per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bitmap/bitmap.h"

namespace {

using Kernel = void (*)(const std::uint8_t*, std::size_t, std::uint8_t*);

template <Kernel kernel>
void packBlock(benchmark::State& state) {
    const auto groups = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> src(3 * groups), dst(2 * groups);
    std::mt19937 gen(565);
    for (auto& b : src) b = static_cast<std::uint8_t>(gen());
    for (auto _ : state) {
        kernel(src.data(), groups, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(src.size()));
}

BENCHMARK(packBlock<bmp565::packPixels>)->Name("packPixels")->Arg(64 * 1024)->Arg(1 << 22);
BENCHMARK(packBlock<bmp565::packPixelsReference>)->Name("packPixelsReference")->Arg(64 * 1024);

}  // namespace

BENCHMARK_MAIN();
