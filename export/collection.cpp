// bmp565-export's tables: many pictures in one output (formats/table.h).
//
// Every source is opened first and what its header gives is added up, so
// that a table larger than its 32-bit fields reach is refused before any
// picture is decoded; the output is then planned, so that one that cannot be
// written, or is one of the sources, is refused before anything else is
// said. Then each picture is read, written into the output and let go, one
// at a time. An output published once whole takes the pictures in one
// reading, and a raw table's header and entries, known once the last picture
// is written, go over their place at its start. Any other output (standard
// output, a device, a FIFO, a file written in place) takes two readings of
// every picture: the first checks each one and counts what it takes before
// anything is written, the second writes it, its table first; and so does
// a table of tiles (--tiles), whose count is known only once each source is
// cut.
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <set>

#include "export/program.h"
#include "export/source.h"
#include "formats/format.h"
#include "formats/names.h"
#include "formats/rle.h"
#include "formats/table.h"
#include "io/output.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {
namespace {

const char kIsASource[] = "it is one of the sources; name another output";
const char kChanged[] = "it changed while it was read: its second reading differs from its first";

// The table's name: --name, else OUTPUT's, "pictures" for a stream or a device.
std::string tableIdentifier(const Arguments& args) {
    if (args.nameGiven) return args.options.name;
    if (nameSaysNothing(args.output)) return "pictures";
    return defaultIdentifier(storedBaseName(args.output), args.options.format);
}

bool clashes(const std::set<std::string>& taken, const std::string& ident, const std::string& name,
             const ExportOptions& options) {
    if (identifierProblem(name) != NameProblem::none) return true;
    for (const std::string& made : namesOfPicture(ident, name, options)) {
        if (taken.count(made) != 0) return true;
    }
    return false;
}

// The identifiers of a table's pictures, each made unique with a number
// where one of its names is taken already, and said so.
class PictureNames {
public:
    PictureNames(const std::string& ident, const ExportOptions& options) : ident_(ident), options_(options) {
        const std::vector<std::string> tableNames = namesOfTable(ident);
        taken_.insert(tableNames.begin(), tableNames.end());
    }

    std::string unique(const std::string& wanted, const std::string& source) {
        std::string name = wanted;
        for (unsigned n = 2; clashes(taken_, ident_, name, options_); ++n) name = wanted + "_" + std::to_string(n);
        if (name != wanted) printCause(source.c_str(), "its identifier " + wanted + " is taken; named " + name);
        for (const std::string& made : namesOfPicture(ident_, name, options_)) taken_.insert(made);
        return name;
    }

private:
    std::string ident_;
    const ExportOptions& options_;
    std::set<std::string> taken_;
};

std::string sourceIdentifier(const Arguments& args, const std::string& source) {
    return defaultIdentifier(source == "-" ? std::string() : storedBaseName(source), args.options.format);
}

// The sources as their headers give them, before any is decoded.
struct Sources {
    WrittenOutputs files;  // no output may be one of them
    std::vector<DeclaredSize> sizes;
    // Standard input, read once: kept from its opening to its last reading.
    std::unique_ptr<ExportSource> standardInput;
    bool standardInputReady = false;
    std::string reading;  // the source at hand, for a failure of memory
};

bool openSources(const Arguments& args, Sources& sources) {
    for (std::size_t i = 0; i < args.sources.size(); ++i) {
        sources.reading = args.sources[i];
        auto source = std::make_unique<ExportSource>();
        if (!source->open(args.sources[i], args.sourceIndexes[i])) return false;
        sources.files.add(streamFileId(source->stream()));
        sources.sizes.push_back(source->declared());
        if (args.sources[i] == "-") sources.standardInput = std::move(source);
    }
    return true;
}

bool isRaw(const Arguments& args) { return args.options.format == ExportFormat::raw; }
bool isCoded(const ExportOptions& options) { return options.compression != Compression::none; }
bool cutIntoTiles(const Arguments& args) { return args.options.steps.tiles.width != 0; }

// Whether the steps keep the number of pixels that a header gives: no crop,
// resize, fit, fill or tiles (a turn keeps it).
bool keepsDeclaredSize(const PictureSteps& steps) {
    return !steps.crop && steps.sizing == Sizing::none && steps.tiles.width == 0;
}

// Why the pictures cannot be one table: they take `bytes`, or at least as
// many where `least`, more than the table's 32-bit fields reach.
std::string tooLarge(const Arguments& args, std::uint64_t bytes, bool least) {
    const std::string taken = (least ? "at least " : "") + std::to_string(bytes) + " bytes";
    if (isRaw(args)) {
        return "the pictures take " + taken + ", more than the 4294967295 that a table's 32-bit offsets and sizes reach";
    }
    return "the pictures' data take " + taken + ", more than the 4294967295 bytes that a 32-bit processor addresses";
}

// The bytes of a plane of `width` x `height` pixels, uncoded: rows of the
// colour format's stride (pages of eight rows for mono pages), or of
// `planeBytes` a pixel.
std::uint64_t uncodedBytes(Plane plane, std::uint64_t width, std::uint64_t height, const ExportOptions& options) {
    if (plane != Plane::values) return planeBytes(plane) * width * height;
    const MonoLayout layout = options.packing.monoLayout;
    return rowBytesOf(*options.colour, width, layout) * rowCountOf(height, layout);
}

// The bytes of a picture's data at least, by the size its header gives,
// stood on either side (a turn, or the orientation that its Exif data give,
// may put its columns in rows): its values, or its coded rows with every
// packet a run of the longest.
std::uint64_t leastDataBytes(DeclaredSize size, const ExportOptions& options) {
    const std::uint64_t width = size.width, height = size.height;
    const std::uint64_t packets = std::min((width + kLongestRun - 1) / kLongestRun * height,
                                           (height + kLongestRun - 1) / kLongestRun * width);
    std::uint64_t bytes = 0;
    for (const Plane plane : planesOf(options.alpha)) {
        const std::uint64_t uncoded = std::min(uncodedBytes(plane, width, height, options),
                                               uncodedBytes(plane, height, width, options));
        bytes += isCoded(options) ? packets * (1 + planeBytes(plane)) : uncoded;
    }
    return bytes;
}

// Where a raw table's picture goes after `end`, and where it ends, with its
// row index.
std::uint64_t placed(std::uint64_t end, std::uint64_t dataBytes, std::uint64_t indexBytes, unsigned align) {
    end = alignedUp(end, align) + dataBytes;
    return indexBytes == 0 ? end : alignedUp(end, kRowIndexAlignment) + indexBytes;
}

// What the headers give, added up before anything is decoded, where the
// steps keep it: the blob's bytes, or the C file's data; empty where the
// table holds them (or the steps change the sizes, to be seen as each
// picture is written). Every
// picture takes less than 2^64 / 4 bytes (a width and a height below 2^31,
// 3 bytes a pixel): a sum that passes 2^61 is counted no further.
std::string declaredRefusal(const Arguments& args, const Sources& sources) {
    constexpr std::uint64_t kCountedUpTo = std::uint64_t{1} << 61;
    if (!keepsDeclaredSize(args.options.steps)) return {};
    std::uint64_t total = isRaw(args) ? blobTableBytes(sources.sizes.size()) : 0;
    for (const DeclaredSize& size : sources.sizes) {
        if (!size.known || total >= kCountedUpTo) continue;
        PictureInfo rows;
        rows.height = std::min(size.width, size.height);
        const std::uint64_t data = leastDataBytes(size, args.options);
        total = isRaw(args) ? placed(total, data, rowIndexBytes(rows, args.options), args.options.align) : total + data;
    }
    return total > kLargestBlob ? tooLarge(args, total, isCoded(args.options)) : std::string();
}

// How a picture is read: in the one reading, or in the first or second of two.
enum class Reading { only, first, second };

// The table being written: its pictures, their names known before they are
// written, their fields as each is read; and the pixels that are not
// opaque where no alpha is written, said once, in one line.
struct Table {
    const Arguments& args;
    std::string ident;
    PictureNames names;
    std::vector<CollectedPicture> pictures;
    std::uint64_t dataBytes = 0;  // of every picture so far
    std::uint64_t notOpaquePictures = 0;
    std::uint64_t notOpaquePixels = 0;
    std::uint64_t pixels = 0;
};

void noteNotOpaque(const Table& table, const Output& output) {
    if (table.notOpaquePictures == 0) return;
    printCause(output.shownName().c_str(),
               std::to_string(table.notOpaquePictures) + " of " + std::to_string(table.pictures.size()) +
                   " pictures have pixels that are not opaque, " + std::to_string(table.notOpaquePixels) + " of " +
                   std::to_string(table.pixels) + " pixels; " + notOpaqueAdvice(table.args.options));
}

// What comes before the first picture: the raw table's header and entries
// (zero bytes until they are known), or the C file's opening.
bool openTable(const Table& table, WriteBuffer& out, bool known) {
    if (!isRaw(table.args)) return out.put(tableOpening(table.ident, table.pictures, table.args.options));
    if (!known) return out.putZeros(blobTableBytes(table.pictures.size()));
    const std::vector<std::uint8_t> head = blobTable(table.pictures, blobFormat(table.args.options));
    return out.put(head.data(), head.size());
}

// What comes after the last picture: the raw table's header and entries,
// written over their place where they were not known at the start, or the
// C file's types and table.
bool closeTable(const Table& table, WriteBuffer& out, bool known) {
    if (!isRaw(table.args)) return out.put(tableClosing(table.ident, table.pictures, table.args.options));
    if (known) return true;
    const std::vector<std::uint8_t> head = blobTable(table.pictures, blobFormat(table.args.options));
    return out.moveTo(0) && out.put(head.data(), head.size());
}

// The bytes of the pictures' data that a C file holds: their values, or their coded rows.
std::uint64_t heldBytes(const PictureInfo& info, const ExportOptions& options, const PixelData& data) {
    if (isCoded(options)) return data.bytes;
    std::uint64_t bytes = 0;
    for (const Plane plane : planesOf(options.alpha)) bytes += uncodedBytes(plane, info.width, info.height, options);
    return bytes;
}

// Picture i's source, opened anew or the one standard input kept, and
// prepared; null where it fails, said.
ExportSource* preparedSource(const Arguments& args, std::size_t i, Sources& sources, Output& output,
                             std::unique_ptr<ExportSource>& opened) {
    const bool standardInput = args.sources[i] == "-";
    sources.reading = args.sources[i];
    ExportSource* source = standardInput ? sources.standardInput.get() : nullptr;
    // Read again, its picture at hand is the last of its tiles: the first is
    // taken back.
    if (standardInput && sources.standardInputReady) {
        return source->pictures() == 1 || source->takeTile(0, args.options) ? source : nullptr;
    }
    if (!source) {
        opened = std::make_unique<ExportSource>();
        source = opened.get();
        if (!source->open(args.sources[i], args.sourceIndexes[i])) return nullptr;
    }
    if (source->prepare(args.options, rowsWanted(args.options, args.output), &output) !=
        ExportSource::Prepared::ready) {
        return nullptr;
    }
    // Its rows are read again where there are two readings (an output not
    // published whole takes no rows decoded only once).
    if (standardInput) sources.standardInputReady = true;
    return source;
}

// The picture at hand of `source` written into `out` as picture `k` of the
// table: in the first of two readings its data alone, raw, to count them.
// 1 on a failure, said.
int writeOnePicture(Table& table, std::size_t k, ExportSource& source, const std::string& path, Output& output,
                    WriteBuffer& out, Reading reading) {
    const Arguments& args = table.args;
    CollectedPicture& picture = table.pictures[k];
    ExportOptions options = args.options;
    options.name = picture.name;
    options.sourceName = path == "-" ? "standard input" : baseName(path);
    if (reading == Reading::first) options.format = ExportFormat::raw;
    const bool blob = isRaw(args), dataOnly = blob || reading == Reading::first;
    if (blob && !out.putZeros(alignedUp(out.position(), options.align) - out.position())) return output.fail();
    if (!dataOnly && k > 0 && !out.put("\n")) return output.fail();
    const std::uint64_t offset = out.position();
    PixelData data;
    // Coded rows written as C the second time take the count of the first.
    if (reading == Reading::second && !blob) data.bytes = picture.dataBytes;
    const WriteResult result = writePicture(source.info(), options, source.rows(), out, data);
    if (result != WriteResult::written) return output.failedCopy(result, path, source.readFailure());
    const PictureInfo& info = source.info();
    const std::uint64_t held = dataOnly ? data.bytes : heldBytes(info, options, data);
    if (reading == Reading::second && (held != picture.dataBytes || (blob && offset != picture.offset))) {
        return output.failedCopy(WriteResult::readFailed, path, kChanged);
    }
    picture.width = info.width;
    picture.height = static_cast<std::uint32_t>(info.height);
    picture.offset = offset;
    picture.dataBytes = held;
    table.dataBytes += held;
    if (reading != Reading::second) {
        table.notOpaquePictures += source.notOpaque() != 0 ? 1 : 0;
        table.notOpaquePixels += source.notOpaque();
        table.pixels += std::uint64_t{info.width} * info.height;
    }
    if (blob && options.rowInterval != 0) {
        if (!out.putZeros(alignedUp(out.position(), kRowIndexAlignment) - out.position())) return output.fail();
        picture.indexOffset = out.position();
        picture.interval = options.rowInterval;
        const std::vector<std::uint8_t> index = rowIndexOf(data.rowStarts);
        if (!out.put(index.data(), index.size())) return output.fail();
    }
    const std::uint64_t size = blob ? out.position() : table.dataBytes;
    if (size > kLargestBlob) return failWith(output.shownName(), tooLarge(args, size, false));
    return 0;
}

// Every picture of source i, from picture `k` of the table on: the
// picture, or each of its tiles, which the first of two readings (or the
// only one) names as it cuts them: IDENT_0, IDENT_1 ... for the tiles of one
// source, SOURCE_0 ... of many. `k` is moved past them. 1 on a failure, said.
int writeSourcePictures(Table& table, std::size_t i, std::size_t& k, Sources& sources, Output& output,
                        WriteBuffer& out, Reading reading) {
    const Arguments& args = table.args;
    const std::string& path = args.sources[i];
    std::unique_ptr<ExportSource> opened;
    ExportSource* source = preparedSource(args, i, sources, output, opened);
    if (!source) return 1;
    const std::string tileName = args.sources.size() == 1 ? table.ident : sourceIdentifier(args, path);
    for (std::uint64_t tile = 0; tile < source->pictures(); ++tile, ++k) {
        if (tile > 0 && !source->takeTile(tile, args.options)) return 1;
        if (k == table.pictures.size()) {
            if (reading == Reading::second) return output.failedCopy(WriteResult::readFailed, path, kChanged);
            table.pictures.emplace_back();
            if (!isRaw(args)) table.pictures.back().name = table.names.unique(tileName + "_" + std::to_string(tile), path);
        }
        if (writeOnePicture(table, k, *source, path, output, out, reading) != 0) return 1;
    }
    return 0;
}

// Every picture of the table, in one reading, or the second of two.
int writeTable(Table& table, Sources& sources, Output& output, Reading reading) {
    if (!output.open()) return output.fail();
    WriteBuffer out(output.sink());
    const bool known = reading == Reading::second;
    if (!openTable(table, out, known)) return output.fail();
    std::size_t k = 0;
    for (std::size_t i = 0; i < table.args.sources.size(); ++i) {
        if (writeSourcePictures(table, i, k, sources, output, out, reading) != 0) return 1;
    }
    if (k != table.pictures.size()) return output.failedCopy(WriteResult::readFailed, table.args.sources.back(), kChanged);
    if (reading == Reading::only) noteNotOpaque(table, output);
    if (!closeTable(table, out, known) || !out.flush()) return output.fail();
    return output.finish() ? 0 : output.fail();
}

// Where each picture of a raw table goes, and its row index, once their
// sizes are known: as the blob is written, after its header and entries.
// The blob's size.
std::uint64_t placePictures(Table& table) {
    const ExportOptions& options = table.args.options;
    std::uint64_t end = blobTableBytes(table.pictures.size());
    for (CollectedPicture& picture : table.pictures) {
        picture.offset = alignedUp(end, options.align);
        end = picture.offset + picture.dataBytes;
        if (options.rowInterval == 0) continue;
        PictureInfo rows;
        rows.height = picture.height;
        picture.indexOffset = alignedUp(end, kRowIndexAlignment);
        end = picture.indexOffset + rowIndexBytes(rows, options);
    }
    return end;
}

// The first of two readings: every picture checked, its data counted as a
// raw table of them would hold them, nothing written; the pictures that
// tiles give named, and a raw table's pictures placed.
int countTable(Table& table, Sources& sources, Output& output) {
    CountingSink counter;
    WriteBuffer out(counter);
    std::size_t k = 0;
    for (std::size_t i = 0; i < table.args.sources.size(); ++i) {
        if (writeSourcePictures(table, i, k, sources, output, out, Reading::first) != 0) return 1;
    }
    table.dataBytes = 0;
    if (isRaw(table.args)) {
        const std::uint64_t size = placePictures(table);
        if (size > kLargestBlob) return failWith(output.shownName(), tooLarge(table.args, size, false));
    }
    noteNotOpaque(table, output);
    return 0;
}

int exportTable(const Arguments& args, Sources& sources) {
    OutputRequest request;
    request.mustKeep = isOtherPicture;
    request.keepReason = kPictureKept;
    request.written = &sources.files;
    request.writtenReason = kIsASource;
    Output output(args.output, args.outputIndex, request);
    if (!openSources(args, sources)) return 1;
    const std::string refusal = declaredRefusal(args, sources);
    if (!refusal.empty()) return failWith(output.shownName(), refusal);
    sources.reading = output.shownName();
    if (!output.plan()) return output.fail();
    Table table{args, isRaw(args) ? std::string() : tableIdentifier(args),
                PictureNames(isRaw(args) ? std::string() : tableIdentifier(args), args.options), {}};
    // Where each source gives one picture, every one is named before any is read.
    if (!cutIntoTiles(args)) {
        for (const std::string& path : args.sources) {
            table.pictures.emplace_back();
            if (!isRaw(args)) table.pictures.back().name = table.names.unique(sourceIdentifier(args, path), path);
        }
    }
    if (output.publishesWhole() && !cutIntoTiles(args)) return writeTable(table, sources, output, Reading::only);
    if (countTable(table, sources, output) != 0) return 1;
    return writeTable(table, sources, output, Reading::second);
}

}  // namespace

bool isCollection(const Arguments& args) { return args.table; }

// Memory that cannot be had ends the export with the name of the file at
// hand; the output, not yet published, is discarded as the stack unwinds.
int exportCollection(const Arguments& args) {
    Sources sources;
    try {
        return exportTable(args, sources);
    } catch (const std::bad_alloc&) {
        return failWith(sources.reading, "memory exhausted");
    }
}

}  // namespace bmp565
