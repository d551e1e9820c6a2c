#include <gtest/gtest.h>

#include "bitmap/bitmap.h"

namespace bmp565 {
namespace {

TEST(OutputName, CutsFourBytesAndAppendsSuffix) {
    const struct {
        std::string source, output;
    } cases[] = {
        {"photo.bmp", "photo_s.bmp"},
        {"PIC.BMP", "PIC_s.bmp"},
        {"pics\\a.bmp", "pics\\a_s.bmp"},
        {"pics/a.bmp", "pics/a_s.bmp"},
        {"photo.jpeg", "photo._s.bmp"},
        {".bmp", "_s.bmp"},
        {"_s.bmp", "_s_s.bmp"},
        {"abcd", "_s.bmp"},
        {"abc", "abc_s.bmp"},
        {"a", "a_s.bmp"},
        {"", "_s.bmp"},
        {"\xC4\xE3\xBA\xC3.bmp", "\xC4\xE3\xBA\xC3_s.bmp"},
        {"\xC4\xE3\xBA\xC3", "_s.bmp"},
        {"sub/ab", "sub/ab_s.bmp"},
        {"sub/abc", "sub/abc_s.bmp"},
        {"sub/abcd", "sub/_s.bmp"},
        {"a/b/", "a/b/_s.bmp"},
        {"/x", "/x_s.bmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(deriveOutputName(c.source), c.output) << c.source;
}

TEST(OutputName, LongNamesAreNotCut) {
    const std::string stem(300, 'n');
    EXPECT_EQ(deriveOutputName(stem + ".bmp"), stem + "_s.bmp");
}

}  // namespace
}  // namespace bmp565
