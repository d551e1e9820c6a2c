// The output formats of bmp565-export behind one interface.
//
// A picture's pixel data is what its format holds of it: planes one after
// another, each a row for every row of the picture, in memory order. A
// colour format (colours/colour.h) is one plane of its rows (of its pages,
// a row of them for every eight rows of the picture). RGB565 is one plane of
// 2-byte values in the byte order asked for; with --alpha=plane a second
// plane of one alpha byte a pixel follows; with --alpha=interleaved the one
// plane holds 3 bytes a pixel, the value's two and its alpha. writePicture packs each row of the source, in the layout
// it comes in (picture/layout.h), into each plane, in the row order asked
// for, and hands the rows to the format, which writes what goes around
// them: nothing (raw), a bitmap header and padding (bmp), C text (c, lvgl).
//
// A format is a file of its own (formats/raw.cpp ...) and a line in the
// registry (formats/registry.cpp). Run-length coded rows (formats/coded.cpp)
// take the rows of any plane and hand them, coded, to c or raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "formats/options.h"
#include "formats/write_buffer.h"
#include "picture/picture.h"

namespace bmp565 {

enum class Plane { values, valuesWithAlpha, alpha };

// The bytes a pixel takes in `plane`.
unsigned planeBytes(Plane plane);

// The planes of the pixel data for `alpha`.
std::vector<Plane> planesOf(AlphaLayout alpha);

class Format {
public:
    virtual ~Format() = default;
    // What comes before the first plane.
    virtual bool begin(WriteBuffer& out) = 0;
    // What comes before plane `index` (from 0) of the planes.
    virtual bool beginPlane(WriteBuffer& out, Plane plane, std::size_t index) {
        (void)out, (void)plane, (void)index;
        return true;
    }
    // One row of the plane: `count` bytes in memory order.
    virtual bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) = 0;
    // What comes after the last plane.
    virtual bool end(WriteBuffer& out) = 0;
};

// What writing a picture's pixel data knows before and learns: the bytes
// they take (for coded rows written as C, whose count comes before them,
// given where an earlier reading counted them; 0 where not, and the output
// gone back over instead), and with a row index (ExportOptions::rowInterval)
// where each indexed row of each plane starts, counted from the data's start.
struct PixelData {
    std::uint64_t bytes = 0;
    std::vector<std::uint64_t> rowStarts;
};

// The bytes of the row index of coded rows that `options` ask for: 4 for
// each indexed row of each plane; 0 without one.
std::uint64_t rowIndexBytes(const PictureInfo& info, const ExportOptions& options);

using MakeFormat = std::unique_ptr<Format> (*)(const PictureInfo& info, const ExportOptions& options);
// Why a format cannot hold a picture of the size of `info` as `options` ask
// for it; empty when it can.
using FormatRefusal = std::string (*)(const PictureInfo& info, const ExportOptions& options);

// A format as the registry knows it.
struct FormatEntry {
    ExportFormat format;
    MakeFormat make;
    FormatRefusal refusal;  // null: it holds any picture
};

// The entry of `format` (formats/registry.cpp).
const FormatEntry& formatEntry(ExportFormat format);

// Why `options`' format cannot hold the picture of `info`; empty when it can.
std::string formatRefusal(const PictureInfo& info, const ExportOptions& options);

// The format that writes `options`' output of the picture of `info`: its
// format's, or coded rows where they are asked for, which fill in `data`.
std::unique_ptr<Format> makeFormat(const PictureInfo& info, const ExportOptions& options, PixelData& data);

// Writes the whole picture in `options`' format into `out`, after what it
// holds already, and fills in `data`: its bytes, for raw; for coded rows,
// their bytes and row starts (coded rows written as C, with `data.bytes` 0,
// take an output that revisits()). Nothing is flushed.
WriteResult writePicture(const PictureInfo& info, const ExportOptions& options, RowSource& rows, WriteBuffer& out,
                         PixelData& data);

// The bytes of the coded rows that `options` ask for, counted into `data`
// in a reading of the rows that writes nothing: what coded rows written as
// C, into an output not gone back over, know before them.
WriteResult countCodedRows(const PictureInfo& info, const ExportOptions& options, RowSource& rows, PixelData& data);

// Coded rows written as C, whose count comes before them.
bool countedFirst(const ExportOptions& options);

// The same as the whole output of an open sink, written out at the end;
// coded rows written as C, into a sink that does not go back over what it
// holds, are read twice, first to count them.
WriteResult writePicture(const PictureInfo& info, const ExportOptions& options, RowSource& rows, ByteSink& sink);

}  // namespace bmp565
