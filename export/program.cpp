#include "export/program.h"

#include <cstdio>
#include <string>

#include "bitmap/pictures.h"
#include "export/export.h"
#include "export/source_file.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace bmp565 {
namespace {

const char kStandardOutput[] = "standard output";

bool printAll(std::FILE* stream, const char* text) { return std::fputs(text, stream) >= 0 && std::fflush(stream) == 0; }

int usageError(const std::string& error) {
    std::fprintf(stderr, "bmp565-export: %s\n%s", error.c_str(), kExportUsage);
    return 2;
}

int fail(const std::string& name, const std::string& reason) {
    printCause(name.c_str(), reason);
    return 1;
}

class OutputSink : public ExportSink {
public:
    explicit OutputSink(OutputFile& file) : file_(file) {}
    bool write(const std::uint8_t* bytes, std::size_t size) override { return file_.write(bytes, size); }

private:
    OutputFile& file_;
};

// A closed pipe fails the write (EPIPE): SIGPIPE is ignored.
class StandardOutputSink : public ExportSink {
public:
    bool write(const std::uint8_t* bytes, std::size_t size) override {
        if (std::fwrite(bytes, 1, size, stdout) == size) return true;
        cause_ = lastSystemError();
        return false;
    }
    bool finish() {
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
        if (cause_.error == 0 && !cause_.reason) cause_ = lastSystemError();
        return false;
    }
    const Cause& cause() const { return cause_; }

private:
    Cause cause_;
};

std::string baseName(const std::string& path) { return path.substr(baseNameOffset(path)); }

// The array's name and the source's, for a c export.
void nameTheExport(Arguments& args) {
    ExportOptions& options = args.options;
    options.sourceName = args.source == "-" ? "standard input" : baseName(args.source);
    if (args.nameGiven) return;
    const std::string& named = args.output == "-" ? args.source : args.output;
    options.name = defaultIdentifier(named == "-" ? std::string() : baseName(named));
}

// A failed read, and what it cost an output written in place.
int failToRead(const Arguments& args, const SourceFile& source, const char* outputName, const char* loss) {
    fail(args.source, "cannot read: " + source.cause().text());
    return loss ? fail(outputName, loss) : 1;
}

int exportTo(const Arguments& args, const SourceLayout& layout, SourceFile& source, ExportSink& sink,
             const char* outputName, const Cause& writeCause, const OutputFile* file) {
    const std::unique_ptr<RowSupply> rows = source.rows(layout);
    switch (exportPicture(layout, args.options, *rows, sink)) {
    case ExportStatus::readFailed:
        return failToRead(args, source, outputName, file ? file->lossOnFailure() : nullptr);
    case ExportStatus::writeFailed: return fail(outputName, writeCause.text());
    case ExportStatus::written: break;
    }
    return 0;
}

int exportToStandardOutput(const Arguments& args, const SourceLayout& layout, SourceFile& source) {
    StandardOutputSink sink;
    const int status = exportTo(args, layout, source, sink, kStandardOutput, sink.cause(), nullptr);
    if (status != 0) return status;
    return sink.finish() ? 0 : fail(kStandardOutput, sink.cause().text());
}

const char kPictureKept[] = "is a picture, not an export of this tool; not overwritten: name another output";

// A PNG, JPEG or GIF, or a bitmap other than a 16-bit one (what
// --format=bmp writes), is no earlier export, whatever the format asked for.
bool isOtherPicture(const std::uint8_t* head, std::size_t count, std::uint64_t) {
    const PictureKind kind = pictureKindOf(head, count);
    if (kind == PictureKind::bitmap) return bitmapBitCount(head, count) != 16;
    return kind != PictureKind::none;
}

// Opened only now that the source has passed every check: a refused source
// leaves an existing output as it was.
int exportToFile(const Arguments& args, const SourceLayout& layout, SourceFile& source) {
    OutputFile file;
    OutputRequest request;
    request.source = source.stream();
    request.mustKeep = isOtherPicture;
    request.keepReason = kPictureKept;
    switch (file.open(args.output, request)) {
    case OpenResult::sameAsSource: return fail(args.output, "it is the source itself; name another output");
    case OpenResult::cannotCreate: return fail(args.output, file.cause().text());
    case OpenResult::opened: break;
    }
    OutputSink sink(file);
    const int status = exportTo(args, layout, source, sink, args.output.c_str(), file.cause(), &file);
    if (status != 0) return status;
    return file.commit() ? 0 : fail(args.output, file.cause().text());
}

int exportSource(Arguments& args) {
    SourceFile source;
    if (!source.open(args.source, args.sourceIndex) || !source.load()) {
        return fail(args.source, source.cause().text());
    }
    const SourceJudgement judgement = judgeSource(source.head(), source.headCount(), source.size());
    if (!judgement.accepted) return fail(args.source, judgement.reason);
    const std::string refusal = formatRefusal(judgement.layout, args.options.format);
    if (!refusal.empty()) return fail(args.source, refusal);
    nameTheExport(args);
    if (args.output == "-") return exportToStandardOutput(args, judgement.layout, source);
    return exportToFile(args, judgement.layout, source);
}

}  // namespace

int runExport(int argc, char** argv) {
    initConsole();
    setProgramName("bmp565-export");
    useBinaryStandardStreams();
    Arguments args = parseArguments(argc, argv);
    switch (args.request) {
    case Request::help: return printAll(stdout, kExportHelp) ? 0 : 1;
    case Request::version: return printAll(stdout, "bmp565-export " BMP565_VERSION "\n") ? 0 : 1;
    case Request::usageError: return usageError(args.error);
    case Request::exportPicture: break;
    }
    return exportSource(args);
}

}  // namespace bmp565
