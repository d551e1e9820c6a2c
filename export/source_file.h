// The files of bmp565-export: its source, read as a stream of rows where it
// can seek or held whole where it cannot, and its standard streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/picture.h"
#include "export/png_rows.h"
#include "platform/output.h"

namespace bmp565 {

// What is read from standard input or another stream that cannot seek is
// held whole, up to this size.
constexpr std::uint64_t kStreamLimit = 256u * 1024 * 1024;

// The most memory one source row may take. The window that holds it is no
// larger, nor are the values packed from it and, at 32 bits, the pixels
// gathered from it: a source whose rows fit needs no more than a few times
// this, whatever its width.
constexpr std::uint64_t kRowLimit = 64u * 1024 * 1024;

// The rows of a decoded picture, as a 24-bit bitmap's top-down rows, or as
// a 32-bit one's (blue, green, red, alpha) where `withAlpha`.
std::unique_ptr<RowSupply> pictureRows(const Picture& picture, bool withAlpha);

class SourceFile {
public:
    SourceFile() = default;
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // "-" is standard input; `index` is the name's place in argv.
    bool open(const std::string& name, int index);

    // Reads the head of a file that can seek, or the whole of another.
    bool load();

    const std::uint8_t* head() const { return head_.data(); }
    std::size_t headCount() const { return head_.size(); }
    std::uint64_t size() const { return size_; }
    std::FILE* stream() const { return stream_; }

    // Whether the rows of `layout` fit in kRowLimit; asked before the output
    // is opened, so that a refused source leaves it untouched.
    bool rowsFit(const SourceLayout& layout);

    // The rows of the picture, once judged: memory for a few of them only,
    // unless the source is held whole. Asked for once.
    std::unique_ptr<RowSupply> rows(const SourceLayout& layout);

    // Decodes the whole source into a picture (reading the rest of a file
    // that can seek first) and applies `options`' steps to it; rows() then
    // gives its rows top-down: blue, green, red, and alpha where `options`
    // write it. Refused with the reason. Where `rowsOnce` says that the
    // export takes each row once, top-down, and no step, an opaque PNG is
    // decoded row by row as rows() asks instead (PngRows): its header and the
    // chunks before its pixels are read now, and a damaged row fails the
    // read, with readFailure() saying why.
    SourceJudgement decodePicture(const ExportOptions& options, bool rowsOnce);
    // Whether the rows are decoded while they are read.
    bool decodesRows() const { return pngRows_ != nullptr; }
    // Decodes whole a picture that decodePicture left to be decoded row by
    // row; false with the reason where it is refused.
    bool decodeWhole(std::string& reason);
    // Its pixels that are not fully opaque once decoded and blended, where
    // no alpha is written.
    std::uint64_t notOpaque() const { return notOpaque_; }

    // Why open(), load() or a row failed.
    const Cause& cause() const { return cause_; }
    // Why reading the rows failed, in the words that follow the source's name.
    std::string readFailure() const;

private:
    bool loadWhole();
    bool loadRest(std::string& reason);
    // Applies `options`' steps to the decoded picture and counts again what
    // is not opaque.
    void applyPictureSteps(const ExportOptions& options);

    std::FILE* stream_ = nullptr;
    bool ownsStream_ = false;
    bool whole_ = false;
    std::vector<std::uint8_t> head_;  // or, held whole, all of it
    std::uint64_t size_ = 0;
    Cause cause_;
    std::unique_ptr<Picture> picture_;  // a source decoded whole
    bool withAlpha_ = false;
    std::unique_ptr<PngRows> pngRows_;  // or one decoded as its rows are read
    std::string decodeFailure_;         // why decoding its rows failed
    std::uint64_t notOpaque_ = 0;
};

}  // namespace bmp565
