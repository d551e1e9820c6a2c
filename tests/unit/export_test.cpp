// bmp565-export's command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "export/export.h"
#include "export/program.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

Arguments parse(std::vector<const char*> args) {
    args.insert(args.begin(), "bmp565-export");
    return parseArguments(static_cast<int>(args.size()), args.data());
}

TEST(ExportArguments, FormatFollowsTheExtension) {
    const std::pair<const char*, ExportFormat> cases[] = {
        {"-", ExportFormat::c},         {"a.h", ExportFormat::c},       {"a.bmp", ExportFormat::bmp},
        {"A.BmP", ExportFormat::bmp},   {"a.bin", ExportFormat::raw},   {"a.RAW", ExportFormat::raw},
        {"a.bmp.h", ExportFormat::c},   {"bmp", ExportFormat::c},       {"d.bmp/file", ExportFormat::c},
        {"d.bin\\file", ExportFormat::c}, {".bmp", ExportFormat::bmp},
    };
    for (const auto& c : cases) EXPECT_EQ(formatForOutput(c.first), c.second) << c.first;
}

TEST(ExportArguments, OptionsAnywhereTheLastWinning) {
    const Arguments a = parse({"--rows", "bottom-up", "in.bmp", "--byte-order=big", "out.h", "--rows=top-down",
                               "--name", "first", "--name=second"});
    ASSERT_EQ(a.request, Request::exportPicture) << a.error;
    EXPECT_EQ(a.source, "in.bmp");
    EXPECT_EQ(a.sourceIndex, 3);
    EXPECT_EQ(a.output, "out.h");
    EXPECT_EQ(a.options.rows, RowOrder::topDown);
    EXPECT_EQ(a.options.byteOrder, ByteOrder::big);
    EXPECT_EQ(a.options.format, ExportFormat::c);
    EXPECT_EQ(a.options.name, "second");

    const Arguments b = parse({"--fo=raw", "--", "-in.bmp", "--rows=x"});
    ASSERT_EQ(b.request, Request::exportPicture) << b.error;
    EXPECT_EQ(b.options.format, ExportFormat::raw);
    EXPECT_EQ(b.output, "--rows=x");
    EXPECT_EQ(parse({"-"}).output, "-");
    EXPECT_EQ(parse({"-"}).source, "-");
    EXPECT_EQ(parse({"in.bmp", "out.bmp"}).options.format, ExportFormat::bmp);
    EXPECT_EQ(parse({"--format=c", "in.bmp", "out.bmp"}).options.format, ExportFormat::c);
}

TEST(ExportArguments, PlacementOfTheArray) {
    const Arguments defaults = parse({"in.bmp"});
    EXPECT_EQ(defaults.options.align, 1u);
    EXPECT_EQ(defaults.options.section, "");
    EXPECT_FALSE(defaults.options.progmem);
    EXPECT_EQ(defaults.options.linkage, Linkage::internal);
    const Arguments a = parse({"--ali=4096", "--sec", "__DATA,__pictures", "--linkage=extern", "in.bmp"});
    ASSERT_EQ(a.request, Request::exportPicture) << a.error;
    EXPECT_EQ(a.options.align, 4096u);
    EXPECT_EQ(a.options.section, "__DATA,__pictures");
    EXPECT_EQ(a.options.linkage, Linkage::external);
    EXPECT_FALSE(a.nameGiven);
    const Arguments b = parse({"--progmem", "--align=1", "--linkage=extern", "--linkage=static", "in.bmp"});
    ASSERT_EQ(b.request, Request::exportPicture) << b.error;
    EXPECT_TRUE(b.options.progmem);
    EXPECT_EQ(b.options.align, 1u);
    EXPECT_EQ(b.options.linkage, Linkage::internal);
    for (const char* name : {".ext_flash", "$x-1", "a"}) EXPECT_TRUE(isSectionName(name)) << name;
    for (const char* name : {"", "a b", "a\\b", "\"", "caf\xc3\xa9", "a\n"}) EXPECT_FALSE(isSectionName(name)) << name;
}

// As cp takes them: every operand a SOURCE but the last, where there are more than two.
TEST(ExportArguments, OperandsOfOneOrManyPictures) {
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> sources;
        std::string output;
        bool table;
    };
    const Case cases[] = {
        {{"a.png"}, {"a.png"}, "-", false},
        {{"a.png", "b.bin"}, {"a.png"}, "b.bin", false},
        {{"--table", "a.png", "b.bin"}, {"a.png"}, "b.bin", true},
        {{"a.png", "b.png", "c.bin"}, {"a.png", "b.png"}, "c.bin", true},
        {{"a.png", "--byte-order=big", "-", "b.png", "-"}, {"a.png", "-", "b.png"}, "-", true},
    };
    for (const Case& c : cases) {
        const Arguments a = parse(c.args);
        ASSERT_EQ(a.request, Request::exportPicture) << a.error;
        EXPECT_EQ(a.sources, c.sources);
        EXPECT_EQ(a.source, c.sources[0]);
        EXPECT_EQ(a.output, c.output);
        EXPECT_EQ(a.table, c.table);
        EXPECT_EQ(isCollection(a), c.table);
    }
    const Arguments blob = parse({"--align=16", "--compress=rle", "a.png", "b.png", "c.bin"});
    ASSERT_EQ(blob.request, Request::exportPicture) << blob.error;
    EXPECT_EQ(blob.options.align, 16u);
    EXPECT_EQ(blob.options.compression, Compression::rle);
    EXPECT_TRUE(isCollection(parse({"--compress=rle", "a.png", "b.bin"})));
}

TEST(ExportArguments, Requests) {
    EXPECT_EQ(parse({"in.bmp", "-h", "--bogus"}).request, Request::help);
    EXPECT_EQ(parse({"--h"}).request, Request::help);
    EXPECT_EQ(parse({"--vers", "in.bmp"}).request, Request::version);
    EXPECT_EQ(parse({"--bogus", "--help"}).request, Request::usageError);
}

TEST(ExportArguments, UsageErrors) {
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{}, "missing SOURCE"},
        {{"a", "b", "c.bmp"}, "a bmp output holds one picture: write many to a c, raw or lvgl output"},
        {{"--align=4", "a", "b.bin"}, "--align is only for the c and lvgl formats"},
        {{"--align=4", "--section=.x", "a", "b", "c.bin"}, "--section is only for the c and lvgl formats"},
        {{"--compress=rle", "--format=lvgl", "a"},
         "--compress does not go with the lvgl format: LVGL takes its own compressed images, not these rows"},
        {{"--format=gif", "a"}, "--format takes c, raw, bmp or lvgl, not 'gif'"},
        {{"--format="}, "--format takes c, raw, bmp or lvgl, not ''"},
        {{"a", "--rows"}, "option '--rows' needs a value"},
        {{"--version=2"}, "option '--version' takes no value"},
        {{"--frobnicate", "a"}, "unknown option '--frobnicate'"},
        {{"-v", "a"}, "unknown option '-v'"},
        {{"--name=x", "a", "b.raw"}, "--name is only for the c and lvgl formats"},
        {{"--format=bmp", "--byte-order=big", "a"},
         "--byte-order=big does not go with the bmp format: a bitmap is always little-endian"},
        {{"--name=for", "a"}, "--name: 'for' is a C or C++ keyword"},
        {{"--name=for", "--align=8", "a"}, "--name: 'for' is a C or C++ keyword"},
        {{"--name=x.y", "a"}, "--name: 'x.y' is no C identifier"},
        {{"--align=0", "a"}, "--align takes a power of two from 1 to 4096, not '0'"},
        {{"--align=12", "a"}, "--align takes a power of two from 1 to 4096, not '12'"},
        {{"--align=8192", "a"}, "--align takes a power of two from 1 to 4096, not '8192'"},
        {{"--align=4294967296", "a"}, "--align takes a power of two from 1 to 4096, not '4294967296'"},
        {{"--align=+4", "a"}, "--align takes a power of two from 1 to 4096, not '+4'"},
        {{"--section=a\"b", "a"}, "--section takes a name of letters, digits, dots, underscores, dollar signs, "
                                  "dashes and commas, not 'a\"b'"},
        {{"--linkage=weak", "a"}, "--linkage takes static or extern, not 'weak'"},
        {{"--progmem=1", "a"}, "option '--progmem' takes no value"},
        {{"--align=4", "--name=x", "a", "b.bmp"}, "--align is only for the c and lvgl formats"},
        {{"--progmem", "--section=.x", "a"},
         "--progmem does not go with --section: on AVR, PROGMEM data goes to .progmem.data whatever section is "
         "named"},
    };
    for (const auto& c : cases) {
        const Arguments a = parse(c.first);
        EXPECT_EQ(a.request, Request::usageError);
        EXPECT_EQ(a.error, c.second);
    }
}

// An output that names nothing of the picture gives the export the source's
// name (a table "pictures"): standard output and devices. Devices are only
// looked at here, never written.
TEST(ExportNames, OutputsWhoseNamesSayNothing) {
    test::TempDir dir;
    test::writeFile(dir / "out.h", test::Bytes{1});
    std::filesystem::create_directory(dir / "sub");
    for (const char* name : {"-", "/dev/stdout", "/dev/stderr", "/dev/fd/1", "/proc/self/fd/1"}) {
        EXPECT_TRUE(nameSaysNothing(name)) << name;
    }
#ifdef _WIN32
    for (const char* name : {"NUL", "nul", "CON", "\\\\.\\NUL"}) EXPECT_TRUE(nameSaysNothing(name)) << name;
#else
    EXPECT_TRUE(nameSaysNothing("/dev/null"));
#endif
    for (const std::filesystem::path& path : {dir / "out.h", dir / "new.h", dir / "sub"}) {
        EXPECT_FALSE(nameSaysNothing(path.string())) << path;
    }
}

}  // namespace
}  // namespace bmp565
