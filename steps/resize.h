// Resizing a picture with stb_image_resize (v0.97, stb's v1 resizer), the
// field's well-kept separable resampler.
//
// The filter runs along each axis on its own. A pixel of the result is the
// weighted mean of the source pixels under the filter centred on it, the
// two grids' outer edges aligned (pixel i spans i to i + 1, its centre at
// i + 0.5, in its own grid). The filter's radius is counted in pixels of
// the coarser grid: the source's where the axis grows, the result's where
// it shrinks, so that every source pixel counts. Pixels beyond an edge are
// the edge pixel repeated (STBIR_EDGE_CLAMP). An axis that keeps its size is
// not filtered: each pixel stays as it is. Colour is weighted by alpha while
// filtering (multiplied by it, filtered, divided by the filtered alpha), so
// that transparent pixels add nothing and leave no dark fringe; alpha itself
// is filtered as it is stored.
#pragma once

#include <cstdint>
#include <string>

#include "picture/picture.h"

namespace bmp565 {

enum class ResizeFilter {
    // stb's choice, made for each axis: Catmull-Rom where the axis grows,
    // Mitchell where it shrinks (and none where it keeps its size, which
    // stb would pass through Mitchell's filter, blurring it).
    automatic,
    // stb's box: not a plain box but a trapezoid of width 1 whose ramps are
    // one pixel of the finer grid wide, so that each pixel of the result is
    // the mean of the source pixels it overlaps, each weighted by the length
    // of the overlap (for whole ratios, the plain box's mean).
    box,
    // The tent of radius 1: linear interpolation where the axis grows.
    triangle,
    // The cubics of Mitchell and Netravali with (B, C) = (0, 1/2), (1/3, 1/3)
    // and (1, 0), of radius 2.
    catmullRom,
    mitchell,
    cubicBSpline,
};

enum class ResizeSpace {
    // Filtered in linear light: the sRGB transfer removed before and put
    // back after (STBIR_COLORSPACE_SRGB), so that a mix of light and dark
    // is as bright as the eye sees it from afar.
    linearLight,
    // Filtered on the stored values, as most tools do (STBIR_COLORSPACE_LINEAR).
    storedValues,
};

// Both sides of a resize's source and of its result are at most this.
constexpr std::uint32_t kResizeSideLimit = 65536;
// The resizer's working memory (its weights and rows of floats) is at most
// this many bytes.
constexpr std::uint64_t kResizeMemoryLimit = std::uint64_t{1} << 30;

// Why a picture of fromWidth x fromHeight pixels is not resized to width x
// height, in words that give the sizes; empty when it is. Refused: a side
// of 0, a result of more pixels than are held (kPictureLimit), a side of
// the source or of the result above kResizeSideLimit (the resizer prepares
// its weights in time that grows with the product of the sizes along an
// axis that shrinks), or a resize whose working memory would pass
// kResizeMemoryLimit (an axis shrunk by a large ratio holds as many rows of
// the result as the filter spans in the source).
std::string resizeRefusal(std::uint64_t fromWidth, std::uint64_t fromHeight, std::uint64_t width,
                          std::uint64_t height);

// Resizes the picture to exactly width x height, which have passed
// resizeRefusal; the resolution is kept, a palette dropped (the new
// colours are none of its). A picture of that size already is
// left as it is. A large picture whose height shrinks is made in bands of
// rows on up to 8 threads; the bands follow from the sizes alone, and give
// the pixels that one pass over the whole picture gives. Throws
// std::bad_alloc where the memory cannot be had.
void resizePicture(Picture& picture, std::uint32_t width, std::uint32_t height, ResizeFilter filter,
                   ResizeSpace space);

}  // namespace bmp565
