#include "export/source.h"

#include "bitmap/headers.h"
#include "bitmap/pictures.h"
#include "decode/declared.h"
#include "decode/decode.h"
#include "formats/format.h"
#include "formats/rle.h"
#include "picture/bitmap_rows.h"
#include "platform/console.h"
#include "steps/stepped_rows.h"
#include "steps/steps.h"

namespace bmp565 {

bool ExportSource::open(const std::string& name, int index) {
    name_ = name;
    if (file_.open(name, index) && file_.load(kBitmapHeadBytes)) return true;
    failWith(name_, file_.cause().text());
    return false;
}

DeclaredSize ExportSource::declared() {
    if (pictureKindOf(file_.bytes(), file_.held()) == PictureKind::jpeg && !file_.heldWhole()) {
        std::string reason;
        if (!file_.loadRest(reason)) return {};
    }
    return declaredSize(file_.bytes(), file_.held());
}

namespace {

// The most bytes that a picture's coded rows take, with every plane's rows
// at their longest.
std::uint64_t codedBound(const PictureInfo& info, const ExportOptions& options) {
    std::uint64_t bound = 0;
    for (const Plane plane : planesOf(options.alpha)) bound += info.height * rleRowBound(info.width, planeBytes(plane));
    return bound;
}

}  // namespace

std::string ExportSource::fitRefusal(const PictureInfo& info, std::uint64_t rowMemory, const ExportOptions& options) {
    const std::string reason = formatRefusal(info, options);
    if (!reason.empty()) return reason;
    if (rowMemory > kRowLimit) return "its rows are longer than the 64 MiB that a row may take in memory";
    if (options.rowInterval != 0 && codedBound(info, options) > 0xFFFFFFFFu) {
        return "its coded rows may take more than the 4294967295 bytes that a row index's 32-bit offsets reach";
    }
    return {};
}

ExportSource::Prepared ExportSource::refuse(const std::string& reason) const {
    failWith(name_, reason);
    return Prepared::refused;
}

std::uint64_t ExportSource::wholeRowMemory(std::uint32_t width, const ExportOptions& options) {
    return (writesAlpha(options) ? 4 : 3) * std::uint64_t{width};
}

// The size that the header gives, turned as its Exif orientation and the
// steps turn the picture. Where they crop, resize or cut it into tiles, its
// rows are judged once that is done.
std::string ExportSource::headerFitRefusal(const ExportOptions& options) const {
    const PictureSteps& steps = options.steps;
    if (steps.crop || steps.sizing != Sizing::none || steps.tiles.width != 0) return {};
    DeclaredSize size;
    if (pictureKindOf(file_.bytes(), file_.held()) == PictureKind::bitmap) {
        // A bitmap that its reader refuses is refused with its reason, whatever its size.
        const BitmapFormatJudgement judgement = readBitmapFormat(file_.bytes(), file_.held());
        if (!judgement.reason.empty()) return {};
        size.width = judgement.format.width;
        size.height = judgement.format.height;
    } else {
        size = declaredSize(file_.bytes(), file_.held());
        if (!size.known) return {};
    }
    PictureInfo info;
    const bool quarter = steps.orientation == Orientation::shown && size.orientation >= 5;
    const bool across = turnOfSteps(steps).across != quarter;
    info.width = across ? size.height : size.width;
    info.height = across ? size.width : size.height;
    return fitRefusal(info, wholeRowMemory(info.width, options), options);
}

void ExportSource::holdPicture(const ExportOptions& options, bool stepsOnRows) {
    const bool withAlpha = writesAlpha(options);
    notOpaque_ = withAlpha || opaque_ ? 0 : countNotOpaque(*picture_);
    info_ = pictureInfo(*picture_);
    const PictureSteps steps = stepsOf(options);
    if (stepsOnRows && changesPixels(steps)) {
        stepped_ = std::make_unique<SteppedRows>(heldPixels(*picture_), info_, steps);
        info_ = stepped_->info();
    } else {
        rows_ = std::make_unique<PictureRows>(*picture_);
    }
    rowMemory_ = wholeRowMemory(info_.width, options);
}

// Steps that run on rows are done as the rows are asked for, from the
// picture held: only those on translucent pixels are done on it first.
bool ExportSource::decodeWhole(const ExportOptions& options, std::string& reason) {
    decodedRows_.reset();
    reason = headerFitRefusal(options);
    if (!reason.empty()) return false;
    Decoded decoded = decodePicture(file_.bytes(), file_.held());
    if (!decoded.ok()) {
        reason = decoded.reason;
        return false;
    }
    file_.release();
    picture_ = std::make_unique<Picture>(std::move(decoded.picture));
    opaque_ = decoded.picture.opaque;
    const PictureSteps steps = stepsOf(options);
    const bool onRows = stepsRunOnRows(steps, options.rows == RowOrder::topDown);
    if (onRows) {
        applyHeldSteps(*picture_, steps);
        holdPicture(options, true);
        return true;
    }
    reason = applySteps(*picture_, steps);
    if (!reason.empty()) return false;
    tiles_ = tilesOf(*picture_, steps);
    if (steps.tiles.width != 0) {
        sheet_ = std::move(picture_);
        picture_ = std::make_unique<Picture>();
        reason = tileOf(*sheet_, steps, 0, *picture_);
        if (!reason.empty()) return false;
    }
    holdPicture(options, false);
    return true;
}

bool ExportSource::takeTile(std::uint64_t i, const ExportOptions& options) {
    std::string reason = tileOf(*sheet_, stepsOf(options), i, *picture_);
    if (reason.empty()) {
        holdPicture(options, false);
        reason = fitRefusal(info_, rowMemory_, options);
    }
    if (reason.empty()) return true;
    refuse(reason);
    return false;
}

// A plain bitmap's rows with steps: a picture of at most kPictureLimit
// pixels, as one decoded whole, its rows counted as a decoded picture's.
std::string ExportSource::describeStoredRows(const PlainRows& rows, const PictureSteps& steps) {
    info_ = plainRowsInfo(rows);
    rowMemory_ = rows.rowBytes;
    if (!changesPixels(steps)) return {};
    info_ = steppedInfo(info_, steps);
    rowMemory_ = 3 * std::uint64_t{info_.width};
    return pictureSizeRefusal(rows.width, rows.height);
}

// A turn across takes the bitmap's pixels held, the file read whole; the
// other steps take its rows as stored, held or read a window at a time.
bool ExportSource::openStoredRows(const PlainRows& rows, const PictureSteps& steps, std::string& reason) {
    const bool across = turnOfSteps(steps).across;
    if (across && !file_.heldWhole() && !file_.loadRest(reason)) return false;
    if (across) {
        stepped_ = std::make_unique<SteppedRows>(heldBitmapPixels(file_.bytes(), rows), plainRowsInfo(rows), steps);
        return true;
    }
    rows_ = file_.heldWhole() ? heldBitmapRows(file_.bytes(), rows) : windowedBitmapRows(file_, rows);
    if (changesPixels(steps)) stepped_ = std::make_unique<SteppedRows>(*rows_, plainRowsInfo(rows), steps);
    return true;
}

ExportSource::Prepared ExportSource::prepare(const ExportOptions& options, const RowsWanted& wanted, Output* output) {
    const PlainRowsJudgement plain = judgePlainRows(file_.bytes(), file_.held(), file_.size());
    SourceFacts facts;
    facts.plainRows = plain.plain;
    facts.plainAccepted = plain.plain && plain.reason.empty();
    const PictureSteps steps = stepsOf(options);
    std::string reason;
    if (!plain.plain || (facts.plainAccepted && wanted.wholePicture)) {
        if (!file_.heldWhole() && !file_.loadRest(reason)) return refuse(reason);
        // A PNG's or JPEG's header (and a PNG's chunks before its pixels) are
        // read where its rows may be decoded as they are asked for.
        if (wanted.onceTopDown && !wanted.wholePicture && !wanted.anyOrder) {
            decodedRows_ = decodeRows(file_.bytes(), file_.held(), reason);
            if (!decodedRows_ && !reason.empty()) return refuse(reason);
            // Rows that may be translucent take such steps on the picture held whole.
            const bool translucent = decodedRows_ && hasAlpha(decodedRows_->info().layout);
            if (translucent && changesTranslucentPixels(options.steps)) decodedRows_.reset();
        }
        if (decodedRows_) {
            const PictureInfo& rows = decodedRows_->info();
            facts.decodesRows = true;
            if (options.steps.orientation == Orientation::shown) facts.orientation = rows.exifOrientation;
            // Its size is known now, whichever way its rows come: a picture
            // that does not fit as it is shown is refused before the output
            // is asked (a turned one, once turned).
            if (facts.orientation <= 2) reason = fitRefusal(rows, 3 * std::uint64_t{rows.width}, options);
            if (!reason.empty()) return refuse(reason);
        }
    }
    bool outputFailed = false;
    const RowPlan plan = chooseRows(facts, wanted, [&] {
        outputFailed = !output || !output->plan();
        return !outputFailed && output->publishesWhole();
    });
    if (outputFailed) return Prepared::outputFailed;
    PictureInfo shownRows;  // decoded rows as shown, before the steps on rows
    switch (plan) {
    case RowPlan::storedRows:
        if (!plain.reason.empty()) return refuse(plain.reason);
        reason = describeStoredRows(plain.rows, steps);
        if (!reason.empty()) return refuse(reason);
        break;
    case RowPlan::decodedRows:
        info_ = decodedRows_->info();
        if (facts.orientation == 2) {
            rows_ = std::make_unique<MirroredRows>(*decodedRows_, info_.layout, info_.width);
            info_.exifOrientation = 1;
        }
        shownRows = info_;
        info_ = steppedInfo(shownRows, steps);
        rowMemory_ = 3 * std::uint64_t{info_.width};
        break;
    case RowPlan::wholePicture:
        if (!decodeWhole(options, reason)) return refuse(reason);
        break;
    }
    reason = fitRefusal(info_, rowMemory_, options);
    if (!reason.empty()) return refuse(reason);
    // A format of alpha alone takes it from the source, or from the luma.
    if (alphaAlone(*options.colour) && !options.packing.alphaFromLuma && opaque_) {
        failWith(name_, std::string("it holds no alpha, and --color-format=") + options.colour->name +
                            " writes alpha alone: take --alpha-from=luma to make it of the luma");
        return Prepared::unsuited;
    }
    // The window of stored rows is had only once the rows are known to fit.
    if (plan == RowPlan::storedRows && !openStoredRows(plain.rows, steps, reason)) return refuse(reason);
    if (plan == RowPlan::decodedRows && changesPixels(steps)) {
        RowSource& shown = rows_ ? *rows_ : static_cast<RowSource&>(*decodedRows_);
        stepped_ = std::make_unique<SteppedRows>(shown, shownRows, steps);
    }
    return Prepared::ready;
}

std::uint64_t ExportSource::notOpaque() const { return countedAsDecoded() ? decodedRows_->notOpaque() : notOpaque_; }

RowSource& ExportSource::rows() {
    if (stepped_) return *stepped_;
    if (rows_) return *rows_;
    return *decodedRows_;
}

std::string ExportSource::readFailure() const {
    if (decodedRows_ && !decodedRows_->failure().empty()) return decodedRows_->failure();
    return "cannot read: " + file_.cause().text();
}

}  // namespace bmp565
