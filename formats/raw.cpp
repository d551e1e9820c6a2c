// raw: the pixel data alone, plane after plane, as the planes hold it.
#include "formats/format.h"

namespace bmp565 {
namespace {

class RawFormat : public Format {
public:
    bool begin(WriteBuffer&) override { return true; }
    bool row(WriteBuffer& out, const std::uint8_t* bytes, std::size_t count) override { return out.put(bytes, count); }
    bool end(WriteBuffer&) override { return true; }
};

}  // namespace

std::unique_ptr<Format> makeRawFormat(const PictureInfo&, const ExportOptions&) {
    return std::make_unique<RawFormat>();
}

}  // namespace bmp565
