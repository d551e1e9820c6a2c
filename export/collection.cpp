// bmp565-export's collections: every picture read and made into what the
// output holds of it, then the output opened and written at once.
#include <functional>
#include <memory>
#include <new>
#include <set>

#include "export/program.h"
#include "export/source.h"
#include "formats/format.h"
#include "formats/names.h"
#include "formats/table.h"
#include "io/output.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {
namespace {

const char kIsASource[] = "it is one of the sources; name another output";
// Where a table's 32-bit offsets and sizes end.
constexpr std::uint64_t kLargestBlob = 0xFFFFFFFFu;
constexpr std::size_t kValueBytes = 2;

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

// The identifiers of a table's pictures, each made unique with a number
// where one of its names is taken already, and said so.
class PictureNames {
public:
    explicit PictureNames(const std::string& ident) : ident_(ident) {
        const std::vector<std::string> tableNames = namesOfTable(ident);
        taken_.insert(tableNames.begin(), tableNames.end());
    }

    std::string unique(const std::string& wanted, const std::string& source) {
        std::string name = wanted;
        for (unsigned n = 2; clashes(taken_, ident_, name); ++n) name = wanted + "_" + std::to_string(n);
        if (name != wanted) printCause(source.c_str(), "its identifier " + wanted + " is taken; named " + name);
        for (const std::string& made : namesOfPicture(ident_, name)) taken_.insert(made);
        return name;
    }

private:
    std::string ident_;
    std::set<std::string> taken_;
};

std::string sourceIdentifier(const Arguments& args, const std::string& source) {
    return defaultIdentifier(source == "-" ? std::string() : storedBaseName(source), args.options.format);
}

// Each picture's identifier from its file name.
std::vector<std::string> pictureIdentifiers(const Arguments& args, PictureNames& names) {
    std::vector<std::string> identifiers;
    for (const std::string& source : args.sources) {
        identifiers.push_back(names.unique(sourceIdentifier(args, source), source));
    }
    return identifiers;
}

// What the output holds of the picture: its export as it stands, its
// rows coded or not; the bytes of its data, which a raw table's entry gives.
bool makeOutput(ExportSource& source, const ExportOptions& options, CollectedPicture& picture) {
    MemorySink sink(picture.output);
    if (writePicture(source.info(), options, source.rows(), sink) != WriteResult::written) return false;
    if (options.format == ExportFormat::raw) picture.dataBytes = picture.output.size();
    return true;
}

// The pictures and the files they came from, read so far, and their pixels
// that are not opaque where no alpha is written.
struct Collection {
    std::vector<CollectedPicture> pictures;
    WrittenOutputs sources;
    std::string reading;  // the source being read, for a failure of memory
    std::uint64_t notOpaquePictures = 0;
    std::uint64_t notOpaquePixels = 0;
    std::uint64_t pixels = 0;
};

// The identifier of each picture that a source gives, by its place among them.
using NameOf = std::function<std::string(std::uint64_t)>;

// Adds the source's picture at hand to the collection.
bool collectPicture(ExportSource& source, const std::string& path, const ExportOptions& options,
                    Collection& collection) {
    CollectedPicture picture;
    picture.name = options.name;
    const PictureInfo& info = source.info();
    picture.width = info.width;
    picture.height = static_cast<std::uint32_t>(info.height);
    picture.dataBytes = kValueBytes * info.width * info.height;
    if (!makeOutput(source, options, picture)) {
        failWith(path, source.readFailure());
        return false;
    }
    collection.notOpaquePictures += source.notOpaque() != 0 ? 1 : 0;
    collection.notOpaquePixels += source.notOpaque();
    collection.pixels += std::uint64_t{info.width} * info.height;
    collection.pictures.push_back(std::move(picture));
    return true;
}

// Every picture of source i: the picture, or each of its tiles.
bool collect(const Arguments& args, std::size_t i, const NameOf& nameOf, Collection& collection) {
    const std::string& path = args.sources[i];
    collection.reading = path;
    ExportSource source;
    if (!source.open(path, args.sourceIndexes[i])) return false;
    RowsWanted wanted = rowsWanted(args.options, args.output);
    wanted.onceTopDown = false;
    if (source.prepare(args.options, wanted, nullptr) != ExportSource::Prepared::ready) return false;
    collection.sources.add(streamFileId(source.stream()));
    ExportOptions options = args.options;
    options.sourceName = path == "-" ? "standard input" : baseName(path);
    for (std::uint64_t tile = 0; tile < source.pictures(); ++tile) {
        if (tile > 0 && !source.takeTile(tile, args.options)) return false;
        options.name = nameOf(tile);
        if (!collectPicture(source, path, options, collection)) return false;
    }
    return true;
}

// Pixels that are not opaque, said once: for a table, in one line that
// counts its pictures; for one picture, as its export says it.
void noteNotOpaque(const Arguments& args, const Collection& collection) {
    if (collection.notOpaquePictures == 0) return;
    if (!args.table) {
        noteNotOpaque(args.source, collection.notOpaquePixels, collection.pixels, args.options);
        return;
    }
    const std::string shown = args.output == "-" ? "standard output" : args.output;
    printCause(shown.c_str(), std::to_string(collection.notOpaquePictures) + " of " +
                                  std::to_string(collection.pictures.size()) +
                                  " pictures have pixels that are not opaque, " +
                                  std::to_string(collection.notOpaquePixels) + " of " +
                                  std::to_string(collection.pixels) + " pixels; " + notOpaqueAdvice(args.options));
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

// Opened only once every picture is read: a picture that cannot be read
// leaves an existing output as it was. No source is overwritten.
int writeOutput(const Arguments& args, const std::string& ident, const Collection& collection) {
    OutputRequest request;
    request.mustKeep = isOtherPicture;
    request.keepReason = kPictureKept;
    request.written = &collection.sources;
    request.writtenReason = kIsASource;
    Output output(args.output, args.outputIndex, request);
    if (!output.open() || !writeAll(args, ident, collection.pictures, output.sink())) return output.fail();
    return output.finish() ? 0 : output.fail();
}

std::string blobTooLarge(const Arguments& args, const std::vector<CollectedPicture>& pictures) {
    if (!args.table || args.options.format != ExportFormat::raw) return {};
    const std::uint64_t size = blobSize(pictures, args.options.align);
    if (size <= kLargestBlob) return {};
    return "the pictures take " + std::to_string(size) +
           " bytes, more than the 4294967295 that a table's 32-bit offsets and sizes reach";
}

int collectAndWrite(const Arguments& args, Collection& collection) {
    const bool named = args.table && args.options.format != ExportFormat::raw;
    const bool tiles = args.options.steps.tiles.width != 0;
    const std::string ident = args.table ? tableIdentifier(args) : singleIdentifier(args);
    PictureNames names(ident);
    // Where each source gives one picture, every one is named before any is read.
    const std::vector<std::string> identifiers = named && !tiles ? pictureIdentifiers(args, names)
                                                                 : std::vector<std::string>(args.sources.size(), ident);
    for (std::size_t i = 0; i < args.sources.size(); ++i) {
        // The tiles of one source are IDENT_0, IDENT_1 ...; of many, each
        // source's are named after it.
        const std::string tileName = args.sources.size() == 1 ? ident : sourceIdentifier(args, args.sources[i]);
        const NameOf nameOf = [&](std::uint64_t tile) {
            if (!named || !tiles) return identifiers[i];
            return names.unique(tileName + "_" + std::to_string(tile), args.sources[i]);
        };
        if (!collect(args, i, nameOf, collection)) return 1;
    }
    collection.reading = args.output;
    noteNotOpaque(args, collection);
    const std::string tooLarge = blobTooLarge(args, collection.pictures);
    if (!tooLarge.empty()) return failWith(args.output, tooLarge);
    return writeOutput(args, ident, collection);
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
        return failWith(collection.reading, "memory exhausted");
    }
}

}  // namespace bmp565
