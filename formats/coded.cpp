// Run-length coded rows (formats/rle.h): every row of every plane coded on
// its own, the planes one after another, as raw bytes or, for c, the bytes
// of a uint8_t array whose byte count the header gives. The rows are held
// until the last one is coded, since the header comes first.
#include "formats/c.h"
#include "formats/c_text.h"
#include "formats/format.h"
#include "formats/rle.h"

namespace bmp565 {
namespace {

constexpr unsigned kBytesPerLine = 16;

class CodedRows : public Format {
public:
    CodedRows(const PictureInfo& info, const ExportOptions& options) : info_(info), options_(options) {}

    // Room for every row at its longest, so that memory is had at once or not at all.
    bool begin(WriteBuffer&) override {
        std::size_t bound = 0;
        for (const Plane plane : planesOf(options_.alpha)) {
            bound += static_cast<std::size_t>(info_.height) * rleRowBound(info_.width, planeBytes(plane));
        }
        coded_.reserve(bound);
        return true;
    }

    bool beginPlane(WriteBuffer&, Plane plane, std::size_t) override {
        valueBytes_ = planeBytes(plane);
        return true;
    }

    bool row(WriteBuffer&, const std::uint8_t* bytes, std::size_t count) override {
        rleCodeRow(bytes, count / valueBytes_, valueBytes_, coded_);
        return true;
    }

    bool end(WriteBuffer& out) override {
        if (options_.format == ExportFormat::raw) return out.put(coded_.data(), coded_.size());
        HexItems items(1, kBytesPerLine, coded_.size());
        return out.put(headerPreamble(info_, options_, coded_.size())) &&
               items.put(out, coded_.data(), coded_.size()) && out.put(headerEnd(options_));
    }

private:
    PictureInfo info_;
    const ExportOptions& options_;
    std::size_t valueBytes_ = 2;
    std::vector<std::uint8_t> coded_;
};

}  // namespace

std::unique_ptr<Format> makeCodedRows(const PictureInfo& info, const ExportOptions& options) {
    return std::make_unique<CodedRows>(info, options);
}

}  // namespace bmp565
