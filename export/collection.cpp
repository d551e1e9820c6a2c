// bmp565-export's collections: every picture read and made into what the
// output holds of it, then the output opened and written at once.
#include <memory>
#include <new>
#include <set>

#include "bitmap/file_io.h"
#include "export/program.h"
#include "export/rle.h"
#include "export/source_file.h"
#include "export/table.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/output.h"

namespace bmp565 {
namespace {

const char kStandardOutput[] = "standard output";
const char kIsASource[] = "it is one of the sources; name another output";
// Where a table's 32-bit offsets and sizes end.
constexpr std::uint64_t kLargestBlob = 0xFFFFFFFFu;
constexpr std::size_t kValueBytes = 2;

int fail(const std::string& name, const std::string& reason) {
    printCause(name.c_str(), reason);
    return 1;
}

class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool open() override { return true; }
    bool write(const std::uint8_t* buf, std::size_t size) override {
        bytes_.insert(bytes_.end(), buf, buf + size);
        return true;
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

// The table's name: --name, else OUTPUT's, "pictures" for a stream or a device.
std::string tableIdentifier(const Arguments& args) {
    if (args.nameGiven) return args.options.name;
    if (nameSaysNothing(args.output)) return "pictures";
    return defaultIdentifier(storedBaseName(args.output), args.options.format);
}

// One picture outside a table is named as its export has always been:
// after OUTPUT, or after SOURCE where OUTPUT is a stream or a device.
std::string singleIdentifier(const Arguments& args) {
    if (args.nameGiven) return args.options.name;
    const std::string& named = nameSaysNothing(args.output) ? args.source : args.output;
    return defaultIdentifier(named == "-" ? std::string() : storedBaseName(named), args.options.format);
}

bool clashes(const std::set<std::string>& taken, const std::string& ident, const std::string& name) {
    if (identifierProblem(name) != NameProblem::none) return true;
    for (const std::string& made : namesOfPicture(ident, name)) {
        if (taken.count(made) != 0) return true;
    }
    return false;
}

// Each picture's identifier from its file name, made unique with a number
// where one of its names is taken already, and said so.
std::vector<std::string> pictureIdentifiers(const Arguments& args, const std::string& ident) {
    const std::vector<std::string> tableNames = namesOfTable(ident);
    std::set<std::string> taken(tableNames.begin(), tableNames.end());
    std::vector<std::string> names;
    for (const std::string& source : args.sources) {
        const std::string wanted =
            defaultIdentifier(source == "-" ? std::string() : storedBaseName(source), args.options.format);
        std::string name = wanted;
        for (unsigned n = 2; clashes(taken, ident, name); ++n) name = wanted + "_" + std::to_string(n);
        if (name != wanted) printCause(source.c_str(), "its identifier " + wanted + " is taken; named " + name);
        for (const std::string& made : namesOfPicture(ident, name)) taken.insert(made);
        names.push_back(name);
    }
    return names;
}

bool readInto(const SourceLayout& layout, const ExportOptions& options, SourceFile& source,
              std::vector<std::uint8_t>& bytes) {
    MemorySink sink(bytes);
    const std::unique_ptr<RowSupply> rows = source.rows(layout);
    return exportPicture(layout, options, *rows, sink) == WriteResult::written;
}

// The bytes of a value in each plane of rows that a raw export with `alpha`
// holds: the 16-bit values, then an alpha plane's bytes; or three bytes a pixel.
std::vector<std::size_t> planeValueBytes(AlphaLayout alpha) {
    if (alpha == AlphaLayout::plane) return {kValueBytes, 1};
    if (alpha == AlphaLayout::interleaved) return {kValueBytes + 1};
    return {kValueBytes};
}

// Every row of every plane coded on its own, the planes one after another.
std::vector<std::uint8_t> codedRows(const std::vector<std::uint8_t>& values, const SourceLayout& layout,
                                    AlphaLayout alpha) {
    const std::vector<std::size_t> planes = planeValueBytes(alpha);
    const auto height = static_cast<std::size_t>(layout.height);
    std::vector<std::uint8_t> coded;
    std::size_t bound = 0;
    for (const std::size_t size : planes) bound += height * rleRowBound(layout.width, size);
    coded.reserve(bound);
    const std::uint8_t* row = values.data();
    for (const std::size_t size : planes) {
        for (std::size_t y = 0; y < height; ++y, row += size * layout.width) rleCodeRow(row, layout.width, size, coded);
    }
    return coded;
}

// Sixteen bytes a line, as the items of a C array.
void appendByteItems(std::string& text, const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    text.reserve(text.size() + 6 * bytes.size() + bytes.size() / 4 + 16);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += i % 16 == 0 ? "    0x" : " 0x";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        text += ',';
        if (i % 16 == 15 || i + 1 == bytes.size()) text += '\n';
    }
}

std::vector<std::uint8_t> codedHeader(const SourceLayout& layout, const ExportOptions& options,
                                      const std::vector<std::uint8_t>& coded) {
    std::string text = headerPreamble(layout, options, coded.size());
    appendByteItems(text, coded);
    text += headerEnd(options);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// What the output holds of the picture: its export as it stands where its
// rows are not coded, else its coded values, alone or in a c header.
bool makeOutput(const SourceLayout& layout, const ExportOptions& options, SourceFile& source,
                CollectedPicture& picture) {
    if (options.compression == Compression::none) {
        if (!readInto(layout, options, source, picture.output)) return false;
        if (options.format == ExportFormat::raw) picture.dataBytes = picture.output.size();
        return true;
    }
    ExportOptions raw = options;
    raw.format = ExportFormat::raw;
    std::vector<std::uint8_t> values;
    if (!readInto(layout, raw, source, values)) return false;
    values = codedRows(values, layout, options.alpha);
    picture.dataBytes = values.size();
    picture.output = options.format == ExportFormat::raw ? std::move(values) : codedHeader(layout, options, values);
    return true;
}

// The pictures and the files they came from, read so far.
struct Collection {
    std::vector<CollectedPicture> pictures;
    WrittenOutputs sources;
    std::string reading;  // the source being read, for a failure of memory
};

bool collect(const Arguments& args, std::size_t i, const std::string& name, Collection& collection) {
    const std::string& path = args.sources[i];
    collection.reading = path;
    SourceFile source;
    SourceLayout layout;
    if (!prepareSource(path, args.sourceIndexes[i], args.options, false, source, layout)) return false;
    collection.sources.add(streamFileId(source.stream()));
    ExportOptions options = args.options;
    options.name = name;
    options.sourceName = path == "-" ? "standard input" : baseName(path);
    CollectedPicture picture;
    picture.name = name;
    picture.width = layout.width;
    picture.height = static_cast<std::uint32_t>(layout.height);
    picture.dataBytes = kValueBytes * layout.width * layout.height;
    if (!makeOutput(layout, options, source, picture)) {
        fail(path, "cannot read: " + source.cause().text());
        return false;
    }
    collection.pictures.push_back(std::move(picture));
    return true;
}

bool put(ByteSink& sink, const std::string& text) {
    return sink.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool put(ByteSink& sink, const std::vector<std::uint8_t>& bytes) {
    return bytes.empty() || sink.write(bytes.data(), bytes.size());
}

bool writeAll(const Arguments& args, const std::string& ident, const std::vector<CollectedPicture>& pictures,
              ByteSink& sink) {
    if (!args.table) return put(sink, pictures[0].output);
    if (args.options.format == ExportFormat::raw) {
        return writeBlob(pictures, args.options.align, blobFormat(args.options), sink);
    }
    if (!put(sink, tableOpening(ident, pictures, args.options))) return false;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if ((i > 0 && !put(sink, "\n")) || !put(sink, pictures[i].output)) return false;
    }
    return put(sink, tableClosing(ident, pictures, args.options));
}

int writeToStandardOutput(const Arguments& args, const std::string& ident, const Collection& collection) {
    StandardOutputSink sink;
    if (!writeAll(args, ident, collection.pictures, sink)) return fail(kStandardOutput, sink.cause().text());
    return sink.finish() ? 0 : fail(kStandardOutput, sink.cause().text());
}

// Opened only once every picture is read: a picture that cannot be read
// leaves an existing output as it was. No source is overwritten.
int writeToFile(const Arguments& args, const std::string& ident, const Collection& collection) {
    OutputRequest request;
    request.mustKeep = isOtherPicture;
    request.keepReason = kPictureKept;
    request.written = &collection.sources;
    request.writtenReason = kIsASource;
    FileSink sink(args.output, request, argumentIsExact(args.outputIndex));
    if (!sink.open()) return fail(args.output, sink.cause().text());
    if (!writeAll(args, ident, collection.pictures, sink)) return fail(args.output, sink.cause().text());
    return sink.commit() ? 0 : fail(args.output, sink.cause().text());
}

std::string blobTooLarge(const Arguments& args, const std::vector<CollectedPicture>& pictures) {
    if (!args.table || args.options.format != ExportFormat::raw) return {};
    const std::uint64_t size = blobSize(pictures, args.options.align);
    if (size <= kLargestBlob) return {};
    return "the pictures take " + std::to_string(size) +
           " bytes, more than the 4294967295 that a table's 32-bit offsets and sizes reach";
}

int collectAndWrite(const Arguments& args, Collection& collection) {
    const bool named = args.options.format != ExportFormat::raw;
    const std::string ident = args.table ? tableIdentifier(args) : singleIdentifier(args);
    const std::vector<std::string> names =
        named && args.table ? pictureIdentifiers(args, ident) : std::vector<std::string>(args.sources.size(), ident);
    for (std::size_t i = 0; i < args.sources.size(); ++i) {
        if (!collect(args, i, names[i], collection)) return 1;
    }
    collection.reading = args.output;
    const std::string tooLarge = blobTooLarge(args, collection.pictures);
    if (!tooLarge.empty()) return fail(args.output, tooLarge);
    if (args.output == "-") return writeToStandardOutput(args, ident, collection);
    return writeToFile(args, ident, collection);
}

}  // namespace

bool isCollection(const Arguments& args) { return args.table || args.options.compression != Compression::none; }

// Memory that cannot be had ends the export with the name of the file at
// hand; the output, not yet published, is discarded as the stack unwinds.
int exportCollection(const Arguments& args) {
    Collection collection;
    try {
        return collectAndWrite(args, collection);
    } catch (const std::bad_alloc&) {
        return fail(collection.reading, "memory exhausted");
    }
}

}  // namespace bmp565
