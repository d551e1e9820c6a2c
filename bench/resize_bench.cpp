// Speed of the resize step alone on a picture held in memory: a 4000 x 3000
// photo to 320 x 240, as bench/resize.sh sets it beside ImageMagick and
// Pillow, with stb's default filters in linear light and Catmull-Rom (the
// bicubic of Pillow) on the stored values; and the same picture opaque and
// with alpha, since the alpha weighting costs its share.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "picture/picture.h"
#include "steps/resize.h"

namespace {

using bmp565::Picture;
using bmp565::ResizeFilter;
using bmp565::ResizeSpace;

// Smooth gradients under fine noise, as a photo has; every alpha 255, or
// every alpha from 0 to 255 where `alpha`.
Picture photo(std::uint32_t width, std::uint32_t height, bool alpha) {
    Picture picture;
    std::string reason;
    if (!bmp565::allocatePicture(picture, width, height, reason)) throw std::bad_alloc();
    std::mt19937 gen(565);
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x, i += 4) {
            const unsigned noise = gen() % 64;
            picture.rgba[i] = static_cast<std::uint8_t>(x * 191 / width + noise);
            picture.rgba[i + 1] = static_cast<std::uint8_t>(y * 191 / height + noise);
            picture.rgba[i + 2] = static_cast<std::uint8_t>((x + y) * 95 / (width + height) + noise);
            picture.rgba[i + 3] = alpha ? static_cast<std::uint8_t>(gen()) : 255;
        }
    }
    return picture;
}

void resize(benchmark::State& state, ResizeFilter filter, ResizeSpace space, bool alpha) {
    const Picture source = photo(4000, 3000, alpha);
    for (auto _ : state) {
        state.PauseTiming();
        Picture picture;
        std::string reason;
        bmp565::allocatePicture(picture, source.width, source.height, reason);
        std::copy(source.rgba.data(), source.rgba.data() + source.rgba.size(), picture.rgba.data());
        state.ResumeTiming();
        bmp565::resizePicture(picture, 320, 240, filter, space);
        benchmark::DoNotOptimize(picture.rgba.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 4000 * 3000);
}

BENCHMARK_CAPTURE(resize, linearLight_automatic_opaque, ResizeFilter::automatic, ResizeSpace::linearLight, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(resize, storedValues_catmullRom_opaque, ResizeFilter::catmullRom, ResizeSpace::storedValues, false)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(resize, linearLight_automatic_alpha, ResizeFilter::automatic, ResizeSpace::linearLight, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(resize, storedValues_catmullRom_alpha, ResizeFilter::catmullRom, ResizeSpace::storedValues, true)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
