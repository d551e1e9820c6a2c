#include "preview/preview.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "bitmap/file_io.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/options.h"
#include "platform/output.h"

namespace bmp565 {
namespace {

const char kStandardInput[] = "standard input";
const char kStandardOutput[] = "standard output";

const char kUsage[] = "usage: bmp565-preview CONVERTED PICTURE\n";

const char kHelp[] =
    "usage: bmp565-preview CONVERTED PICTURE\n"
    "Writes PICTURE, a 16-bit bitmap that image viewers open, holding the RGB565\n"
    "values of CONVERTED (a file written by bmp565) as a display reads them:\n"
    "width values a row from byte 54, in the row order of its header. CONVERTED\n"
    "- is standard input, PICTURE - standard output.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "Exit status: 0 when PICTURE is written; 1 when CONVERTED is no converted file\n"
    "or cannot be read, or PICTURE cannot be written; 2 on wrong arguments.\n";

std::int64_t rowCount(const _bitmapInfoHeader& info) {
    const std::int64_t height = info.height;
    return height < 0 ? -height : height;
}

bool sideFits(std::int64_t side) { return side >= 1 && side <= kMaxDisplaySide; }

std::uint64_t imageBytes(const ConvertedLayout& layout) {
    return rgb565RowBytes(static_cast<std::uint32_t>(layout.info.width)) * static_cast<std::uint64_t>(rowCount(layout.info));
}

ConvertedKind judge(const ConvertedLayout& layout) {
    if (layout.file.type[0] != 'B' || layout.file.type[1] != 'M') return ConvertedKind::notBitmap;
    if (layout.info.bitCount != 24) return ConvertedKind::notTwentyFourBit;
    if (!sideFits(layout.info.width)) return ConvertedKind::badWidth;
    if (!sideFits(rowCount(layout.info))) return ConvertedKind::badHeight;
    if (kRgb565HeaderSize + imageBytes(layout) > std::numeric_limits<std::uint32_t>::max()) {
        return ConvertedKind::tooLarge;
    }
    return ConvertedKind::converted;
}

// Whole values only: half of one is none. A short read is the source's end.
std::size_t readValues(ByteSource& in, std::uint8_t* buf, std::size_t size) {
    const std::size_t got = in.read(buf, size);
    return got - got % 2;
}

// Rows gathered into blocks, so that narrow pictures cost few writes.
class RowBlock {
public:
    explicit RowBlock(ByteSink& out) : out_(out) { bytes_.reserve(kBlockBytes); }
    bool put(const std::uint8_t* row, std::size_t size) {
        if (bytes_.size() + size > kBlockBytes && !flush()) return false;
        bytes_.insert(bytes_.end(), row, row + size);
        return true;
    }
    bool flush() {
        const bool ok = bytes_.empty() || out_.write(bytes_.data(), bytes_.size());
        bytes_.clear();
        return ok;
    }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    ByteSink& out_;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace

ConvertedLayout readConvertedLayout(const std::uint8_t* bytes, std::size_t count) {
    ConvertedLayout layout{ConvertedKind::tooShort, {}, {}};
    if (count < kHeaderSize) return layout;
    layout.file = decodeFileHeader(bytes);
    layout.info = decodeInfoHeader(bytes + kFileHeaderSize);
    layout.kind = judge(layout);
    return layout;
}

std::uint64_t pixelCount(const ConvertedLayout& layout) {
    return static_cast<std::uint64_t>(layout.info.width) * static_cast<std::uint64_t>(rowCount(layout.info));
}

std::array<std::uint8_t, kRgb565HeaderSize> pictureHeader(const ConvertedLayout& layout) {
    Rgb565Bitmap bitmap;
    bitmap.width = static_cast<std::uint32_t>(layout.info.width);
    bitmap.height = layout.info.height;
    bitmap.xPelsPerMeter = layout.info.xPelsPerMeter;
    bitmap.yPelsPerMeter = layout.info.yPelsPerMeter;
    return rgb565BitmapHeader(bitmap);
}

PictureResult writePicture(const ConvertedLayout& layout, ByteSource& in, ByteSink& out) {
    const auto header = pictureHeader(layout);
    PictureResult result{WriteResult::written, 0};
    RowBlock block(out);
    if (!block.put(header.data(), header.size())) return {WriteResult::writeFailed, 0};
    const std::size_t valueBytes = 2 * static_cast<std::size_t>(layout.info.width);
    std::vector<std::uint8_t> row(rgb565RowBytes(static_cast<std::uint32_t>(layout.info.width)), 0);
    for (std::int64_t y = 0; y < rowCount(layout.info); ++y) {
        const std::size_t got = readValues(in, row.data(), valueBytes);
        if (in.failed()) return {WriteResult::readFailed, result.missing};
        std::fill(row.data() + got, row.data() + valueBytes, std::uint8_t{0});
        result.missing += (valueBytes - got) / 2;
        if (!block.put(row.data(), row.size())) return {WriteResult::writeFailed, result.missing};
    }
    if (!block.flush()) result.status = WriteResult::writeFailed;
    return result;
}

namespace {

enum Option { kHelpOption };

const std::vector<CommandOption> kOptions = {{"help", 'h', kHelpOption, false, true}};

enum class Request { preview, help, wrong };

struct Arguments {
    Request request = Request::wrong;
    std::string error;  // for a wrong command line, unless only the usage line is due
    int converted = 0;  // the operands' places in argv
    int picture = 0;
};

Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    const ParsedCommandLine parsed =
        parseCommandLine(argc, argv, kOptions, [](int, const std::string&) { return std::string(); });
    if (parsed.request == kHelpOption) args.request = Request::help;
    else if (!parsed.error.empty()) args.error = parsed.error;
    else if (parsed.operands.size() > 2) args.error = std::string("extra operand '") + argv[parsed.operands[2]] + "'";
    else if (parsed.operands.size() == 2) args = Arguments{Request::preview, {}, parsed.operands[0], parsed.operands[1]};
    return args;
}

int fail(const std::string& name, const std::string& cause) {
    printCause(name.c_str(), cause);
    return 1;
}

std::string rejection(const ConvertedLayout& layout) {
    const std::string width = std::to_string(layout.info.width), height = std::to_string(layout.info.height);
    const std::string notConverted = "is not a converted file: ";
    switch (layout.kind) {
    case ConvertedKind::tooShort: return notConverted + "it is shorter than 54 bytes";
    case ConvertedKind::notBitmap: return notConverted + "it does not start with BM";
    case ConvertedKind::notTwentyFourBit:
        return notConverted + "its bit count is " + std::to_string(layout.info.bitCount) + ", not 24";
    case ConvertedKind::badWidth: return notConverted + "its width " + width + " is not between 1 and 65535";
    case ConvertedKind::badHeight:
        return notConverted + "its height " + height + " is not between 1 and 65535 (-1 and -65535 top-down)";
    case ConvertedKind::tooLarge: return width + " x " + height + " pixels are more than a bitmap holds";
    case ConvertedKind::converted: break;
    }
    return {};
}

bool isDirectory(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_directory(name, ec);
}

std::string shiftNote(std::uint32_t offset) {
    const std::uint32_t extra = offset - static_cast<std::uint32_t>(kHeaderSize);
    const std::string shift =
        extra % 3 == 0 ? "shifted by " + std::to_string(extra / 3) + " pixels" : "shifted and in wrong colours";
    return "the source's pixel data started at byte " + std::to_string(offset) +
           ", not 54: the display will show this image " + shift + "; write the source with a 40-byte header";
}

void printNotes(const ConvertedLayout& layout, const PictureResult& result, const std::string& converted) {
    if (!rowsStartOnPixels(layout.info.width)) {
        printCause(converted.c_str(), "rows of " + std::to_string(sourceRowBytes(layout.info.width)) +
                                          " bytes do not start on a pixel: the display will show this image "
                                          "skewed; use a width that is a multiple of 4");
    }
    if (layout.file.offBits > kHeaderSize) printCause(converted.c_str(), shiftNote(layout.file.offBits));
    if (result.missing != 0) {
        printCause(converted.c_str(), std::to_string(result.missing) + " of " + std::to_string(pixelCount(layout)) +
                                          " pixels are missing: they are shown black");
    }
}

struct PreviewFiles {
    std::string converted;
    std::string picture;
    int pictureIndex;
};

int writePictureToStandardOutput(const ConvertedLayout& layout, FileSource& in, const PreviewFiles& files) {
    StandardOutputSink sink;
    const PictureResult result = writePicture(layout, in, sink);
    if (result.status == WriteResult::readFailed) return fail(files.converted, "cannot read: " + in.cause().text());
    if (result.status != WriteResult::written || !sink.finish()) return fail(kStandardOutput, sink.cause().text());
    printNotes(layout, result, files.converted);
    return 0;
}

// Opened only once the converted file has passed its checks; an earlier
// picture is replaced only by a complete one.
int writePictureFile(const ConvertedLayout& layout, std::FILE* stream, FileSource& in, const PreviewFiles& files) {
    if (files.picture == "-") return writePictureToStandardOutput(layout, in, files);
    OutputRequest request;
    request.source = stream;
    FileSink sink(files.picture, request, argumentIsExact(files.pictureIndex));
    if (!sink.open()) {
        if (sink.result() == OpenResult::sameAsSource) {
            return fail(files.picture, "it is the converted file itself; name another picture");
        }
        return fail(files.picture, sink.cause().text());
    }
    const PictureResult result = writePicture(layout, in, sink);
    if (result.status == WriteResult::readFailed) return fail(files.converted, "cannot read: " + in.cause().text());
    if (result.status != WriteResult::written || !sink.commit()) return fail(files.picture, sink.cause().text());
    printNotes(layout, result, files.converted);
    return 0;
}

int previewOpened(std::FILE* stream, const PreviewFiles& files) {
    std::uint8_t bytes[kHeaderSize];
    FileSource in(stream);
    const std::size_t got = in.read(bytes, sizeof bytes);
    if (in.failed()) return fail(files.converted, "cannot read: " + in.cause().text());
    const ConvertedLayout layout = readConvertedLayout(bytes, got);
    if (layout.kind != ConvertedKind::converted) return fail(files.converted, rejection(layout));
    return writePictureFile(layout, stream, in, files);
}

// "-" is standard input as the converted file, standard output as the picture.
int preview(char** argv, const Arguments& args) {
    PreviewFiles files{argv[args.converted], argv[args.picture], args.picture};
    if (files.converted == "-") {
        files.converted = kStandardInput;
        return previewOpened(stdin, files);
    }
    if (isDirectory(files.converted)) return fail(files.converted, "is a directory, not a converted file");
    Cause cause;
    std::FILE* stream = openNamedSource(args.converted, files.converted.c_str(), cause);
    if (!stream) return fail(files.converted, "cannot open: " + cause.text());
    const int status = previewOpened(stream, files);
    std::fclose(stream);
    return status;
}

}  // namespace

int runPreview(int argc, char** argv) {
    initConsole();
    setProgramName("bmp565-preview");
    useBinaryStandardStreams();
    // Every name in a message as typed, never as a look-alike.
    TypedArguments typed(argc, argv);
    const Arguments args = parseArguments(argc, typed.argv());
    if (args.request == Request::help) {
        return std::fputs(kHelp, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (args.request == Request::wrong) {
        if (!args.error.empty()) printCause(nullptr, args.error);
        std::fputs(kUsage, stderr);
        return 2;
    }
    return preview(typed.argv(), args);
}

}  // namespace bmp565
