#include "export/source.h"

#include "bitmap/headers.h"
#include "bitmap/pictures.h"
#include "decode/decode.h"
#include "formats/format.h"
#include "picture/bitmap_rows.h"
#include "platform/console.h"

namespace bmp565 {

bool ExportSource::open(const std::string& name, int index) {
    name_ = name;
    if (file_.open(name, index) && file_.load(kBitmapHeadBytes)) return true;
    failWith(name_, file_.cause().text());
    return false;
}

std::string ExportSource::fitRefusal(const PictureInfo& info, std::uint64_t rowMemory, const ExportOptions& options) {
    const std::string reason = formatRefusal(info, options);
    if (!reason.empty() || rowMemory <= kRowLimit) return reason;
    return "its rows are longer than the 64 MiB that a row may take in memory";
}

ExportSource::Prepared ExportSource::refuse(const std::string& reason) const {
    failWith(name_, reason);
    return Prepared::refused;
}

void ExportSource::holdPicture(const ExportOptions& options) {
    const bool withAlpha = writesAlpha(options);
    notOpaque_ = withAlpha ? 0 : countNotOpaque(*picture_);
    info_ = pictureInfo(*picture_);
    rows_ = std::make_unique<PictureRows>(*picture_);
    rowMemory_ = (withAlpha ? 4 : 3) * std::uint64_t{info_.width};
}

bool ExportSource::decodeWhole(const ExportOptions& options, std::string& reason) {
    pngRows_.reset();
    Decoded decoded = decodePicture(file_.bytes(), file_.held());
    if (!decoded.ok()) {
        reason = decoded.reason;
        return false;
    }
    file_.release();
    alphaChannel_ = decoded.picture.alphaChannel;
    picture_ = std::make_unique<Picture>(std::move(decoded.picture));
    const PictureSteps steps = stepsOf(options);
    reason = applySteps(*picture_, steps);
    if (!reason.empty()) return false;
    tiles_ = tilesOf(*picture_, steps);
    if (steps.tiles.width != 0) {
        sheet_ = std::move(picture_);
        picture_ = std::make_unique<Picture>();
        reason = tileOf(*sheet_, steps, 0, *picture_);
        if (!reason.empty()) return false;
    }
    holdPicture(options);
    return true;
}

bool ExportSource::takeTile(std::uint64_t i, const ExportOptions& options) {
    std::string reason = tileOf(*sheet_, stepsOf(options), i, *picture_);
    if (reason.empty()) {
        holdPicture(options);
        reason = fitRefusal(info_, rowMemory_, options);
    }
    if (reason.empty()) return true;
    refuse(reason);
    return false;
}

ExportSource::Prepared ExportSource::prepare(const ExportOptions& options, const RowsWanted& wanted, Output* output) {
    const PlainRowsJudgement plain = judgePlainRows(file_.bytes(), file_.held(), file_.size());
    SourceFacts facts;
    facts.plainRows = plain.plain;
    facts.plainAccepted = plain.plain && plain.reason.empty();
    std::string reason;
    if (!plain.plain || (facts.plainAccepted && wanted.wholePicture)) {
        if (!file_.heldWhole() && !file_.loadRest(reason)) return refuse(reason);
        // A PNG's header and the chunks before its pixels are read where its
        // rows may be decoded as they are asked for.
        const bool png = pictureKindOf(file_.bytes(), file_.held()) == PictureKind::png;
        if (png && wanted.onceTopDown && !wanted.wholePicture) {
            pngRows_ = PngRows::open(file_.bytes(), file_.held(), reason);
            if (!pngRows_ && !reason.empty()) return refuse(reason);
            facts.pngStreams = pngRows_ != nullptr;
            // Its size is known now, whichever way its rows come: a picture
            // that does not fit is refused before the output is asked.
            if (pngRows_) reason = fitRefusal(pngRows_->info(), 3 * std::uint64_t{pngRows_->info().width}, options);
            if (!reason.empty()) return refuse(reason);
        }
    }
    bool outputFailed = false;
    const RowPlan plan = chooseRows(facts, wanted, [&] {
        outputFailed = !output || !output->plan();
        return !outputFailed && output->publishesWhole();
    });
    if (outputFailed) return Prepared::outputFailed;
    switch (plan) {
    case RowPlan::storedRows:
        if (!plain.reason.empty()) return refuse(plain.reason);
        info_ = plainRowsInfo(plain.rows);
        rowMemory_ = plain.rows.rowBytes;
        break;
    case RowPlan::decodedRows:
        info_ = pngRows_->info();
        rowMemory_ = 3 * std::uint64_t{info_.width};
        break;
    case RowPlan::wholePicture:
        if (!decodeWhole(options, reason)) return refuse(reason);
        break;
    }
    reason = fitRefusal(info_, rowMemory_, options);
    if (!reason.empty()) return refuse(reason);
    // A format of alpha alone takes it from the source, or from the luma.
    if (alphaAlone(*options.colour) && !options.packing.alphaFromLuma && !alphaChannel_) {
        failWith(name_, std::string("it holds no alpha, and --color-format=") + options.colour->name +
                            " writes alpha alone: take --alpha-from=luma to make it of the luma");
        return Prepared::unsuited;
    }
    // The window of stored rows is had only once the rows are known to fit.
    if (plan == RowPlan::storedRows) {
        rows_ = file_.heldWhole() ? heldBitmapRows(file_.bytes(), plain.rows) : windowedBitmapRows(file_, plain.rows);
    }
    return Prepared::ready;
}

RowSource& ExportSource::rows() {
    if (rows_) return *rows_;
    return *pngRows_;
}

std::string ExportSource::readFailure() const {
    if (pngRows_ && !pngRows_->failure().empty()) return pngRows_->failure();
    return "cannot read: " + file_.cause().text();
}

}  // namespace bmp565
