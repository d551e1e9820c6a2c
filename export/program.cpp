#include "export/program.h"

#include <cstdio>
#include <string>

#include "bitmap/file_io.h"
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
    if (!error.empty()) printCause(nullptr, error);
    std::fputs(kExportUsage, stderr);
    return 2;
}

int fail(const std::string& name, const std::string& reason) {
    printCause(name.c_str(), reason);
    return 1;
}

// A closed pipe fails the write (EPIPE): SIGPIPE is ignored.
class StandardOutputSink : public ByteSink {
public:
    bool open() override { return true; }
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

// Names that stand for an open stream rather than a file, whose base name
// ("stdout", "1") says nothing of the picture.
bool namesAStream(const std::string& name) {
    if (name == "-" || name == "/dev/stdout" || name == "/dev/stderr") return true;
    return name.rfind("/dev/fd/", 0) == 0 || name.rfind("/proc/self/fd/", 0) == 0;
}

// The array's name and the source's, for a c export: the array is named
// after the output file, or after the source where the output names none.
void nameTheExport(Arguments& args) {
    ExportOptions& options = args.options;
    options.sourceName = args.source == "-" ? "standard input" : baseName(args.source);
    if (args.nameGiven) return;
    const std::string& named = namesAStream(args.output) ? args.source : args.output;
    options.name = defaultIdentifier(named == "-" ? std::string() : storedBaseName(named));
}

WriteResult exportRows(const Arguments& args, const SourceLayout& layout, SourceFile& source, ByteSink& sink) {
    const std::unique_ptr<RowSupply> rows = source.rows(layout);
    return exportPicture(layout, args.options, *rows, sink);
}

// Prints why an export that did not finish failed, and returns 1.
int failedExport(WriteResult result, const Arguments& args, const SourceFile& source, const char* outputName,
                 const Cause& writeCause) {
    if (result == WriteResult::readFailed) return fail(args.source, "cannot read: " + source.cause().text());
    return fail(outputName, writeCause.text());
}

int exportToStandardOutput(const Arguments& args, const SourceLayout& layout, SourceFile& source) {
    StandardOutputSink sink;
    const WriteResult result = exportRows(args, layout, source, sink);
    if (result != WriteResult::written) return failedExport(result, args, source, kStandardOutput, sink.cause());
    return sink.finish() ? 0 : fail(kStandardOutput, sink.cause().text());
}

// Opened only now that the source has passed every check: a refused source
// leaves an existing output as it was.
int exportToFile(const Arguments& args, const SourceLayout& layout, SourceFile& source) {
    OutputRequest request;
    request.source = source.stream();
    FileSink sink(args.output, request, argumentIsExact(args.outputIndex));
    if (!sink.open()) {
        if (sink.result() == OpenResult::sameAsSource) {
            return fail(args.output, "it is the source itself; name another output");
        }
        return fail(args.output, sink.cause().text());
    }
    const WriteResult result = exportRows(args, layout, source, sink);
    if (result != WriteResult::written) return failedExport(result, args, source, args.output.c_str(), sink.cause());
    return sink.commit() ? 0 : fail(args.output, sink.cause().text());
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
