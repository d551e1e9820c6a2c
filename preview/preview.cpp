#include "preview/preview.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "bitmap/headers.h"
#include "formats/bmp.h"
#include "formats/format.h"
#include "io/file_io.h"
#include "io/output.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/options.h"

namespace bmp565 {
namespace {

const char kStandardInput[] = "standard input";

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

ConvertedKind judge(const BitmapHeaders& headers, const ConvertedLayout& layout) {
    if (!headers.signature) return ConvertedKind::notBitmap;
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

RowOrder rowOrderOf(const ConvertedLayout& layout) {
    return layout.info.height < 0 ? RowOrder::topDown : RowOrder::bottomUp;
}

PictureInfo pictureOf(const ConvertedLayout& layout) {
    PictureInfo info;
    info.width = static_cast<std::uint32_t>(layout.info.width);
    info.height = static_cast<std::uint64_t>(rowCount(layout.info));
    info.layout = PixelLayout::rgb565;
    info.xPelsPerMeter = layout.info.xPelsPerMeter;
    info.yPelsPerMeter = layout.info.yPelsPerMeter;
    return info;
}

// A converted file's values as the rows of a picture: `width` values a row
// in the file's order, which the rows are asked for in; the values that it
// lacks are black, and counted.
class ConvertedRows : public RowSource {
public:
    ConvertedRows(const PictureInfo& info, ByteSource& in) : info_(info), in_(in), row_(2 * std::size_t{info.width}) {}

    const std::uint8_t* row(std::uint64_t) override {
        const std::size_t got = readValues(in_, row_.data(), row_.size());
        if (in_.failed()) return nullptr;
        std::fill(row_.begin() + static_cast<std::ptrdiff_t>(got), row_.end(), std::uint8_t{0});
        missing_ += (row_.size() - got) / 2;
        return row_.data();
    }

    std::uint64_t missing() const { return missing_; }

private:
    PictureInfo info_;
    ByteSource& in_;
    std::vector<std::uint8_t> row_;
    std::uint64_t missing_ = 0;
};

}  // namespace

ConvertedLayout readConvertedLayout(const std::uint8_t* bytes, std::size_t count) {
    ConvertedLayout layout{ConvertedKind::tooShort, {}, {}};
    if (count < kHeaderSize) return layout;
    const BitmapHeaders headers = readBitmapHeaders(bytes, count);
    layout.file = headers.file;
    layout.info = headers.info;
    layout.kind = judge(headers, layout);
    return layout;
}

std::uint64_t pixelCount(const ConvertedLayout& layout) {
    return static_cast<std::uint64_t>(layout.info.width) * static_cast<std::uint64_t>(rowCount(layout.info));
}

std::array<std::uint8_t, kRgb565HeaderSize> pictureHeader(const ConvertedLayout& layout) {
    return bitmapHeader(pictureOf(layout), rowOrderOf(layout));
}

// The rows go out in the file's order, which the bitmap's header keeps.
PictureResult writePreview(const ConvertedLayout& layout, ByteSource& in, ByteSink& out) {
    ExportOptions options;
    options.format = ExportFormat::bmp;
    options.rows = rowOrderOf(layout);
    const PictureInfo info = pictureOf(layout);
    ConvertedRows rows(info, in);
    const WriteResult status = writePicture(info, options, rows, out);
    return {status, rows.missing()};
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

// Opened only once the converted file has passed its checks; an earlier
// picture is replaced only by a complete one.
int writePictureFile(const ConvertedLayout& layout, std::FILE* stream, FileSource& in, const PreviewFiles& files) {
    OutputRequest request;
    request.source = stream;
    Output output(files.picture, files.pictureIndex, request, "it is the converted file itself; name another picture");
    if (!output.open()) return output.fail();
    const PictureResult result = writePreview(layout, in, output.sink());
    if (result.status != WriteResult::written) {
        return output.failedCopy(result.status, files.converted, "cannot read: " + in.cause().text(), false);
    }
    if (!output.finish()) return output.fail();
    printNotes(layout, result, files.converted);
    return 0;
}

int previewOpened(std::FILE* stream, const PreviewFiles& files) {
    std::uint8_t bytes[kHeaderSize];
    FileSource in(stream);
    const std::size_t got = in.read(bytes, sizeof bytes);
    if (in.failed()) return failWith(files.converted, "cannot read: " + in.cause().text());
    const ConvertedLayout layout = readConvertedLayout(bytes, got);
    if (layout.kind != ConvertedKind::converted) return failWith(files.converted, rejection(layout));
    return writePictureFile(layout, stream, in, files);
}

// "-" is standard input as the converted file, standard output as the picture.
int preview(char** argv, const Arguments& args) {
    PreviewFiles files{argv[args.converted], argv[args.picture], args.picture};
    if (files.converted == "-") {
        files.converted = kStandardInput;
        return previewOpened(stdin, files);
    }
    if (isDirectory(files.converted)) return failWith(files.converted, "is a directory, not a converted file");
    Cause cause;
    std::FILE* stream = openNamedSource(args.converted, files.converted.c_str(), cause);
    if (!stream) return failWith(files.converted, "cannot open: " + cause.text());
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
    if (args.request == Request::help) return printAnswer(kHelp);
    if (args.request == Request::wrong) return usageFailure(args.error, kUsage);
    return preview(typed.argv(), args);
}

}  // namespace bmp565
