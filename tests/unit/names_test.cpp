// The names that the C formats write: identifiers made from file names,
// the names C and C++ keep, and names shown in a comment.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "formats/names.h"

namespace bmp565 {
namespace {

// A file name is first cut at its last dot (a.b.c gives a_b); runs of other characters then become
// one underscore, and underscores at the ends go (-a--b-.h gives a_b). A digit in front gets img_
// before it, a name that is a keyword or already taken gets _img after it, and an empty result
// becomes image.
TEST(Names, DefaultIdentifiers) {
    const std::pair<const char*, const char*> cases[] = {
        {"logo.h", "logo"},        {"icon-2.bmp", "icon_2"}, {"2x.h", "img_2x"},         {"a.b.c", "a_b"},
        {"", "image"},             {".h", "image"},          {"noext", "noext"},     {"int.h", "int_img"},
        {"and.h", "and_img"},      {"bitor.h", "bitor_img"}, {"size.h", "size_img"}, {"Wchar.h", "Wchar_img"},
        {"int8.h", "int8_img"},    {"uint16_t.h", "uint16_t_img"}, {"INT8_MAX.h", "INT8_MAX_img"},
        {"std.h", "std_img"},      {"__func__.h", "func"},   {"_x.h", "x"},          {"-a--b-.h", "a_b"},
        {"main.c", "main_img"},    {"caf\xc3\xa9.h", "caf"}, {"sized.h", "sized"}, {"int_least8.h", "int_least8_img"},
        {"0logo.bmp", "img_0logo"}, {"9lives.h", "img_9lives"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaultIdentifier(c.first, ExportFormat::c), c.second) << c.first;
        EXPECT_EQ(defaultIdentifier(c.first, ExportFormat::lvgl9), c.second) << c.first;
    }
}

// LVGL's own names start with lv_ or LV_: an lvgl export of lv_color_white.png
// that defined lv_color_white would redeclare LVGL's function.
TEST(Names, LvglKeepsItsOwnNames) {
    // (base name, the c export's identifier, the lvgl export's)
    const char* const cases[][3] = {
        {"lv_color_white.png", "lv_color_white", "img_lv_color_white"},
        {"LV_COLOR_FORMAT_RGB565.png", "LV_COLOR_FORMAT_RGB565", "img_LV_COLOR_FORMAT_RGB565"},
        {"Lv_x.bmp", "Lv_x", "img_Lv_x"},
        {"lv.png", "lv", "img_lv"},
        {"lv-logo.png", "lv_logo", "img_lv_logo"},
        {"lvgl.png", "lvgl", "lvgl"},
        {"lvx.png", "lvx", "lvx"},
        {"my_lv_x.png", "my_lv_x", "my_lv_x"},
        {"_lv_x.png", "lv_x", "img_lv_x"},
    };
    // The prefix is judged on the cleaned name: lv-logo and _lv_x qualify once they have become
    // lv_logo and lv_x. The c export keeps such names as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(defaultIdentifier(c[0], ExportFormat::c), c[1]) << c[0];
        EXPECT_EQ(defaultIdentifier(c[0], ExportFormat::lvgl9), c[2]) << c[0];
        EXPECT_EQ(defaultIdentifier(c[0], ExportFormat::lvgl8), c[2]) << c[0];
        EXPECT_FALSE(isLvglName(defaultIdentifier(c[0], ExportFormat::lvgl9))) << c[0];
    }
    // What counts is lv at the start, in upper or lower case, either alone or with an underscore
    // right after it.
    for (const char* name : {"lv_x", "LV_X", "lV_x", "lv", "LV", "lv_"}) EXPECT_TRUE(isLvglName(name)) << name;
    for (const char* name : {"lvx", "lvgl", "x_lv_y", "l", "v_lv"}) EXPECT_FALSE(isLvglName(name)) << name;
}

TEST(Names, IdentifierProblems) {
    EXPECT_EQ(identifierProblem("logo"), NameProblem::none);
    // An underscore at the end is refused too: with a suffix such as the _map of an lvgl export,
    // logo_ would give logo__map, and C++ reserves names with two underscores in a row.
    for (const char* word :
         {"_X9", "__x", "a__b", "_Pragma", "__LINE__", "_stdint", "_x9", "logo_", "_Zpic", "_Apic"}) {
        EXPECT_EQ(identifierProblem(word), NameProblem::reserved) << word;
    }
    EXPECT_EQ(identifierProblem(""), NameProblem::notIdentifier);
    EXPECT_EQ(identifierProblem("9x"), NameProblem::notIdentifier);
    EXPECT_EQ(identifierProblem("a b"), NameProblem::notIdentifier);
    EXPECT_EQ(identifierProblem("caf\xc3\xa9"), NameProblem::notIdentifier);
    for (const char* word : {"int", "_Bool", "class", "xor_eq", "co_await", "char8_t", "typeof", "restrict"}) {
        EXPECT_EQ(identifierProblem(word), NameProblem::keyword) << word;
    }
    // Which problem is reported is left open here; it matters that none of these passes.
    // Sig_Atomic shows that a change of letter case does not save a name.
    for (const char* word : {"size", "ptrdiff", "Sig_Atomic", "wint", "uintmax", "llong", "bool", "char", "uint_fast32",
                             "intptr_t", "SIZE_MAX", "main", "unix", "std", "stdin", "EOF", "FILE", "i386"}) {
        EXPECT_NE(identifierProblem(word), NameProblem::none) << word;
    }
    // Of <stdint.h>'s limits only the signed types have a _MIN.
    EXPECT_EQ(identifierProblem("INT8_MIN"), NameProblem::taken);
    EXPECT_EQ(identifierProblem("UINT8_MIN"), NameProblem::none);
    EXPECT_EQ(upperCase("Logo_2x"), "LOGO_2X");
}

// A quote would end a string literal that holds the name, and a backslash would start an escape in
// it. Spaces, control characters and bytes beyond ASCII are refused with them.
TEST(Names, SectionNames) {
    for (const char* name : {".ext_flash", "$x-1", "a"}) EXPECT_TRUE(isSectionName(name)) << name;
    for (const char* name : {"", "a b", "a\\b", "\"", "caf\xc3\xa9", "a\n"}) EXPECT_FALSE(isSectionName(name)) << name;
}

// Both characters of a comment mark are replaced, while a * or / apart from the other stays. A
// letter of two UTF-8 bytes gives two question marks, one for each byte.
TEST(Names, CommentsShowHarmlessBytes) {
    EXPECT_EQ(shownInComment("plain name.bmp"), "plain name.bmp");
    EXPECT_EQ(shownInComment("a*/b"), "a??b");
    EXPECT_EQ(shownInComment("a/*b"), "a??b");
    EXPECT_EQ(shownInComment("a*b/c"), "a*b/c");
    EXPECT_EQ(shownInComment("t\tn\n\x7f\\"), "t?n???");
    EXPECT_EQ(shownInComment("caf\xc3\xa9"), "caf??");
}

}  // namespace
}  // namespace bmp565
