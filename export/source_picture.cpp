// The sources that are decoded whole: read to their end, decoded, and their
// rows handed out as a 24-bit bitmap's would be.
#include <algorithm>
#include <new>

#include "platform/output.h"

#include "export/source_file.h"

namespace bmp565 {
namespace {

// A file decoded whole is held whole first, up to this size.
constexpr std::uint64_t kHeldFileLimit = std::uint64_t{1} << 30;

// Rows of blue, green, red (and alpha), made from the picture's row when asked for.
class PictureRows : public RowSupply {
public:
    PictureRows(const Picture& picture, unsigned bytesPerPixel)
        : picture_(picture), bytesPerPixel_(bytesPerPixel), row_(bytesPerPixel * std::size_t{picture.width}) {}

    const std::uint8_t* row(std::uint64_t index) override {
        const std::uint8_t* in = &picture_.rgba[4 * static_cast<std::size_t>(index) * picture_.width];
        std::uint8_t* out = row_.data();
        for (std::uint32_t x = 0; x < picture_.width; ++x, in += 4, out += bytesPerPixel_) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (bytesPerPixel_ == 4) out[3] = in[3];
        }
        return row_.data();
    }

private:
    const Picture& picture_;
    unsigned bytesPerPixel_;
    std::vector<std::uint8_t> row_;
};

SourceJudgement accepted(std::uint32_t width, std::uint32_t height, const Picture* picture,
                         unsigned bytesPerPixel) {
    SourceJudgement judgement;
    judgement.accepted = true;
    SourceLayout& layout = judgement.layout;
    layout.width = width;
    layout.height = height;
    layout.topDown = true;
    layout.bytesPerPixel = bytesPerPixel;
    layout.rowBytes = bytesPerPixel * std::uint64_t{width};
    layout.xPelsPerMeter = picture ? picture->xPelsPerMeter : 0;
    layout.yPelsPerMeter = picture ? picture->yPelsPerMeter : 0;
    return judgement;
}

SourceJudgement refusal(std::string reason) {
    SourceJudgement judgement;
    judgement.reason = std::move(reason);
    return judgement;
}

}  // namespace

std::unique_ptr<RowSupply> pictureRows(const Picture& picture, bool withAlpha) {
    return std::make_unique<PictureRows>(picture, withAlpha ? 4 : 3);
}

bool SourceFile::loadRest(std::string& reason) {
    if (size_ > kHeldFileLimit) {
        reason = "it is " + std::to_string(size_) + " bytes long, more than the 1 GiB of a source that is decoded whole";
        return false;
    }
    try {
        head_.resize(static_cast<std::size_t>(size_));
    } catch (const std::bad_alloc&) {
        reason = "memory exhausted";
        return false;
    }
    const std::size_t headCount = static_cast<std::size_t>(std::min<std::uint64_t>(size_, kBitmapHeadBytes));
    const std::size_t rest = head_.size() - headCount;
    if (std::fread(head_.data() + headCount, 1, rest, stream_) == rest) return true;
    cause_ = Cause{};
    if (std::ferror(stream_)) cause_ = lastSystemError();
    if (!std::ferror(stream_)) cause_.reason = "it became shorter while it was read";
    reason = "cannot read: " + cause_.text();
    return false;
}

SourceJudgement SourceFile::decodePicture(const ExportOptions& options, bool rowsOnce) {
    std::string reason;
    if (!whole_ && !loadRest(reason)) return refusal(reason);
    if (rowsOnce && pictureKindOf(head_.data(), head_.size()) == PictureKind::png) {
        pngRows_ = PngRows::open(head_.data(), head_.size(), decodeFailure_);
        if (pngRows_) return accepted(pngRows_->width(), pngRows_->height(), nullptr, 3);
        if (!decodeFailure_.empty()) return refusal(decodeFailure_);
    }
    if (!decodeWhole(reason)) return refusal(reason);
    applyPictureSteps(options);
    return accepted(picture_->width, picture_->height, picture_.get(), withAlpha_ ? 4 : 3);
}

bool SourceFile::decodeWhole(std::string& reason) {
    pngRows_.reset();
    Decoded decoded = bmp565::decodePicture(head_.data(), head_.size());
    if (!decoded.ok()) {
        reason = decoded.reason;
        return false;
    }
    std::vector<std::uint8_t>().swap(head_);
    picture_ = std::make_unique<Picture>(std::move(decoded.picture));
    notOpaque_ = countNotOpaque(*picture_);
    return true;
}

void SourceFile::applyPictureSteps(const ExportOptions& options) {
    applySteps(*picture_, options.steps);
    withAlpha_ = options.alpha != AlphaLayout::none;
    notOpaque_ = withAlpha_ ? 0 : countNotOpaque(*picture_);
}

std::string SourceFile::readFailure() const {
    if (!decodeFailure_.empty()) return decodeFailure_;
    return "cannot read: " + cause_.text();
}

}  // namespace bmp565
