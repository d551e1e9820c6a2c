#include "preview/preview.h"

#include "platform/output.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

namespace bmp565 {
namespace {

constexpr std::uint32_t kBitfields = 3;

const char kUsage[] = "usage: bmp565-preview CONVERTED PICTURE\n";

const char kHelp[] =
    "usage: bmp565-preview CONVERTED PICTURE\n"
    "Writes PICTURE, a 16-bit bitmap that image viewers open, holding the RGB565\n"
    "values of CONVERTED (a file written by bmp565) as a display reads them:\n"
    "width values a row from byte 54, in the row order of its header.\n"
    "\n"
    "  -h, --help  show this help and exit\n"
    "\n"
    "Exit status: 0 when PICTURE is written; 1 when CONVERTED is no converted file\n"
    "or cannot be read, or PICTURE cannot be written; 2 on wrong arguments.\n";

void putLe(std::uint8_t* at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int64_t rowCount(const _bitmapInfoHeader& info) {
    const std::int64_t height = info.height;
    return height < 0 ? -height : height;
}

bool sideFits(std::int64_t side) { return side >= 1 && side <= kMaxDisplaySide; }

std::uint64_t pictureRowBytes(std::int32_t width) {
    return (2 * static_cast<std::uint64_t>(width) + 3) / 4 * 4;
}

std::uint64_t imageBytes(const ConvertedLayout& layout) {
    return pictureRowBytes(layout.info.width) * static_cast<std::uint64_t>(rowCount(layout.info));
}

ConvertedKind judge(const ConvertedLayout& layout) {
    if (layout.file.type[0] != 'B' || layout.file.type[1] != 'M') return ConvertedKind::notBitmap;
    if (layout.info.bitCount != 24) return ConvertedKind::notTwentyFourBit;
    if (!sideFits(layout.info.width)) return ConvertedKind::badWidth;
    if (!sideFits(rowCount(layout.info))) return ConvertedKind::badHeight;
    if (kPictureHeaderSize + imageBytes(layout) > std::numeric_limits<std::uint32_t>::max()) {
        return ConvertedKind::tooLarge;
    }
    return ConvertedKind::converted;
}

// Whole values only: half of one is none.
std::size_t readValues(std::istream& in, char* buf, std::size_t size) {
    if (!in) return 0;
    in.read(buf, static_cast<std::streamsize>(size));
    const auto got = static_cast<std::size_t>(in.gcount());
    return got - got % 2;
}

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

std::array<std::uint8_t, kPictureHeaderSize> pictureHeader(const ConvertedLayout& layout) {
    const auto image = static_cast<std::uint32_t>(imageBytes(layout));
    std::array<std::uint8_t, kPictureHeaderSize> h{};
    h[0] = 'B';
    h[1] = 'M';
    putLe(&h[2], static_cast<std::uint32_t>(kPictureHeaderSize) + image, 4);
    putLe(&h[10], static_cast<std::uint32_t>(kPictureHeaderSize), 4);
    putLe(&h[14], static_cast<std::uint32_t>(kInfoHeaderSize), 4);
    putLe(&h[18], static_cast<std::uint32_t>(layout.info.width), 4);
    putLe(&h[22], static_cast<std::uint32_t>(layout.info.height), 4);
    putLe(&h[26], 1, 2);
    putLe(&h[28], 16, 2);
    putLe(&h[30], kBitfields, 4);
    putLe(&h[34], image, 4);
    putLe(&h[38], static_cast<std::uint32_t>(layout.info.xPelsPerMeter), 4);
    putLe(&h[42], static_cast<std::uint32_t>(layout.info.yPelsPerMeter), 4);
    putLe(&h[54], 0xF800, 4);
    putLe(&h[58], 0x07E0, 4);
    putLe(&h[62], 0x001F, 4);
    return h;
}

PictureResult writePicture(const ConvertedLayout& layout, std::istream& in, std::ostream& out) {
    const auto header = pictureHeader(layout);
    PictureResult result{PictureStatus::written, 0};
    if (!out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()))) {
        return {PictureStatus::writeFailed, 0};
    }
    const std::size_t valueBytes = 2 * static_cast<std::size_t>(layout.info.width);
    std::vector<char> row(pictureRowBytes(layout.info.width), 0);
    for (std::int64_t y = 0; y < rowCount(layout.info); ++y) {
        const std::size_t got = readValues(in, row.data(), valueBytes);
        if (in.bad()) return {PictureStatus::readFailed, result.missing};
        std::fill(row.data() + got, row.data() + valueBytes, '\0');
        result.missing += (valueBytes - got) / 2;
        if (!out.write(row.data(), static_cast<std::streamsize>(row.size()))) {
            return {PictureStatus::writeFailed, result.missing};
        }
    }
    return result;
}

namespace {

enum class Request { preview, help, wrong };

struct Arguments {
    Request request = Request::wrong;
    std::string converted;
    std::string picture;
    std::string unknownOption;
};

// Options come first; "--" ends them, so that any name can be given.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    std::vector<std::string> names;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            args.request = Request::help;
            return args;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            args.unknownOption = arg;
            return args;
        } else {
            names.push_back(arg);
        }
    }
    if (names.size() != 2) return args;
    return Arguments{Request::preview, names[0], names[1], {}};
}

int fail(std::ostream& err, const std::string& message) {
    err << "bmp565-preview: " << message << '\n';
    return 1;
}

std::string rejection(const ConvertedLayout& layout) {
    const std::string width = std::to_string(layout.info.width), height = std::to_string(layout.info.height);
    const std::string notConverted = " is not a converted file: ";
    switch (layout.kind) {
    case ConvertedKind::tooShort: return notConverted + "it is shorter than 54 bytes";
    case ConvertedKind::notBitmap: return notConverted + "it does not start with BM";
    case ConvertedKind::notTwentyFourBit:
        return notConverted + "its bit count is " + std::to_string(layout.info.bitCount) + ", not 24";
    case ConvertedKind::badWidth: return notConverted + "its width " + width + " is not between 1 and 65535";
    case ConvertedKind::badHeight:
        return notConverted + "its height " + height + " is not between 1 and 65535 (-1 and -65535 top-down)";
    case ConvertedKind::tooLarge: return ": " + width + " x " + height + " pixels are more than a bitmap holds";
    case ConvertedKind::converted: break;
    }
    return {};
}

ConvertedLayout readHeaders(std::istream& in) {
    std::uint8_t bytes[kHeaderSize];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return readConvertedLayout(bytes, static_cast<std::size_t>(in.gcount()));
}

// Where the standard library cannot compare the names (on Windows, names it
// cannot convert), a picture that exists is taken for the converted file.
bool maybeSameFile(const std::string& converted, const std::string& picture) {
    std::error_code ec;
    if (converted == picture || std::filesystem::equivalent(converted, picture, ec)) return true;
    return ec && std::ifstream(picture, std::ios::binary).is_open();
}

bool isDirectory(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_directory(name, ec);
}

// A stream over an output file: what the picture writer writes goes to it
// in blocks, and the file is published complete or not at all.
class OutputBuffer : public std::streambuf {
public:
    explicit OutputBuffer(OutputFile& file) : file_(file) { setp(block_, block_ + sizeof block_); }

protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }
    int sync() override {
        const auto size = static_cast<std::size_t>(pptr() - pbase());
        setp(block_, block_ + sizeof block_);
        return size == 0 || file_.write(reinterpret_cast<const std::uint8_t*>(block_), size) ? 0 : -1;
    }

private:
    OutputFile& file_;
    char block_[64 * 1024];
};

struct PictureFiles {
    const std::string& converted;
    const std::string& picture;
};

int writePictureFile(const ConvertedLayout& layout, std::istream& in, const PictureFiles& names,
                     PictureResult& result, std::ostream& err) {
    OutputFile file;
    const std::string cannotWrite = "cannot write " + names.picture + ": ";
    if (file.open(names.picture, OutputRequest{}) != OpenResult::opened) return fail(err, cannotWrite + file.cause().text());
    OutputBuffer buffer(file);
    std::ostream out(&buffer);
    result = writePicture(layout, in, out);
    if (result.status == PictureStatus::written && !out.flush()) result.status = PictureStatus::writeFailed;
    if (result.status == PictureStatus::readFailed) return fail(err, "cannot read " + names.converted);
    if (result.status == PictureStatus::written && file.commit()) return 0;
    return fail(err, cannotWrite + file.cause().text());
}

void noteShift(std::uint32_t offset, std::ostream& out) {
    const std::uint32_t extra = offset - static_cast<std::uint32_t>(kHeaderSize);
    out << "the source's pixel data started at byte " << offset << ", not 54: the display will show this image ";
    if (extra % 3 == 0) {
        out << "shifted by " << extra / 3 << " pixels";
    } else {
        out << "shifted and in wrong colours";
    }
    out << "; write the source with a 40-byte header\n";
}

void printNotes(const ConvertedLayout& layout, const PictureResult& result, const std::string& converted,
                std::ostream& out) {
    if (!rowsStartOnPixels(layout.info.width)) {
        out << "rows of " << sourceRowBytes(layout.info.width)
            << " bytes do not start on a pixel: the display will show this image skewed;"
               " use a width that is a multiple of 4\n";
    }
    if (layout.file.offBits > kHeaderSize) noteShift(layout.file.offBits, out);
    if (result.missing != 0) {
        out << result.missing << " of " << pixelCount(layout) << " pixels are missing from " << converted
            << ": they are shown black\n";
    }
}

int preview(const std::string& converted, const std::string& picture, std::ostream& out, std::ostream& err) {
    if (isDirectory(converted)) return fail(err, converted + " is a directory, not a converted file");
    std::ifstream in(converted, std::ios::binary);
    if (!in) return fail(err, "cannot open " + converted);
    if (maybeSameFile(converted, picture)) {
        return fail(err, "will not overwrite " + converted + " with its own picture");
    }
    const ConvertedLayout layout = readHeaders(in);
    if (in.bad()) return fail(err, "cannot read " + converted);
    if (layout.kind != ConvertedKind::converted) return fail(err, converted + rejection(layout));
    PictureResult result{PictureStatus::written, 0};
    if (writePictureFile(layout, in, PictureFiles{converted, picture}, result, err) != 0) return 1;
    printNotes(layout, result, converted, out);
    return 0;
}

}  // namespace

int runPreview(int argc, char** argv, std::ostream& out, std::ostream& err) {
    const Arguments args = parseArguments(argc, argv);
    if (args.request == Request::help) {
        out << kHelp;
        return 0;
    }
    if (args.request == Request::wrong) {
        if (!args.unknownOption.empty()) err << "bmp565-preview: unknown option " << args.unknownOption << '\n';
        err << kUsage;
        return 2;
    }
    return preview(args.converted, args.picture, out, err);
}

}  // namespace bmp565
