// One source of bmp565-export: opened and read, judged, given its rows by
// the one way chosen for it (decode/choose.h), and what is done to its
// pixels done, before any output is opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "bitmap/headers.h"
#include "decode/choose.h"
#include "decode/declared.h"
#include "decode/decode.h"
#include "formats/options.h"
#include "io/output.h"
#include "io/source_file.h"
#include "picture/picture.h"
#include "steps/stepped_rows.h"
#include "steps/steps.h"

namespace bmp565 {

// The most memory one source row may take: a row as stored, or a decoded
// row counted as its packing takes it, 3 bytes a pixel, 4 with its alpha
// written. A source whose rows fit needs no more than a few times this,
// whatever its width.
constexpr std::uint64_t kRowLimit = 64u * 1024 * 1024;

class ExportSource {
public:
    // Opens `name` (argument `index`; "-" is standard input) and reads its
    // head. False, with the reason printed, where it cannot be read.
    bool open(const std::string& name, int index);

    enum class Prepared { ready, refused, unsuited, outputFailed };

    // Judges the source for `options`, chooses its rows, decodes it whole
    // and applies its steps where that is chosen, checks that its rows fit
    // and that the format holds it, and counts the pixels that are not
    // opaque; `refused`, with the reason printed, where it fails, and
    // `unsuited` where the options ask what a source of its kind cannot
    // give (alpha alone of a source without alpha), a mistake of the command
    // line. `output`, where the choice may depend on it, is planned
    // (Output::plan): `outputFailed` where that fails, for the caller to say
    // why. Where the steps cut the picture into tiles, the picture at hand is
    // then tile 0.
    Prepared prepare(const ExportOptions& options, const RowsWanted& wanted, Output* output);

    // The width and height its header gives, before it is prepared: a JPEG
    // is read whole for it (a failure to read it is unknown, for prepare()
    // to tell).
    DeclaredSize declared();

    // The pictures that the source gives, once prepared: its tiles, or one.
    std::uint64_t pictures() const { return tiles_.count(); }
    // Makes tile `i` (of pictures()) the picture at hand, with the steps
    // after the cut done and judged as prepare judges the first; false, with
    // the reason printed, where it is refused.
    bool takeTile(std::uint64_t i, const ExportOptions& options);

    // The picture at hand: its description, its rows, and its pixels that
    // are not opaque where no alpha is written (0 where it is). Those are
    // known once prepared, or, where countedAsDecoded(), once every row is
    // had: they are counted as the rows are decoded.
    const PictureInfo& info() const { return info_; }
    RowSource& rows();
    std::uint64_t notOpaque() const;
    bool countedAsDecoded() const { return decodedRows_ != nullptr; }
    std::FILE* stream() const { return file_.stream(); }

    // Why a row could not be had, in the words that follow the source's name.
    std::string readFailure() const;

private:
    Prepared refuse(const std::string& reason) const;
    // Why the format cannot hold the picture of `info`, or its rows, taking
    // `rowMemory` bytes each, take more than kRowLimit; empty where it fits.
    static std::string fitRefusal(const PictureInfo& info, std::uint64_t rowMemory, const ExportOptions& options);
    // The memory of a row of a picture decoded whole, `width` pixels wide.
    static std::uint64_t wholeRowMemory(std::uint32_t width, const ExportOptions& options);
    // fitRefusal of the picture that the source's header promises, once
    // turned by the steps: checked before the picture's memory is had.
    std::string headerFitRefusal(const ExportOptions& options) const;
    // Decodes the whole source into a picture and applies `options`' steps,
    // up to the cut into tiles and, where there is one, to its first tile;
    // or, where they run on rows, gives its rows with them.
    bool decodeWhole(const ExportOptions& options, std::string& reason);
    // The picture at hand is `picture_`: its description, rows (with the
    // steps done as they are asked for, where `stepsOnRows`) and count.
    void holdPicture(const ExportOptions& options, bool stepsOnRows);
    // The description of a plain bitmap's rows with `steps` done, and what
    // a row takes; why it cannot have them, where it cannot.
    std::string describeStoredRows(const PlainRows& rows, const PictureSteps& steps);
    // A plain bitmap's rows, with `steps` done. False, with the reason,
    // where the file cannot be held whole for them.
    bool openStoredRows(const PlainRows& rows, const PictureSteps& steps, std::string& reason);

    std::string name_;
    SourceFile file_;
    PictureInfo info_;
    std::unique_ptr<DecodedRows> decodedRows_;
    std::unique_ptr<Picture> picture_;
    std::unique_ptr<Picture> sheet_;  // the picture that tiles are cut from
    TileGrid tiles_{1, 1, 1, 1};
    // Every pixel is opaque by the kind of the source (Picture::opaque):
    // none to count, in any tile, as no step gives an opaque pixel alpha;
    // a format of alpha alone refuses it.
    bool opaque_ = false;
    std::unique_ptr<RowSource> rows_;
    std::unique_ptr<SteppedRows> stepped_;  // rows_', decodedRows_' or picture_'s with the steps done
    std::uint64_t rowMemory_ = 0;
    std::uint64_t notOpaque_ = 0;
};

}  // namespace bmp565
