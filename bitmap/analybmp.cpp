#include <string>

#include "bitmap/bitmap.h"
#include "io/file_io.h"
#include "bitmap/headers.h"
#include "bitmap/pictures.h"
#include "driver/counters.h"
#include "driver/texts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace bmp565 {

namespace {

ConversionRun* innermostRun = nullptr;

const char kDroppedPicture[] = "a whole picture, not a converted file; not overwritten: drop one picture at a time";
const char kPictureBehindLink[] = "a link to a picture, not to a converted file; not overwritten";

// A file that starts as a picture (a bitmap of any bit count, a PNG, JPEG,
// GIF or WebP), except a 24-bit bitmap shorter than its rows need: that is what
// a converted file is.
bool isPicture(const std::uint8_t* head, std::size_t count, std::uint64_t size) {
    const PictureKind kind = pictureKindOf(head, count);
    if (kind != PictureKind::bitmap) return kind != PictureKind::none;
    return bitmapBitCount(head, count) != 24 || isWholePicture(head, count, size);
}

// What the output may be: a second argument that holds a picture is most
// likely the second of two pictures dropped onto the tool, and a link at a
// derived name is followed to no picture.
OutputRequest requestFor(bool given, std::FILE* source, const WrittenOutputs& written) {
    OutputRequest request;
    request.source = source;
    request.derived = !given;
    request.neverWait = !given;
    request.written = &written;
    request.mustKeep = isPicture;
    request.keepReason = given ? kDroppedPicture : kPictureBehindLink;
    request.judgeOnlyThroughLinks = !given;
    return request;
}

// One line on the console, the text then the name, and the cause on
// standard error, where the name is `shown` (a name as typed, where argv
// holds a look-alike of it).
void reject(const char* what, const std::string& name, const Cause& cause, const std::string& shown) {
    printPlain(what);
    printName(name.c_str());
    printPlain("\n");
    printCause(shown.c_str(), cause.text());
    ++UnlawFileCount;
}

void reject(const char* what, const std::string& name, const Cause& cause) { reject(what, name, cause, name); }

// A failed read, and what it cost an output written in place.
void rejectRead(const char* filename, const Cause& cause, const FileSink& sink) {
    reject(text::failToReadSource, filename, cause);
    if (sink.lossOnFailure()) printCause(sink.name().c_str(), sink.lossOnFailure());
}

void rejectSource(const char* filename, const LocalText& why) {
    printName(filename);
    printLocal(why);
    ++UnlawFileCount;
}

// A display reads `width` values a row: rows that carry padding skew. A
// width that is not above 0 gives no rows to skew.
void noteSkew(const std::string& name) {
    if (bitmapInfoHeader.width <= 0 || rowsStartOnPixels(bitmapInfoHeader.width)) return;
    const std::string bytes = std::to_string(sourceRowBytes(bitmapInfoHeader.width));
    printCause(name.c_str(), "rows of " + bytes +
                                 " bytes do not start on a pixel; a display will show this picture skewed"
                                 " (bmp565-export takes any width)");
}

void commitOutput(FileSink& sink, WrittenOutputs& written) {
    if (!sink.commit()) return reject(text::failToWriteOutput, sink.name(), sink.cause());
    written.add(sink.written());
    noteSkew(sink.name());
}

// `shownOutput` is the output's name as typed, for standard error.
void reportFailure(Outcome outcome, const FileSink& sink, const FileSource& source, const char* filename,
                   const std::string& shownOutput) {
    switch (outcome) {
    case Outcome::notBitmap: return rejectSource(filename, text::notBitmap);
    case Outcome::notTwentyFourBit: return rejectSource(filename, text::notTwentyFourBit);
    case Outcome::readFailed: return rejectRead(filename, source.cause(), sink);
    case Outcome::writeFailed: return reject(text::failToWriteOutput, sink.name(), sink.cause());
    case Outcome::noOutput: break;
    case Outcome::converted: return;
    }
    const bool same = sink.result() == OpenResult::sameAsSource;
    reject(same ? text::outputIsSource : text::cantCreateOutput, sink.name(), sink.cause(), shownOutput);
}

}  // namespace

ConversionRun::ConversionRun() : written_(new WrittenOutputs), outer_(innermostRun) { innermostRun = this; }

ConversionRun::~ConversionRun() { innermostRun = outer_; }

WrittenOutputs* ConversionRun::currentOutputs() { return innermostRun ? innermostRun->written_.get() : nullptr; }

std::string deriveOutputName(const std::string& filename) {
    const std::size_t base = baseNameOffset(filename);
    const std::size_t cut = filename.size() - base < 4 ? filename.size() : filename.size() - 4;
    return filename.substr(0, cut) + "_s.bmp";
}

void analyBmp(std::FILE* bmpfp, const char* filename, int argc, char** argv) {
    WrittenOutputs thisCallOnly;
    WrittenOutputs* run = ConversionRun::currentOutputs();
    WrittenOutputs& written = run ? *run : thisCallOnly;
    const bool given = argc > 2;
    FileSink sink(given ? argv[2] : deriveOutputName(filename), requestFor(given, bmpfp, written),
                  !given || argumentIsExact(2));
    FileSource source(bmpfp);
    const Outcome outcome = convertBitmap(source, sink);
    if (outcome == Outcome::converted) {
        commitOutput(sink, written);
    } else {
        sink.discard();
        reportFailure(outcome, sink, source, filename, given ? argumentAsTyped(2, argv[2]) : sink.name());
    }
    std::fclose(bmpfp);
}

}  // namespace bmp565
