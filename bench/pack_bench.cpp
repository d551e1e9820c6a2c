// Speed of each version of the packing kernel that this CPU runs, on a block
// as the conversion uses it and on a run larger than the caches, and of the
// plain loop they must match, in bytes of source per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace {

void packBlock(benchmark::State& state, bmp565::PackKernel kernel) {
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

}  // namespace

int main(int argc, char** argv) {
    for (const bmp565::PackVersion& version : bmp565::packPixelsVersions()) {
        benchmark::RegisterBenchmark((std::string("packPixels/") + version.name).c_str(), packBlock, version.pack)
            ->Arg(64 * 1024)
            ->Arg(1 << 22);
    }
    benchmark::RegisterBenchmark("packPixelsReference", packBlock, bmp565::packPixelsReference)->Arg(64 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
