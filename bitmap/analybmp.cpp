#include <set>
#include <tuple>

#include "bitmap/bitmap.h"
#include "driver/counters.h"
#include "driver/texts.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {

namespace {

// The source is read in whole blocks by the conversion itself.
class StreamSource : public ByteSource {
public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) { std::setvbuf(stream, nullptr, _IONBF, 0); }
    std::size_t read(std::uint8_t* buf, std::size_t size) override { return std::fread(buf, 1, size, stream_); }
    bool failed() const override { return std::ferror(stream_) != 0; }

private:
    std::FILE* stream_;
};

// Disk files this run has written: a later source whose output leads to one
// of them (a.bmp and a.BMP both give a_s.bmp) must not overwrite it.
std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> writtenThisRun;

bool writtenEarlier(const FileId& id) {
    return id.known && writtenThisRun.count({id.volume, id.index, id.stamp}) != 0;
}

class OutputSink : public ByteSink {
public:
    OutputSink(std::string name, bool exact, std::FILE* source)
        : name_(std::move(name)), exact_(exact), source_(source) {}
    bool open() override {
        // Nothing is written, nor a file truncated, before this check.
        result_ = exact_ ? file_.open(name_, source_) : OpenResult::cannotCreate;
        if (result_ == OpenResult::opened && writtenEarlier(file_.replaced())) result_ = OpenResult::cannotCreate;
        return result_ == OpenResult::opened;
    }
    bool write(const std::uint8_t* buf, std::size_t size) override { return file_.write(buf, size); }

    const std::string& name() const { return name_; }
    OpenResult result() const { return result_; }
    OutputFile& file() { return file_; }

private:
    std::string name_;
    bool exact_;
    std::FILE* source_;
    OutputFile file_;
    OpenResult result_ = OpenResult::cannotCreate;
};

// One line: the text, then the name.
void reject(const char* what, const std::string& name) {
    printPlain(what);
    printName(name.c_str());
    printPlain("\n");
    ++UnlawFileCount;
}

void rejectSource(const char* filename, const LocalText& why) {
    printName(filename);
    printLocal(why);
    ++UnlawFileCount;
}

void publish(OutputSink& sink) {
    FileId written;
    if (!sink.file().commit(written)) return reject(text::failToWriteOutput, sink.name());
    if (written.known) writtenThisRun.insert({written.volume, written.index, written.stamp});
}

void report(Outcome outcome, OutputSink& sink, const char* filename) {
    if (outcome != Outcome::converted) sink.file().discard();
    switch (outcome) {
    case Outcome::converted: return publish(sink);
    case Outcome::notBitmap: return rejectSource(filename, text::notBitmap);
    case Outcome::notTwentyFourBit: return rejectSource(filename, text::notTwentyFourBit);
    case Outcome::readFailed: return reject(text::failToReadSource, filename);
    case Outcome::writeFailed: return reject(text::failToWriteOutput, sink.name());
    case Outcome::noOutput: break;
    }
    const bool same = sink.result() == OpenResult::sameAsSource;
    reject(same ? text::outputIsSource : text::cantCreateOutput, sink.name());
}

}  // namespace

void forgetWrittenOutputs() { writtenThisRun.clear(); }

std::string deriveOutputName(const std::string& filename) {
    const std::size_t base = baseNameOffset(filename);
    const std::size_t cut = filename.size() - base < 4 ? filename.size() : filename.size() - 4;
    return filename.substr(0, cut) + "_s.bmp";
}

void analyBmp(std::FILE* bmpfp, const char* filename, int argc, char** argv) {
    const bool given = argc > 2;
    OutputSink sink(given ? argv[2] : deriveOutputName(filename), !given || argumentIsExact(2), bmpfp);
    StreamSource source(bmpfp);
    report(convertBitmap(source, sink), sink, filename);
    std::fclose(bmpfp);
}

}  // namespace bmp565
