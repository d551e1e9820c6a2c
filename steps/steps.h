// What bmp565-export does to a picture's pixels before packing them, in this
// order: turn it as its Exif orientation says, crop, rotate, flip, resize
// (--resize, --fit or --fill), alpha bleed, premultiply, blend onto a
// background, quantise. The row order and the byte order come after, as the
// values are written. Where --tiles cuts the picture, it does so after the
// crop, and each tile takes the steps after it.
//
// Every step works on a picture held whole (picture/picture.h), rows
// top-down, red, green, blue and alpha at 8 bits each; where every step
// asked for has a way, they run on rows as they are asked for instead
// (steps/stepped_rows.h), with no picture held that the rows do not need.
// Quantising leaves each channel at the code it chose shifted back up
// (k << 3 for red and blue, k << 2 for green), so that bmp565's truncating
// packing gives exactly that code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "steps/crop.h"
#include "steps/resize.h"
#include "steps/sizes.h"

namespace bmp565 {

// Whether a picture is shown as its Exif orientation says, or its rows kept as stored.
enum class Orientation { shown, stored };
enum class Flip { none, horizontal, vertical };
enum class Quantize { truncate, round, ordered, diffusion };

// The bits kept of each channel (0: none, 8: the channel as it is); grey is
// the luma of red, green and blue (lumaOf).
struct ChannelBits {
    unsigned red = 0, green = 0, blue = 0, grey = 0, alpha = 0;
};

// RGB565's: 5, 6 and 5 bits of red, green and blue.
constexpr ChannelBits kRgb565Bits{5, 6, 5, 0, 0};

struct PictureSteps {
    Orientation orientation = Orientation::shown;
    bool crop = false;
    PixelRect cropRect;     // in the picture as shown, for crop
    PixelSize tiles;        // the size of each tile; 0 x 0: the picture is not cut
    unsigned rotation = 0;  // clockwise: 0, 90, 180 or 270 degrees
    Flip flip = Flip::none;
    Sizing sizing = Sizing::none;
    PixelSize size;         // for sizing; a side of 0 (--resize=Wx, xH) keeps the aspect ratio
    ResizeFilter filter = ResizeFilter::automatic;
    ResizeSpace space = ResizeSpace::linearLight;
    bool alphaBleed = false;
    bool premultiply = false;
    bool blend = false;
    std::array<std::uint8_t, 3> background{};  // red, green, blue, for blend
    Quantize quantize = Quantize::truncate;
    ChannelBits levels = kRgb565Bits;  // what quantising chooses, for the colour format's pixels
};

// Whether any step changes the pixels of every source, or the picture is
// cut into tiles. (Turning a picture as its Exif orientation says changes
// only those that say they are turned, which the choice of rows judges,
// decode/choose.h.)
bool changesPixels(const PictureSteps& steps);

// Turns the picture as its Exif orientation says (picture.exifOrientation,
// decode/exif.h), so that it is shown as its camera saw it; its orientation
// is 1 then. Throws std::bad_alloc where a turned copy cannot be had.
void orientPicture(Picture& picture);

// Turns the picture clockwise by 90, 180 or 270 degrees (a resolution turns
// with it). Throws std::bad_alloc where the turned copy cannot be had.
void rotatePicture(Picture& picture, unsigned degrees);

// Mirrors left and right (horizontal) or top and bottom (vertical).
void flipPicture(Picture& picture, Flip flip);

// --resize, --fit or --fill: the picture resized by its plan (sizingPlan)
// with the steps' filter in their space, then cut to the plan's rectangle.
// Refused where the resizer does not take the sizes (resizeRefusal).
std::string sizingRefusal(const Picture& picture, const PictureSteps& steps);
void sizePicture(Picture& picture, const PictureSteps& steps);

// Gives the transparent pixels the colour of their neighbourhood, so that a
// display that scales or filters the picture mixes no stray colour (often
// black) into the edges of what is shown. In passes: each pixel of alpha 0
// that is not yet filled but has filled pixels among its 8 neighbours takes
// their mean colour, each channel's sum over their count rounded to the
// nearest whole number (a half up), and is filled from the next pass on.
// Pixels of alpha above 0 are filled from the start. The passes go on until
// every pixel is filled; a picture with no pixel above alpha 0 is left as
// it is. Alpha itself is never changed. Takes time in proportion to the
// pixels, each pass looking only at the pixels next to those the pass
// before filled. Throws std::bad_alloc where its working memory (about 1
// byte a pixel and 4 a transparent pixel) cannot be had.
void bleedAlpha(Picture& picture);

// Colour values multiplied by their alpha, for displays and libraries that
// blend premultiplied pixels (out = colour + background * (1 - alpha)):
// (c * a + 127) / 255, c * a / 255 rounded to the nearest whole number.
// The alpha is kept.
std::uint8_t premultipliedChannel(std::uint8_t c, std::uint8_t alpha);
void premultiplyPicture(Picture& picture);

// (c * a + b * (255 - a) + 127) / 255 for every channel, alpha made 255.
std::uint8_t blendChannel(std::uint8_t c, std::uint8_t alpha, std::uint8_t background);
void blendPicture(Picture& picture, const std::array<std::uint8_t, 3>& background);

// Chooses the code of every red, green and blue with `rule`
// (steps/quantize.h), x left to right and y from the top row, at 5, 6 and 5
// bits, or at `levels`: each channel of fewer than 8 bits, and with grey
// levels, the picture's luma, which its red, green and blue are made first.
void quantizePicture(Picture& picture, Quantize rule, const ChannelBits& levels = kRgb565Bits);

// Whether quantising at `levels` changes anything: a channel of 8 bits
// keeps every value.
bool quantizes(const ChannelBits& levels);

// How a step also runs where its picture is not held whole, on rows as they
// are asked for (steps/stepped_rows.h).
enum class OnRows : std::uint8_t {
    no,           // only on a picture held whole
    turn,         // it lays the rows and columns anew (steps/turn.h)
    translucent,  // it changes pixels that are not opaque, each on its own, whatever its place: done on a
                  // picture held whole before any turn, and nothing on opaque rows
    eachRow,      // it works on each row in its place, after any turn
};

// A step as the registry of steps (steps/registry.cpp) holds it, in the
// order in which the steps run: whether `steps` ask for it, why it cannot
// be done to the picture as it stands (in words that name its option;
// empty where it can, and no function where it always can), what it does
// to a picture, how it runs on rows, and whether what it does follows from
// the source too (it does nothing to a source that says nothing), so that
// asking for it has no source decoded whole by itself: such a step is done
// to the picture held before the steps on rows, or to rows as they are
// decoded where the choice of rows (decode/choose.h) lets them stream. The
// line "tiles" marks where --tiles cuts the picture: it does nothing to the
// picture itself.
struct PictureStep {
    const char* name;
    bool (*asked)(const PictureSteps& steps);
    std::string (*refusal)(const Picture& picture, const PictureSteps& steps);
    void (*apply)(Picture& picture, const PictureSteps& steps);
    OnRows onRows = OnRows::no;
    bool bySource = false;
};

// Every step, in its order.
const std::vector<PictureStep>& pictureSteps();

// Every step that `steps` ask for, in their order, up to where the picture
// is cut into tiles: all of them where it is not. Each is judged first on
// the picture as the steps before it left it; the first refusal is given,
// the picture then left part-way. Empty where every step was done.
std::string applySteps(Picture& picture, const PictureSteps& steps);

// Where the steps cut the picture into tiles: tile `i` of the grid they
// make of `picture` (which has passed applySteps), with the steps after the
// cut done to it; the refusal of one, as applySteps gives it. Throws
// std::bad_alloc where the tile cannot be had.
std::string tileOf(const Picture& picture, const PictureSteps& steps, std::uint64_t i, Picture& tile);

// The tiles that the steps cut a picture of this size into (which has
// passed applySteps); one, the picture itself, where it is not cut.
TileGrid tilesOf(const Picture& picture, const PictureSteps& steps);

// Whether every step that `steps` ask for runs on rows, for rows asked for
// from the top down (`topDown`) or in any order: each has a way (a step that
// follows from the source aside), and no turn and no step on translucent
// pixels comes after a step on each row, which would see the pixels
// elsewhere or changed.
bool stepsRunOnRows(const PictureSteps& steps, bool topDown);

// Whether `steps` ask for a step on translucent pixels, which rows that may
// have alpha take only on the picture held whole.
bool changesTranslucentPixels(const PictureSteps& steps);

// The steps done to a picture held whole before the steps on rows, those
// that `steps` ask for in their order: the ones that follow from the source
// (its Exif orientation) and the ones on translucent pixels.
void applyHeldSteps(Picture& picture, const PictureSteps& steps);

}  // namespace bmp565
