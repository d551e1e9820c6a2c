#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "bitmap/headers.h"
#include "decode/decode.h"
#include "decode/jpeg_rows.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

using test::Bytes;

// What a JPEG made by libjpeg-turbo's encoder holds, for encodeJpeg.
struct JpegFields {
    std::uint32_t width = 21;
    std::uint32_t height = 19;
    J_COLOR_SPACE colours = JCS_RGB;  // what the pixels given are
    int components = 3;
    J_COLOR_SPACE stored = JCS_YCbCr;  // what the JPEG holds
    std::vector<std::pair<int, int>> sampling;  // each component's factors; the library's 2x2, 1x1, 1x1 where empty
    bool progressive = false;
    std::vector<jpeg_scan_info> scans;  // a script of its own, where not empty
    unsigned restartRows = 0;
    std::vector<Bytes> app1;  // APP1 segments, each its bytes after its length
};

// A sample channel of pixel (x, y) of a picture of 21 x 19 pixels (a larger one wraps):
// a slope of its own in each of the first three channels (a fourth is the
// first's), smooth enough to survive compression.
std::uint8_t sampleChannel(std::uint32_t x, std::uint32_t y, int c) {
    const int slopes[3][3] = {{10, 4, 1}, {40, 2, 3}, {250, -5, -2}};
    const int* slope = slopes[c % 3];
    return static_cast<std::uint8_t>(slope[0] + slope[1] * static_cast<int>(x) + slope[2] * static_cast<int>(y));
}

// The JPEG of `fields` over the sample pixels, from libjpeg-turbo's encoder.
Bytes encodeJpeg(const JpegFields& fields) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = fields.width;
    info.image_height = fields.height;
    info.input_components = fields.components;
    info.in_color_space = fields.colours;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, fields.stored);
    jpeg_set_quality(&info, 90, TRUE);
    for (std::size_t c = 0; c < fields.sampling.size(); ++c) {
        info.comp_info[c].h_samp_factor = fields.sampling[c].first;
        info.comp_info[c].v_samp_factor = fields.sampling[c].second;
    }
    if (fields.progressive) jpeg_simple_progression(&info);
    if (!fields.scans.empty()) {
        info.scan_info = fields.scans.data();
        info.num_scans = static_cast<int>(fields.scans.size());
    }
    info.restart_in_rows = static_cast<int>(fields.restartRows);
    jpeg_start_compress(&info, TRUE);
    for (const Bytes& segment : fields.app1) {
        jpeg_write_marker(&info, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
    }
    std::vector<JSAMPLE> row(std::size_t{fields.width} * static_cast<std::size_t>(fields.components));
    while (info.next_scanline < info.image_height) {
        for (std::uint32_t x = 0; x < fields.width; ++x) {
            for (int c = 0; c < fields.components; ++c) {
                row[x * static_cast<std::size_t>(fields.components) + c] = sampleChannel(x, info.next_scanline, c);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Where the first scan's header starts.
std::size_t startOfScan(const Bytes& jpeg) {
    std::size_t at = 0;
    while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)) ++at;
    return at;
}

// A greyscale progressive script of `count` scans (64 to 704): the DC and
// each AC coefficient alone, each sent at a point transform and then refined
// a bit at a time, as far as it takes.
std::vector<jpeg_scan_info> greyScans(int count) {
    std::vector<jpeg_scan_info> scans;
    int extra = count - 64;
    for (int k = 0; k < 64; ++k) {
        const int shift = std::min(10, std::max(0, extra));
        extra -= shift;
        scans.push_back({1, {0, 0, 0, 0}, k, k, 0, shift});
        for (int a = shift - 1; a >= 0; --a) scans.push_back({1, {0, 0, 0, 0}, k, k, a + 1, a});
    }
    return scans;
}

JpegFields grey() {
    JpegFields fields;
    fields.colours = JCS_GRAYSCALE;
    fields.components = 1;
    fields.stored = JCS_GRAYSCALE;
    return fields;
}

JpegFields sampled(std::vector<std::pair<int, int>> factors) {
    JpegFields fields;
    fields.sampling = std::move(factors);
    return fields;
}

// Every row of the JPEG row by row, red, green and blue each, top-down;
// empty where a row fails, with the failure in `failure`.
Bytes decodeByRows(const Bytes& jpeg, std::string& failure) {
    const std::unique_ptr<JpegRows> rows = JpegRows::open(jpeg.data(), jpeg.size(), failure);
    if (!rows) return {};
    EXPECT_EQ(rows->info().layout, PixelLayout::rgb8);
    Bytes out;
    for (std::uint64_t y = 0; y < rows->info().height; ++y) {
        const std::uint8_t* row = rows->row(y);
        if (!row) {
            failure = rows->failure();
            return {};
        }
        out.insert(out.end(), row, row + 3 * std::size_t{rows->info().width});
    }
    return out;
}

Bytes rgbOf(const Picture& picture) {
    Bytes out;
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
        out.insert(out.end(), {picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]});
        EXPECT_EQ(picture.rgba[i + 3], 255);
    }
    return out;
}

// A JPEG gives the same pixels whole and row by row, near enough to the
// pixels it was made of (the sampling, not a decoder's fault, sets how near).
void expectDecodes(const JpegFields& fields) {
    const Bytes jpeg = encodeJpeg(fields);
    const Decoded whole = decodeJpeg(jpeg.data(), jpeg.size());
    ASSERT_TRUE(whole.ok()) << whole.reason;
    EXPECT_TRUE(whole.picture.opaque);
    ASSERT_EQ(whole.picture.width, fields.width);
    ASSERT_EQ(whole.picture.height, fields.height);
    std::string failure;
    EXPECT_EQ(decodeByRows(jpeg, failure), rgbOf(whole.picture)) << failure;
    int worst = 0;
    for (std::uint32_t y = 0; y < fields.height; ++y) {
        for (std::uint32_t x = 0; x < fields.width; ++x) {
            const std::uint8_t* pixel = &whole.picture.rgba[4 * (std::size_t{y} * fields.width + x)];
            for (int c = 0; c < 3; ++c) {
                const int made = sampleChannel(x, y, fields.components == 1 ? 0 : c);
                worst = std::max(worst, std::abs(pixel[c] - made));
            }
        }
    }
    EXPECT_LE(worst, 20);
}

TEST(JpegDecoding, EverySamplingOfEachComponentDecodesWholeAndByRows) {
    const struct {
        const char* what;
        JpegFields fields;
    } cases[] = {
        {"4:2:0", JpegFields()},
        {"4:4:4", sampled({{1, 1}, {1, 1}, {1, 1}})},
        {"3x1", sampled({{3, 1}, {1, 1}, {1, 1}})},
        {"1x3", sampled({{1, 3}, {1, 1}, {1, 1}})},
        {"4x2", sampled({{4, 2}, {1, 1}, {1, 1}})},
        {"each chroma its own", sampled({{2, 2}, {1, 2}, {2, 1}})},
        {"luma below chroma", sampled({{1, 1}, {2, 2}, {1, 1}})},
        {"greyscale", grey()},
        {"greyscale sampled 2x2", [] { JpegFields f = grey(); f.sampling = {{2, 2}}; return f; }()},
        {"RGB", [] { JpegFields f = sampled({{1, 1}, {1, 1}, {1, 1}}); f.stored = JCS_RGB; return f; }()},
        {"progressive", [] { JpegFields f; f.progressive = true; return f; }()},
        {"restart markers", [] { JpegFields f; f.restartRows = 1; return f; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectDecodes(c.fields);
    }
}

// Each scan of a progressive JPEG is a pass over all its coefficients.
TEST(JpegDecoding, FiveHundredScansAreDecodedAndOneMoreIsRefused) {
    JpegFields fields = grey();
    fields.scans = greyScans(500);
    expectDecodes(fields);
    fields.scans = greyScans(501);
    const Bytes jpeg = encodeJpeg(fields);
    const std::string reason = "it has more than 500 scans, each a pass over the whole picture: a JPEG of so many is "
                               "refused";
    EXPECT_EQ(decodeJpeg(jpeg.data(), jpeg.size()).reason, reason);
    std::string failure;
    EXPECT_TRUE(decodeByRows(jpeg, failure).empty());
    EXPECT_EQ(failure, reason);
}

// A JPEG whose damage lies past its header opens, gives the rows before the
// damage and then fails with the reason of the whole decoding.
TEST(JpegDecoding, DamageFoundMidwayFailsTheRowItIsFoundIn) {
    JpegFields fields;
    fields.height = 64;
    const Bytes good = encodeJpeg(fields);
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>((startOfScan(good) + good.size()) / 2));
    const Decoded whole = decodeJpeg(cut.data(), cut.size());
    EXPECT_EQ(whole.reason, "JPEG: Premature end of JPEG file");
    std::string failure;
    const std::unique_ptr<JpegRows> rows = JpegRows::open(cut.data(), cut.size(), failure);
    ASSERT_TRUE(rows) << failure;
    std::uint64_t y = 0;
    while (y < rows->info().height && rows->row(y)) ++y;
    EXPECT_GT(y, 0u);
    EXPECT_LT(y, rows->info().height);
    EXPECT_EQ(rows->failure(), whole.reason);
}

TEST(JpegDecoding, RowsAreAskedForInOrder) {
    const Bytes jpeg = encodeJpeg(JpegFields());
    std::string failure;
    const std::unique_ptr<JpegRows> rows = JpegRows::open(jpeg.data(), jpeg.size(), failure);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->row(1), nullptr);
    EXPECT_EQ(rows->failure(), "its rows were asked for out of order");
}

// An Exif APP1 segment whose IFD0 holds only the orientation, little-endian.
Bytes exifSegment(std::uint8_t orientation) {
    return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
            orientation, 0, 0, 0, 0, 0, 0, 0};
}

std::uint8_t orientationByRows(const Bytes& jpeg) {
    std::string failure;
    const std::unique_ptr<JpegRows> rows = JpegRows::open(jpeg.data(), jpeg.size(), failure);
    EXPECT_TRUE(rows) << failure;
    return rows ? rows->info().exifOrientation : 0;
}

// Of the APP1 segments (XMP's too), the first Exif one gives the
// orientation; one that cannot be read gives 1, and so does none.
TEST(JpegDecoding, TheFirstExifSegmentGivesTheOrientation) {
    const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm', '/',
                       'x', 'a', 'p', '/', '1', '.', '0', '/', 0, '<', 'x', '/', '>'};
    Bytes cut = exifSegment(6);
    cut.resize(20);
    const struct {
        const char* what;
        std::vector<Bytes> segments;
        std::uint8_t orientation;
    } cases[] = {
        {"none", {}, 1},
        {"one", {exifSegment(6)}, 6},
        {"after XMP", {xmp, exifSegment(8)}, 8},
        {"the first of two", {exifSegment(3), exifSegment(5)}, 3},
        {"one cut short, then another", {cut, exifSegment(5)}, 1},
        {"a value past 8", {exifSegment(9)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JpegFields fields;
        fields.app1 = c.segments;
        const Bytes jpeg = encodeJpeg(fields);
        const Decoded whole = decodeJpeg(jpeg.data(), jpeg.size());
        ASSERT_TRUE(whole.ok()) << whole.reason;
        EXPECT_EQ(whole.picture.exifOrientation, c.orientation);
        EXPECT_EQ(orientationByRows(jpeg), c.orientation);
    }
}

// A bitmap whose pixel data is a JPEG (BI_JPEG) has the size its header
// gives: the picture as stored, whatever Exif the payload holds.
TEST(JpegDecoding, ABitmapOfAJpegHasNoOrientation) {
    JpegFields fields;
    fields.app1 = {exifSegment(6)};
    const Bytes jpeg = encodeJpeg(fields);
    Bytes bitmap = test::makeBitmap(static_cast<std::int32_t>(fields.width), static_cast<std::int32_t>(fields.height));
    bitmap.resize(54);
    test::putLe(bitmap, 28, 0, 2);
    test::putLe(bitmap, 30, kBiJpeg, 4);
    test::putLe(bitmap, 34, static_cast<std::uint32_t>(jpeg.size()), 4);
    bitmap.insert(bitmap.end(), jpeg.begin(), jpeg.end());
    test::putLe(bitmap, 2, static_cast<std::uint32_t>(bitmap.size()), 4);
    const Decoded decoded = decodePicture(bitmap.data(), bitmap.size());
    ASSERT_TRUE(decoded.ok()) << decoded.reason;
    EXPECT_EQ(decoded.picture.exifOrientation, 1);
    EXPECT_EQ(decodeJpeg(jpeg.data(), jpeg.size()).picture.exifOrientation, 6);
}

// A JPEG that ends inside an APP1 segment is cut short, as one that ends
// anywhere else: nothing past its end is read.
TEST(JpegDecoding, AJpegCutInsideItsExifSegmentIsRefused) {
    JpegFields fields;
    fields.app1 = {exifSegment(6)};
    const Bytes jpeg = encodeJpeg(fields);
    std::size_t app1 = 0;
    while (!(jpeg[app1] == 0xFF && jpeg[app1 + 1] == 0xE1)) ++app1;
    for (const std::size_t kept : {app1 + 3, app1 + 4, app1 + 20}) {
        SCOPED_TRACE(kept);
        const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(kept));
        EXPECT_EQ(decodeJpeg(cut.data(), cut.size()).reason, "JPEG: Premature end of JPEG file");
    }
}

// The reasons of refusal are the program's, or the library's message: never
// the name of a function of a library.
TEST(JpegDecoding, RefusalsSayWhyInWords) {
    const Bytes good = encodeJpeg(JpegFields());
    const std::size_t scan = startOfScan(good);
    JpegFields cmyk;
    cmyk.colours = JCS_CMYK;
    cmyk.components = 4;
    cmyk.stored = JCS_CMYK;
    JpegFields ycck = cmyk;
    ycck.stored = JCS_YCCK;
    JpegFields two;
    two.colours = JCS_UNKNOWN;
    two.components = 2;
    two.stored = JCS_UNKNOWN;
    const std::string taken = "only greyscale and YCbCr (or RGB) JPEGs are taken";
    const struct {
        const char* what;
        Bytes jpeg;
        std::string reason;
    } cases[] = {
        {"CMYK", encodeJpeg(cmyk), "it is a CMYK JPEG; " + taken},
        {"YCCK", encodeJpeg(ycck), "it is a YCCK (CMYK) JPEG; " + taken},
        {"two components", encodeJpeg(two), "its colour space, of 2 components, is none that is taken; " + taken},
        {"no frame", {0xFF, 0xD8, 0xFF, 0xD9}, "JPEG: JPEG datastream contains no image"},
        {"the header only", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(scan)),
         "JPEG: Premature end of JPEG file"},
    };
    const std::regex functionName("[A-Za-z_][A-Za-z0-9_]*\\(\\)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = decodeJpeg(c.jpeg.data(), c.jpeg.size()).reason;
        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(std::regex_search(reason, functionName));
        std::string failure;
        if (JpegRows::open(c.jpeg.data(), c.jpeg.size(), failure)) decodeByRows(c.jpeg, failure);
        EXPECT_EQ(failure, c.reason);
    }
}

}  // namespace
}  // namespace bmp565
