// Run-length coded rows (formats/rle.h): every row of every plane coded on
// its own as it comes, the planes one after another, as raw bytes or, for c,
// as the items of a uint8_t array whose byte count the header gives before
// them. That count is known beforehand where an earlier reading of the rows
// counted it; where it is not, the output is one that is gone back over
// (WriteBuffer::revisits): the coded bytes are written where their text is
// to go, and once the last row is coded, the header is made and the bytes
// are turned into their text in place, from the last ones back, so that
// the text, longer than the bytes, never covers bytes not yet turned.
#include <algorithm>
#include <vector>

#include "formats/c.h"
#include "formats/c_text.h"
#include "formats/format.h"
#include "formats/rle.h"

namespace bmp565 {
namespace {

constexpr unsigned kBytesPerLine = 16;
// The coded bytes turned into text at a time: their text fits a block.
constexpr std::size_t kTurnedBytes = 32 * 1024;
static_assert(kTurnedBytes * 7 < WriteBuffer::kBlockBytes, "a part's text fits a block");

class CodedRows : public Format {
public:
    CodedRows(const PictureInfo& info, const ExportOptions& options, PixelData& data)
        : info_(info), options_(options), data_(data), asText_(options.format != ExportFormat::raw),
          counted_(data.bytes) {}

    bool begin(WriteBuffer& out) override {
        start_ = out.position();
        data_.rowStarts.clear();
        if (!asText_) return true;
        if (counted_ == 0) return out.revisits();
        items_ = HexItems(1, kBytesPerLine, counted_);
        return out.put(headerPreamble(info_, options_, counted_));
    }

    bool beginPlane(WriteBuffer&, Plane plane, std::size_t) override {
        valueBytes_ = planeBytes(plane);
        y_ = 0;
        return true;
    }

    bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) override {
        if (options_.rowInterval != 0 && y_ % options_.rowInterval == 0) data_.rowStarts.push_back(coded_);
        ++y_;
        const std::size_t values = count / valueBytes_, bound = rleRowBound(values, valueBytes_);
        const bool asBytes = !asText_ || counted_ == 0;
        // Coded straight into the block where it takes the row at its longest.
        if (asBytes && bound <= WriteBuffer::kBlockBytes) {
            if (!out.makeRoom(bound)) return false;
            const std::size_t n = rleCodeRow(bytes, values, valueBytes_, out.end());
            out.advance(n);
            coded_ += n;
            return true;
        }
        if (row_.size() < bound) row_.resize(bound);
        const std::size_t n = rleCodeRow(bytes, values, valueBytes_, row_.data());
        coded_ += n;
        return asBytes ? out.put(row_.data(), n) : items_.put(out, row_.data(), n);
    }

    bool end(WriteBuffer& out) override {
        // Where the rows coded otherwise than when they were counted (a source
        // that changed meanwhile), the caller finds the two counts differ.
        data_.bytes = coded_;
        if (!asText_) return true;
        if (counted_ == 0 && !turnIntoText(out)) return false;
        return putRowIndex(out) && out.put(headerEnd(options_));
    }

private:
    // The coded bytes at start_ made into the header and the array's items:
    // each part of the bytes read back and its text written at its place,
    // the last part first; then the header before them. The output then
    // goes on after the last item.
    bool turnIntoText(WriteBuffer& out) {
        const std::string preamble = headerPreamble(info_, options_, coded_);
        const std::uint64_t itemsAt = start_ + preamble.size();
        std::vector<std::uint8_t> part(kTurnedBytes);
        for (std::uint64_t first = (coded_ - 1) / kTurnedBytes * kTurnedBytes;; first -= kTurnedBytes) {
            const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kTurnedBytes, coded_ - first));
            if (!out.readBack(start_ + first, part.data(), size)) return false;
            HexItems items(1, kBytesPerLine, coded_, first);
            if (!out.moveTo(itemsAt + HexItems::textBytes(1, kBytesPerLine, first)) ||
                !items.put(out, part.data(), size)) {
                return false;
            }
            if (first == 0) break;
        }
        return out.moveTo(start_) && out.put(preamble) &&
               out.moveTo(itemsAt + HexItems::textBytes(1, kBytesPerLine, coded_));
    }

    // With a row index, its array: each row start, 4 bytes, low byte first.
    bool putRowIndex(WriteBuffer& out) {
        if (options_.rowInterval == 0) return true;
        std::vector<std::uint8_t> bytes;
        for (const std::uint64_t start : data_.rowStarts) {
            for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(start >> shift));
        }
        HexItems items(1, kBytesPerLine, bytes.size());
        return out.put(rowIndexStart(options_)) && items.put(out, bytes.data(), bytes.size());
    }

    PictureInfo info_;
    const ExportOptions& options_;
    PixelData& data_;
    bool asText_;
    std::uint64_t counted_;  // c: the bytes an earlier reading counted, or 0
    std::uint64_t start_ = 0;
    std::uint64_t coded_ = 0;
    std::size_t valueBytes_ = 2;
    std::uint64_t y_ = 0;
    std::vector<std::uint8_t> row_;  // a row whose coding does not fit a block
    HexItems items_{1, kBytesPerLine, 0};
};

}  // namespace

std::unique_ptr<Format> makeCodedRows(const PictureInfo& info, const ExportOptions& options, PixelData& data) {
    return std::make_unique<CodedRows>(info, options, data);
}

}  // namespace bmp565
