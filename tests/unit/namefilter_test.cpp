#include <gtest/gtest.h>

#include "driver/driver.h"

namespace bmp565 {
namespace {

TEST(NameFilter, SelectsSourcesAndPassesOverConvertedFiles) {
    const struct {
        const char* name;
        std::int32_t result;
    } cases[] = {
        {"a.bmp", 1},        {".bmp", 1},          {"bmp", 0},
        {"a.bm", 0},         {"x.BmP", 1},         {"photo.bmp.txt", 0},
        {"photo_s.bmp", 0},  {"photo_s.BMP", 0},   {"photo_S.bmp", 1},
        {"_s.bmp", 1},       {"a_s.bmp", 0},       {"photo-s.bmp", 1},
        {"", 0},             {"abmp", 0},          {"a.bmpx", 0},
        {"a,bmp", 0},        {"s.bmp", 1},         {"_s_s.bmp", 0},
        // A GBK character whose trail byte is '_' ("\x81\x5F") makes the name
        // read as a converted file: the filter works on bytes.
        {"\x81_s.bmp", 0},
        {"\xC4\xE3\xBA\xC3.bmp", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(isBmpFileName2(c.name), c.result) << '"' << c.name << '"';
}

}  // namespace
}  // namespace bmp565
