#include "export/program.h"

#include <new>
#include <string>

#include "bitmap/headers.h"
#include "bitmap/pictures.h"
#include "export/export.h"
#include "formats/bmp.h"
#include "formats/format.h"
#include "formats/names.h"
#include "formats/write_buffer.h"
#include "io/output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "steps/stepped_rows.h"

namespace bmp565 {
namespace {

// Whether the picture must be held whole: a step that does not run on rows
// as they are asked for, or alpha written (a colour format's own, unless it
// is made of the luma).
bool needsWholePicture(const ExportOptions& options) {
    return !stepsRunOnRows(stepsOf(options), options.rows == RowOrder::topDown) || writesAlpha(options);
}

// The array's name and the source's, for a c export: the array is named
// after the output file, or after the source where the output names none.
void nameTheExport(Arguments& args) {
    ExportOptions& options = args.options;
    options.sourceName = args.source == "-" ? "standard input" : baseName(args.source);
    // Raw values and bitmaps name nothing.
    if (args.nameGiven || options.format == ExportFormat::raw || options.format == ExportFormat::bmp) return;
    const std::string& named = nameSaysNothing(args.output) ? args.source : args.output;
    options.name = defaultIdentifier(named == "-" ? std::string() : storedBaseName(named), options.format);
}

// The note on the source's pixels that are not opaque, where there are any.
void noteNotOpaque(const std::string& name, const ExportSource& source, const ExportOptions& options) {
    if (source.notOpaque() == 0) return;
    noteNotOpaque(name, source.notOpaque(), std::uint64_t{source.info().width} * source.info().height, options);
}

// The output is planned only once the source has passed every check, and
// opened only once its rows are ready: a refused source leaves an existing
// output as it was.
int exportSource(Arguments& args) {
    ExportSource source;
    if (!source.open(args.source, args.sourceIndex)) return 1;
    OutputRequest request;
    request.source = source.stream();
    request.mustKeep = isOtherPicture;
    request.keepReason = kPictureKept;
    Output output(args.output, args.outputIndex, request, "it is the source itself; name another output");
    switch (source.prepare(args.options, rowsWanted(args.options, args.output), &output)) {
    case ExportSource::Prepared::refused: return 1;
    case ExportSource::Prepared::unsuited: return 2;
    case ExportSource::Prepared::outputFailed: return output.fail();
    case ExportSource::Prepared::ready: break;
    }
    if (!source.countedAsDecoded()) noteNotOpaque(args.source, source, args.options);
    nameTheExport(args);
    PixelData data;
    if (!output.plan()) return output.fail();
    if (countedFirst(args.options) && !output.publishesWhole()) {
        const WriteResult counted = countCodedRows(source.info(), args.options, source.rows(), data);
        if (counted != WriteResult::written) return output.failedCopy(counted, args.source, source.readFailure());
    }
    if (!output.open()) return output.fail();
    WriteBuffer out(output.sink());
    const std::uint64_t counted = data.bytes;
    const WriteResult result = writePicture(source.info(), args.options, source.rows(), out, data);
    if (result != WriteResult::written) return output.failedCopy(result, args.source, source.readFailure());
    if (counted != 0 && data.bytes != counted) {
        return output.failedCopy(WriteResult::readFailed, args.source, "it changed while it was read: its second "
                                                                       "reading differs from its first");
    }
    if (source.countedAsDecoded()) noteNotOpaque(args.source, source, args.options);
    return out.flush() && output.finish() ? 0 : output.fail();
}

}  // namespace

// --alpha keeps the alpha of RGB565 values (but in a bitmap); a colour
// format of its own alpha keeps it in the other formats' place.
std::string notOpaqueAdvice(const ExportOptions& options) {
    std::string keep;
    if (options.colour != &kRgb565) {
        keep = "a --color-format that holds alpha keeps it, ";
    } else if (options.format != ExportFormat::bmp) {
        keep = "--alpha keeps their alpha, ";
    }
    return "their stored colour is used; " + keep + "--background=RRGGBB blends them onto a colour";
}

void noteNotOpaque(const std::string& source, std::uint64_t notOpaque, std::uint64_t pixels,
                   const ExportOptions& options) {
    printCause(source.c_str(), std::to_string(notOpaque) + " of " + std::to_string(pixels) +
                                   " pixels are not opaque; " + notOpaqueAdvice(options));
}

std::string baseName(const std::string& path) { return path.substr(baseNameOffset(path)); }

bool nameSaysNothing(const std::string& name) {
    if (name == "-" || name == "/dev/stdout" || name == "/dev/stderr") return true;
    return name.rfind("/dev/fd/", 0) == 0 || name.rfind("/proc/self/fd/", 0) == 0 || namesADevice(name);
}

const char kPictureKept[] = "is a picture, not an export of this tool; not overwritten: name another output";

bool isOtherPicture(const std::uint8_t* head, std::size_t count, std::uint64_t) {
    const PictureKind kind = pictureKindOf(head, count);
    if (kind == PictureKind::bitmap) return bitmapBitCount(head, count) != 16 && !carriesExportMark(head, count);
    return kind != PictureKind::none;
}

// A picture whose damage shows only once its rows are decoded then leaves no output.
RowsWanted rowsWanted(const ExportOptions& options, const std::string& output) {
    RowsWanted wanted;
    wanted.wholePicture = needsWholePicture(options);
    wanted.onceTopDown = output != "-" && options.rows == RowOrder::topDown;
    const Turn turn = turnOfSteps(options.steps);
    wanted.anyOrder = turn.across || turn.mirrorY;
    return wanted;
}

// Memory that cannot be had ends the export with the source's name, as a
// decoder that runs out says it: the output is discarded as the stack
// unwinds, its temporary file with it.
int exportOne(Arguments& args) {
    try {
        return exportSource(args);
    } catch (const std::bad_alloc&) {
        return failWith(args.source, "memory exhausted");
    }
}

}  // namespace bmp565
