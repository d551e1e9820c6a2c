#include "export/program.h"

#include <new>
#include <string>

#include "bitmap/file_io.h"
#include "bitmap/pictures.h"
#include "export/bmp_decode.h"
#include "export/export.h"
#include "export/source_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace bmp565 {
namespace {

const char kStandardOutput[] = "standard output";

int fail(const std::string& name, const std::string& reason) {
    printCause(name.c_str(), reason);
    return 1;
}

bool refused(const std::string& name, const std::string& reason) {
    printCause(name.c_str(), reason);
    return false;
}

}  // namespace

std::string baseName(const std::string& path) { return path.substr(baseNameOffset(path)); }

bool nameSaysNothing(const std::string& name) {
    if (name == "-" || name == "/dev/stdout" || name == "/dev/stderr") return true;
    return name.rfind("/dev/fd/", 0) == 0 || name.rfind("/proc/self/fd/", 0) == 0 || namesADevice(name);
}

namespace {

// The array's name and the source's, for a c export: the array is named
// after the output file, or after the source where the output names none.
void nameTheExport(Arguments& args) {
    ExportOptions& options = args.options;
    options.sourceName = args.source == "-" ? "standard input" : baseName(args.source);
    if (args.nameGiven) return;
    const std::string& named = nameSaysNothing(args.output) ? args.source : args.output;
    options.name = defaultIdentifier(named == "-" ? std::string() : storedBaseName(named), options.format);
}

WriteResult exportRows(const Arguments& args, const SourceLayout& layout, SourceFile& source, ByteSink& sink) {
    const std::unique_ptr<RowSupply> rows = source.rows(layout);
    return exportPicture(layout, args.options, *rows, sink);
}

// Prints why an export that did not finish failed, and what a failed read
// cost an output written in place (`loss`, or null); returns 1.
int failedExport(WriteResult result, const Arguments& args, const SourceFile& source, const char* outputName,
                 const Cause& writeCause, const char* loss) {
    if (result == WriteResult::writeFailed) return fail(outputName, writeCause.text());
    fail(args.source, source.readFailure());
    return loss ? fail(outputName, loss) : 1;
}

int exportToStandardOutput(const Arguments& args, const SourceLayout& layout, SourceFile& source) {
    StandardOutputSink sink;
    const WriteResult result = exportRows(args, layout, source, sink);
    if (result != WriteResult::written) {
        return failedExport(result, args, source, kStandardOutput, sink.cause(), nullptr);
    }
    return sink.finish() ? 0 : fail(kStandardOutput, sink.cause().text());
}

}  // namespace

const char kPictureKept[] = "is a picture, not an export of this tool; not overwritten: name another output";

bool isOtherPicture(const std::uint8_t* head, std::size_t count, std::uint64_t) {
    const PictureKind kind = pictureKindOf(head, count);
    if (kind == PictureKind::bitmap) return bitmapBitCount(head, count) != 16;
    return kind != PictureKind::none;
}

namespace {

// Opened only now that the source has passed every check: a refused source
// leaves an existing output as it was.
int exportToFile(const Arguments& args, const SourceLayout& layout, SourceFile& source) {
    OutputRequest request;
    request.source = source.stream();
    request.mustKeep = isOtherPicture;
    request.keepReason = kPictureKept;
    FileSink sink(args.output, request, argumentIsExact(args.outputIndex));
    if (!sink.open()) {
        if (sink.result() == OpenResult::sameAsSource) {
            return fail(args.output, "it is the source itself; name another output");
        }
        return fail(args.output, sink.cause().text());
    }
    std::string reason;
    if (source.decodesRows() && !sink.publishesWhole() && !source.decodeWhole(reason)) return fail(args.source, reason);
    const WriteResult result = exportRows(args, layout, source, sink);
    if (result != WriteResult::written) {
        return failedExport(result, args, source, args.output.c_str(), sink.cause(), sink.lossOnFailure());
    }
    return sink.commit() ? 0 : fail(args.output, sink.cause().text());
}

// A picture with pixels that are not fully opaque is packed as stored, and said so.
void noteNotOpaque(const std::string& name, const SourceFile& source, const SourceLayout& layout) {
    if (source.notOpaque() == 0) return;
    const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
    printCause(name.c_str(), std::to_string(source.notOpaque()) + " of " + std::to_string(pixels) +
                                 " pixels are not opaque; their stored colour is used");
}

// Whether the export takes each row once, top-down, into a file: a picture
// whose damage shows only once its rows are decoded then leaves no output.
bool rowsOnce(const Arguments& args) { return args.output != "-" && args.options.rows == RowOrder::topDown; }

int exportSource(Arguments& args) {
    SourceFile source;
    SourceLayout layout;
    if (!prepareSource(args.source, args.sourceIndex, args.options, rowsOnce(args), source, layout)) return 1;
    nameTheExport(args);
    if (args.output == "-") return exportToStandardOutput(args, layout, source);
    return exportToFile(args, layout, source);
}

// Whether the picture must be held whole: a step that changes pixels, or alpha.
bool needsWholePicture(const ExportOptions& options) {
    return changesPixels(options.steps) || options.alpha != AlphaLayout::none;
}

}  // namespace

// Memory that cannot be had ends the export with the source's name, as a
// decoder that runs out says it: the output is discarded as the stack
// unwinds, its temporary file with it.
int exportOne(Arguments& args) {
    try {
        return exportSource(args);
    } catch (const std::bad_alloc&) {
        return fail(args.source, "memory exhausted");
    }
}

bool prepareSource(const std::string& name, int index, const ExportOptions& options, bool rowsOnce,
                   SourceFile& source, SourceLayout& layout) {
    if (!source.open(name, index) || !source.load()) return refused(name, source.cause().text());
    SourceJudgement judgement = judgeSource(source.head(), source.headCount(), source.size());
    const bool steps = needsWholePicture(options);
    const bool whole = !streamsAsRows(source.head(), source.headCount(), judgement) || (judgement.accepted && steps);
    if (whole) judgement = source.decodePicture(options, rowsOnce && !steps);
    if (!judgement.accepted) return refused(name, judgement.reason);
    const std::string refusal = formatRefusal(judgement.layout, options.format);
    if (!refusal.empty()) return refused(name, refusal);
    if (!source.rowsFit(judgement.layout)) return refused(name, source.cause().text());
    noteNotOpaque(name, source, judgement.layout);
    layout = judgement.layout;
    return true;
}

}  // namespace bmp565
