/*
 * Feeds made-up command lines to parseArguments and checks the Arguments that come back: the
 * request, the operands, the options and, on a usage error, the exact words of the message. The
 * option table and the rules of refused combinations are walked too, which ties them to the CMake
 * patterns, the outputs an option applies to and the help text. optionCases and usageErrorCases
 * are rows that two tests each share. An option without a row, or a plain rule without a refused
 * case, fails the completeness checks, so a change to either table needs one here as well.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "export/cli/flags.h"
#include "export/cli/help.h"
#include "export/cli/high_args.h"
#include "export/program.h"
#include "formats/table.h"

namespace bmp565 {
namespace {

// Takes the words after the program's name and puts that name in front, so indexes into the result
// count from 1 as in main. The vector is passed by value, so the insertion leaves a caller's row
// as it was. The pointers must stay valid during the call: a caller that builds a word at run time
// has to keep its string alive. No null pointer follows the last word, so the count alone marks
// the end.
Arguments parse(std::vector<const char*> args) {
    args.insert(args.begin(), "bmp565-export");
    return parseArguments(static_cast<int>(args.size()), args.data());
}

TEST(ExportArguments, FormatFollowsTheExtension) {
    // Letter case is ignored and only the last extension counts, so a.bmp.h is a header. A dot in
    // a directory's name does not count, after either kind of slash: d.bmp/file has no extension.
    // The dot itself is needed, as bmp gives c, while .bmp is taken as an extension with nothing
    // before it, which std::filesystem's extension() would not do.
    const std::pair<const char*, ExportFormat> cases[] = {
        {"-", ExportFormat::c},         {"a.h", ExportFormat::c},       {"a.bmp", ExportFormat::bmp},
        {"A.BmP", ExportFormat::bmp},   {"a.bin", ExportFormat::raw},   {"a.RAW", ExportFormat::raw},
        {"a.bmp.h", ExportFormat::c},   {"bmp", ExportFormat::c},       {"d.bmp/file", ExportFormat::c},
        {"d.bin\\file", ExportFormat::c}, {".bmp", ExportFormat::bmp},
    };
    for (const auto& c : cases) EXPECT_EQ(formatForOutput(c.first), c.second) << c.first;
}

TEST(ExportArguments, OptionsAnywhereTheLastWinning) {
    // Both ways of giving a value are mixed, --rows bottom-up and --rows=top-down, with operands
    // between the options. A word consumed as a value must not be counted as an operand, or
    // bottom-up would become the SOURCE.
    const Arguments a = parse({"--rows", "bottom-up", "in.bmp", "--byte-order=big", "out.h", "--rows=top-down",
                               "--name", "first", "--name=second"});
    ASSERT_EQ(a.request, Request::exportPicture) << a.error;
    EXPECT_EQ(a.source, "in.bmp");
    // The index into argv, not into the operands: 0 is the program, 1 and 2 are --rows and its
    // value, 3 is in.bmp.
    EXPECT_EQ(a.sourceIndex, 3);
    EXPECT_EQ(a.output, "out.h");
    EXPECT_EQ(a.options.rows, RowOrder::topDown);
    EXPECT_EQ(a.options.byteOrder, ByteOrder::big);
    EXPECT_EQ(a.options.format, ExportFormat::c);
    EXPECT_EQ(a.options.name, "second");

    // A lone -- ends the options, so -in.bmp is a SOURCE despite its dash and --rows=x is the
    // OUTPUT instead of a refused value. --fo is enough to name --format, since no other option
    // starts with it.
    const Arguments b = parse({"--fo=raw", "--", "-in.bmp", "--rows=x"});
    ASSERT_EQ(b.request, Request::exportPicture) << b.error;
    EXPECT_EQ(b.options.format, ExportFormat::raw);
    EXPECT_EQ(b.output, "--rows=x");
    // One dash stands for both streams: the SOURCE given is standard input, and the OUTPUT left
    // out falls back to standard output.
    EXPECT_EQ(parse({"-"}).output, "-");
    EXPECT_EQ(parse({"-"}).source, "-");
    // The OUTPUT's extension chooses the format only where --format is absent; the next line shows
    // --format winning over .bmp.
    EXPECT_EQ(parse({"in.bmp", "out.bmp"}).options.format, ExportFormat::bmp);
    EXPECT_EQ(parse({"--format=c", "in.bmp", "out.bmp"}).options.format, ExportFormat::c);
}

TEST(ExportArguments, PlacementOfTheArray) {
    // These are the values for a single picture written as c; a raw table starts from another
    // alignment, as DefaultsAreTheExportsOwn shows.
    const Arguments defaults = parse({"in.bmp"});
    EXPECT_EQ(defaults.options.align, 1u);
    EXPECT_EQ(defaults.options.section, "");
    EXPECT_FALSE(defaults.options.progmem);
    EXPECT_EQ(defaults.options.linkage, Linkage::internal);
    // 4096 is the largest alignment taken. The section name holds a comma, the form in which
    // Mach-O writes a segment and its section, so the comma has to pass the check on names.
    const Arguments a = parse({"--ali=4096", "--sec", "__DATA,__pictures", "--linkage=extern", "in.bmp"});
    ASSERT_EQ(a.request, Request::exportPicture) << a.error;
    EXPECT_EQ(a.options.align, 4096u);
    EXPECT_EQ(a.options.section, "__DATA,__pictures");
    EXPECT_EQ(a.options.linkage, Linkage::external);
    // Stays false without --name, which tells a name that was asked for from one that still has to
    // be derived.
    EXPECT_FALSE(a.nameGiven);
    // The last --linkage wins, so the result is the same as if extern had never been given.
    // --align=1 is a valid power of two and goes with --progmem.
    const Arguments b = parse({"--progmem", "--align=1", "--linkage=extern", "--linkage=static", "in.bmp"});
    ASSERT_EQ(b.request, Request::exportPicture) << b.error;
    EXPECT_TRUE(b.options.progmem);
    EXPECT_EQ(b.options.align, 1u);
    EXPECT_EQ(b.options.linkage, Linkage::internal);
}

// As cp takes them: every operand a SOURCE but the last, where there are more than two.
TEST(ExportArguments, OperandsOfOneOrManyPictures) {
    // One command line and what its operands must become. The field table is the expected value
    // both of Arguments::table and of isCollection, which agree in these rows.
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> sources;
        std::string output;
        bool table;
    };
    // A third operand is what makes a table without --table: two operands are a SOURCE and an
    // OUTPUT, three are two SOURCEs and an OUTPUT. In the last row the inner - is standard input
    // as a SOURCE and the final - is standard output, while --byte-order=big between them is not
    // counted as an operand.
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
        // source repeats the first of sources, so code for one picture can read it without the
        // list.
        EXPECT_EQ(a.source, c.sources[0]);
        EXPECT_EQ(a.output, c.output);
        EXPECT_EQ(a.table, c.table);
        EXPECT_EQ(isCollection(a), c.table);
    }
    // Three operands ending in c.bin make a raw table, where --align sets the alignment of each
    // picture and replaces the default of kBlobAlignment.
    const Arguments blob = parse({"--align=16", "--compress=rle", "a.png", "b.png", "c.bin"});
    ASSERT_EQ(blob.request, Request::exportPicture) << blob.error;
    EXPECT_EQ(blob.options.align, 16u);
    EXPECT_EQ(blob.options.compression, Compression::rle);
    // Compression alone does not make a collection: with one SOURCE the output keeps its simple
    // form.
    EXPECT_FALSE(isCollection(parse({"--compress=rle", "a.png", "b.bin"})));
}

TEST(ExportArguments, Requests) {
    // Words are judged from left to right and the first decisive one settles the request. Here -h
    // comes before the unknown --bogus, so help is the answer; in the last line --bogus comes
    // first and the later --help changes nothing. --h and --vers show that prefixes work for these
    // two as well.
    EXPECT_EQ(parse({"in.bmp", "-h", "--bogus"}).request, Request::help);
    EXPECT_EQ(parse({"--h"}).request, Request::help);
    EXPECT_EQ(parse({"--vers", "in.bmp"}).request, Request::version);
    EXPECT_EQ(parse({"--bogus", "--help"}).request, Request::usageError);
}

// Usage errors of every kind, each with its words.
const std::vector<std::pair<std::vector<const char*>, std::string>>& usageErrorCases() {
    // A static local, so it is built once and the reference handed out stays valid for both tests
    // that read it. The rows cover a missing operand, bad values, unknown options and empty names.
    // Limits are probed closely: 0, 12 and 8192 are not among the powers of two from 1 to 4096,
    // 4294967296 is 2 to the power 32 and must not wrap to a smaller number, and 65536 is one
    // above the largest row index.
    static const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{}, "missing SOURCE"},
        {{"a", "b", "c.bmp"}, "a bmp output holds one picture: write many to a c, raw or lvgl output"},
        {{"--align=4", "a", "b.bin"}, "--align is only for the c and lvgl formats and raw tables"},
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
        {{"--align=4", "--name=x", "a", "b.bmp"}, "--align is only for the c and lvgl formats and raw tables"},
        {{"--progmem", "--section=.x", "a"},
         "--progmem does not go with --section: on AVR, PROGMEM data goes to .progmem.data whatever section is "
         "named"},
        {{"--row-index=65536", "a"}, "--row-index takes a number from 1 to 65535, not '65536'"},
        {{"--row-index=-1", "a"}, "--row-index takes a number from 1 to 65535, not '-1'"},
        {{"", "o.h"}, "SOURCE is an empty name, which names no file"},
        {{"a", "", "o.bin"}, "SOURCE is an empty name, which names no file"},
        {{"--align=8", "a", ""}, "OUTPUT is an empty name, which names no file"},
        {{"-", "-", "o.bin"}, "standard input (-) is named as more than one SOURCE; it can be read only once"},
        {{"a", "-", "b", "-", "-"}, "standard input (-) is named as more than one SOURCE; it can be read only once"},
    };
    return cases;
}

TEST(ExportArguments, UsageErrors) {
    const auto& cases = usageErrorCases();
    for (const auto& c : cases) {
        // The full text is compared, so rewording a message in the program means rewording its
        // row. --align=4 with --name=x and b.bmp breaks two rules, and its row fixes that --align,
        // given first, is the one named. A failed row does not stop the loop, so one run shows all
        // the rows that differ.
        const Arguments a = parse(c.first);
        EXPECT_EQ(a.request, Request::usageError);
        EXPECT_EQ(a.error, c.second);
    }
}


// The format depends on both options together and not on their order, so --lvgl works before
// --format, after it or between the operands. With --format=lvgl and no version the result is
// lvgl9; where --lvgl is given twice the last one decides, so 8 and then 9 gives lvgl9.
TEST(LvglArguments, TheVersionBeforeOrAfterTheFormat) {
    EXPECT_EQ(parse({"--format=lvgl", "a.bmp", "a.c"}).options.format, ExportFormat::lvgl9);
    EXPECT_EQ(parse({"--lvgl=8", "--format=lvgl", "a.bmp", "a.c"}).options.format, ExportFormat::lvgl8);
    EXPECT_EQ(parse({"--format=lvgl", "a.bmp", "--lvgl", "8", "a.c"}).options.format, ExportFormat::lvgl8);
    EXPECT_EQ(parse({"--lvgl=8", "--format=lvgl", "--lvgl=9", "a.bmp", "a.c"}).options.format, ExportFormat::lvgl9);
    // --name, --align and --section go with the c format too, and here must pass together for an
    // LVGL descriptor.
    const Arguments placed = parse({"--format=lvgl", "--name=x", "--align=16", "--section=.p", "a.bmp", "a.c"});
    EXPECT_EQ(placed.request, Request::exportPicture) << placed.error;
    EXPECT_EQ(placed.options.align, 16u);
}

TEST(LvglArguments, LvglNineTakesTheColourFormatsItDraws) {
    // These are colour formats other than the default rgb565 that pass for LVGL 9. rgb332, rgb666
    // and mono are refused for it, with rows of their own in EveryRefusedCombination.
    for (const char* format : {"rgb888", "xrgb8888", "argb8888", "l8", "al88", "a8", "a4", "a2", "a1"}) {
        // A named string keeps the text alive while parse holds a pointer to it.
        const std::string option = std::string("--color-format=") + format;
        const Arguments a = parse({"--format=lvgl", option.c_str(), "a.png", "a.c"});
        EXPECT_EQ(a.request, Request::exportPicture) << format << ": " << a.error;
    }
    // msb is the order LVGL reads, so naming it outright is accepted, while --bit-order=lsb is
    // refused. --alpha-from=luma is accepted because a1 holds alpha.
    const Arguments mask = parse({"--format=lvgl", "--color-format=a1", "--bit-order=msb", "--alpha-from=luma", "a"});
    EXPECT_EQ(mask.request, Request::exportPicture) << mask.error;
}

// ---- the table ----

TEST(OptionTable, EveryOptionOnceWithItsHelp) {
    // insert().second is false for a value already present, which is how a repeated id or name is
    // caught, with the option named in the message.
    std::set<OptionId> ids;
    std::set<std::string> names;
    for (const OptionDef& def : optionTable()) {
        EXPECT_TRUE(ids.insert(def.id).second) << def.name;
        EXPECT_TRUE(names.insert(def.name).second) << def.name;
        EXPECT_FALSE(def.help.empty()) << def.name;
        // Addresses are compared, not contents: optionDef must return the table's own entry and
        // not a copy, so both ways of reaching an option see one definition.
        EXPECT_EQ(&optionDef(def.id), &def) << def.name;
        if (def.value.takesValue) {
            EXPECT_FALSE(def.value.shown.empty()) << def.name;
        }
        // An option either sets something in the Arguments or is a request of its own, as help and
        // version are; with neither, it would be accepted and do nothing.
        EXPECT_TRUE(def.set || def.request) << def.name << " sets nothing";
    }
    // No id occurred twice, so a count equal to kOptionCount means that the table has that many
    // different options and none was forgotten.
    EXPECT_EQ(ids.size(), kOptionCount);
}

// Each option with a value that it takes and what that sets, and an argument
// that it refuses with its error. Every option of the table has its row.
struct OptionCase {
    OptionId option;
    // The option under test must be the word just before the last, and the SOURCE the last.
    // EachOptionGoesWithTheOutputsItAppliesTo relies on this: it cuts off those two words and
    // keeps what stands before them as the options needed first, such as --format=lvgl before
    // --lvgl=8 or --fit=8x8 before --filter.
    std::vector<const char*> good;  // the option with a value it takes, and a SOURCE
    // Gets the parsed good line and says whether the option had its effect; for help and version
    // that effect is the request itself.
    std::function<bool(const Arguments&)> took;
    // Parsed with only a SOURCE beside it, without the options that good puts first. A bad value
    // is therefore reported before any rule about combinations: --lvgl=7 without --format=lvgl
    // still gets the words about 9 or 8.
    const char* bad;  // the option with a value it refuses
    const char* error;
};

std::vector<OptionCase> optionCases() {
    using O = OptionId;
    // Built anew at each call. Several values sit on a limit or are written in an unusual way:
    // 0016 and 0255 have leading zeros and must be read as the decimal numbers 16 and 255, 256 is
    // one above the largest threshold, and 16385 is one above the largest side.
    return {
        {O::format, {"--format=raw", "a"}, [](const Arguments& a) { return a.options.format == ExportFormat::raw; },
         "--format=gif", "--format takes c, raw, bmp or lvgl, not 'gif'"},
        {O::byteOrder, {"--byte-order=big", "a"},
         [](const Arguments& a) { return a.options.byteOrder == ByteOrder::big; }, "--byte-order=middle",
         "--byte-order takes little or big, not 'middle'"},
        {O::rows, {"--rows=bottom-up", "a"}, [](const Arguments& a) { return a.options.rows == RowOrder::bottomUp; },
         "--rows=sideways", "--rows takes top-down or bottom-up, not 'sideways'"},
        {O::name, {"--name=logo", "a"}, [](const Arguments& a) { return a.nameGiven && a.options.name == "logo"; },
         "--name=x.y", "--name: 'x.y' is no C identifier"},
        {O::align, {"--align=64", "a"}, [](const Arguments& a) { return a.options.align == 64; }, "--align=12",
         "--align takes a power of two from 1 to 4096, not '12'"},
        {O::section, {"--section=.pics", "a"}, [](const Arguments& a) { return a.options.section == ".pics"; },
         "--section=a b",
         "--section takes a name of letters, digits, dots, underscores, dollar signs, dashes and commas, not 'a b'"},
        {O::progmem, {"--progmem", "a"}, [](const Arguments& a) { return a.options.progmem; }, "--progmem=1",
         "option '--progmem' takes no value"},
        {O::linkage, {"--linkage=extern", "a"},
         [](const Arguments& a) { return a.options.linkage == Linkage::external; }, "--linkage=weak",
         "--linkage takes static or extern, not 'weak'"},
        {O::lvgl, {"--format=lvgl", "--lvgl=8", "a"},
         [](const Arguments& a) { return a.options.format == ExportFormat::lvgl8; }, "--lvgl=7",
         "--lvgl takes 9 or 8, not '7'"},
        {O::table, {"--table", "a"}, [](const Arguments& a) { return a.table; }, "--table=yes",
         "option '--table' takes no value"},
        {O::compress, {"--compress=rle", "a"},
         [](const Arguments& a) { return a.options.compression == Compression::rle; }, "--compress=lz4",
         "--compress takes rle, not 'lz4'"},
        {O::help, {"--help", "a"}, [](const Arguments& a) { return a.request == Request::help; }, "--help=1",
         "option '--help' takes no value"},
        {O::version, {"--version", "a"}, [](const Arguments& a) { return a.request == Request::version; },
         "--version=2", "option '--version' takes no value"},
        {O::rotate, {"--rotate=270", "a"}, [](const Arguments& a) { return a.options.steps.rotation == 270; },
         "--rotate=45", "--rotate takes 90, 180 or 270, not '45'"},
        {O::flip, {"--flip=vertical", "a"}, [](const Arguments& a) { return a.options.steps.flip == Flip::vertical; },
         "--flip=diagonal", "--flip takes horizontal or vertical, not 'diagonal'"},
        {O::background, {"--background=#10a0Ff", "a"},
         [](const Arguments& a) {
             // 10a0Ff mixes upper and lower case, and both must be read as hex digits: 10, a0 and
             // ff are the red, green and blue bytes. The # before them is optional.
             const std::array<std::uint8_t, 3> colour{0x10, 0xa0, 0xff};
             // Two fields are set by one option: blend says that there is a background at all,
             // since a colour alone could not say whether it was given.
             return a.options.steps.blend && a.options.steps.background == colour;
         },
         "--background=1234567", "--background takes a colour as RRGGBB or #RRGGBB in hex, not '1234567'"},
        {O::alpha, {"--alpha=plane", "a"},
         [](const Arguments& a) { return a.options.alpha == AlphaLayout::plane; }, "--alpha=both",
         "--alpha takes plane or interleaved, not 'both'"},
        {O::quantize, {"--quantize=diffusion", "a"},
         [](const Arguments& a) { return a.options.steps.quantize == Quantize::diffusion; }, "--quantize=floyd",
         "--quantize takes truncate, round, ordered or diffusion, not 'floyd'"},
        {O::orientation, {"--orientation=stored", "a"},
         [](const Arguments& a) { return a.options.steps.orientation == Orientation::stored; }, "--orientation=exif",
         "--orientation takes shown or stored, not 'exif'"},
        {O::crop, {"--crop=00,7,3,0012", "a"},
         [](const Arguments& a) {
             // The parts are X,Y,W,H in that order. Leading zeros are dropped and do not mean
             // octal: 0012 is 12, not 10. The refused 1,2,0,4 has a width of 0, although X and Y
             // may be 0.
             const PixelRect& r = a.options.steps.cropRect;
             return a.options.steps.crop && r.x == 0 && r.y == 7 && r.width == 3 && r.height == 12;
         },
         "--crop=1,2,0,4",
         "--crop takes a rectangle X,Y,W,H in pixels: X and Y from 0, W and H from 1, each at most 268435456, not "
         "'1,2,0,4'"},
        {O::resize, {"--resize=x240", "a"},
         [](const Arguments& a) {
             // A side left out is stored as 0, which no given side can be, as sides start at 1.
             // x240 therefore means a height of 240 with the width still to be found from the
             // aspect ratio.
             const PictureSteps& s = a.options.steps;
             return s.sizing == Sizing::resize && s.size.width == 0 && s.size.height == 240;
         },
         "--resize=16385x1",
         "--resize takes a size WxH in pixels, or Wx or xH to keep the aspect ratio, each side from 1 to 16384, not "
         "'16385x1'"},
        {O::fit, {"--fit=240x320", "a"},
         [](const Arguments& a) {
             // Unlike --resize, --fit needs both sides, since they form the box that the picture
             // has to go into; 240x is refused here although --resize would take it.
             const PictureSteps& s = a.options.steps;
             return s.sizing == Sizing::fit && s.size.width == 240 && s.size.height == 320;
         },
         "--fit=240x", "--fit takes a size WxH in pixels, each side from 1 to 16384, not '240x'"},
        {O::fill, {"--fill=16384x1", "a"},
         [](const Arguments& a) {
             // 16384x1 holds the largest and the smallest side at once. The refused 0x10 is read
             // as a width of 0 and a height of 10, not as a number in hex.
             const PictureSteps& s = a.options.steps;
             return s.sizing == Sizing::fill && s.size.width == 16384 && s.size.height == 1;
         },
         "--fill=0x10", "--fill takes a size WxH in pixels, each side from 1 to 16384, not '0x10'"},
        {O::filter, {"--fit=8x8", "--filter=cubic-bspline", "a"},
         [](const Arguments& a) { return a.options.steps.filter == ResizeFilter::cubicBSpline; }, "--filter=lanczos",
         "--filter takes box, triangle, catmull-rom, mitchell or cubic-bspline, not 'lanczos'"},
        {O::resizeSpace, {"--fit=8x8", "--resize-space=srgb", "a"},
         [](const Arguments& a) { return a.options.steps.space == ResizeSpace::storedValues; }, "--resize-space=rgb",
         "--resize-space takes linear or srgb, not 'rgb'"},
        {O::alphaBleed, {"--alpha-bleed", "a"}, [](const Arguments& a) { return a.options.steps.alphaBleed; },
         "--alpha-bleed=1", "option '--alpha-bleed' takes no value"},
        {O::premultiply, {"--alpha=plane", "--premultiply", "a"},
         [](const Arguments& a) { return a.options.steps.premultiply; }, "--premultiply=yes",
         "option '--premultiply' takes no value"},
        {O::tiles, {"--tiles=16x8", "a"},
         [](const Arguments& a) {
             // One SOURCE and no --table, yet a.table is true: tiles are many pictures, so --tiles
             // brings the table form with it.
             return a.table && a.options.steps.tiles.width == 16 && a.options.steps.tiles.height == 8;
         },
         "--tiles=16", "--tiles takes a size WxH in pixels, each side from 1 to 16384, not '16'"},
        {O::rowIndex, {"--compress=rle", "--row-index=0016", "a"},
         [](const Arguments& a) { return a.options.rowInterval == 16; }, "--row-index=0",
         "--row-index takes a number from 1 to 65535, not '0'"},
        {O::colorFormat, {"--color-format=al88", "a"},
         [](const Arguments& a) { return std::string(a.options.colour->name) == "al88"; }, "--color-format=rgb555",
         "--color-format takes rgb565, rgb332, rgb666, rgb888, xrgb8888, argb8888, l8, al88, a8, a4, a2, a1 or mono, "
         "not 'rgb555'"},
        {O::channelOrder, {"--channel-order=bgr", "a"},
         [](const Arguments& a) { return a.options.packing.channels == ChannelOrder::bgr; }, "--channel-order=grb",
         "--channel-order takes rgb or bgr, not 'grb'"},
        {O::bitOrder, {"--color-format=mono", "--bit-order=lsb", "a"},
         [](const Arguments& a) { return a.options.packing.bitOrder == BitOrder::lsb; }, "--bit-order=little",
         "--bit-order takes msb or lsb, not 'little'"},
        {O::monoLayout, {"--color-format=mono", "--mono-layout=pages", "a"},
         [](const Arguments& a) { return a.options.packing.monoLayout == MonoLayout::pages; }, "--mono-layout=columns",
         "--mono-layout takes rows or pages, not 'columns'"},
        {O::invert, {"--color-format=mono", "--invert", "a"}, [](const Arguments& a) { return a.options.packing.invert; },
         "--invert=yes", "option '--invert' takes no value"},
        {O::threshold, {"--color-format=mono", "--threshold=0255", "a"},
         [](const Arguments& a) { return a.options.packing.threshold == 255; }, "--threshold=256",
         "--threshold takes a whole number from 0 to 255, not '256'"},
        {O::chromaKey, {"--chroma-key=#FF00ff", "a"},
         [](const Arguments& a) {
             // The same colour notation as --background, here with the # in front; keyed, like
             // blend, records that a key was given at all.
             const std::array<std::uint8_t, 3> magenta{0xFF, 0x00, 0xFF};
             return a.options.packing.keyed && a.options.packing.key == magenta;
         },
         "--chroma-key=magenta", "--chroma-key takes a colour as RRGGBB or #RRGGBB in hex, not 'magenta'"},
        {O::alphaFrom, {"--color-format=argb8888", "--alpha-from=luma", "a"},
         [](const Arguments& a) { return a.options.packing.alphaFromLuma; }, "--alpha-from=green",
         "--alpha-from takes luma, not 'green'"},
    };
}

TEST(OptionTable, EachOptionTakesItsValuesAndRefusesOthers) {
    // Gathers the ids that have a row, so that a missing one shows at the end. It is a set because
    // a second row for one option would otherwise hide a gap in the count.
    std::set<OptionId> covered;
    for (const OptionCase& c : optionCases()) {
        const std::string& name = optionDef(c.option).name;
        covered.insert(c.option);
        const Arguments good = parse(c.good);
        // Not compared with exportPicture, because the rows of help and version succeed with
        // requests of their own.
        EXPECT_NE(good.request, Request::usageError) << name << ": " << good.error;
        EXPECT_TRUE(c.took(good)) << name;
        // The SOURCE is there so that a missing one cannot be the error found.
        const Arguments bad = parse({c.bad, "a"});
        EXPECT_EQ(bad.request, Request::usageError) << name;
        EXPECT_EQ(bad.error, c.error) << name;
    }
    EXPECT_EQ(covered.size(), kOptionCount) << "an option of the table without its case here";
}

// The expression that CMake checks a keyword's value with takes exactly
// what the program takes.
TEST(OptionTable, TheCMakePatternTakesWhatTheProgramTakes) {
    // Every probe goes to every option that has a pattern, so a value good for one option also
    // serves as a bad one for others. The numbers crowd around the limits, such as 255 and 256,
    // 16384 and 16385, 65535 and 65536, because a pattern has to spell out a range digit by digit,
    // where a branch is easily forgotten. Others carry leading zeros, signs, spaces, a newline, a
    // quote or bytes outside ASCII.
    const std::vector<std::string> probes = {
        "", "x", "0", "1", "2", "3", "4", "64", "4096", "8192", "+4", "04", "0004096", "00", "4 ", "90", "180",
        "270", "45",
        "102030", "#102030", "#ABCDEF", "abcdef", "AbCdEf", "12345", "1234567", "#12345", "##123456", "12345g",
        ".ext_flash", "$x-1", "__DATA,__pictures", "a b", "a\\b", "\"", "a\n", "caf\xc3\xa9", "c", "raw", "bmp",
        "lvgl", "lvgl9", "C", "9", "8", "little", "big", "top-down", "bottom-up", "static", "extern", "rle",
        "plane", "interleaved", "horizontal", "vertical", "truncate", "round", "ordered", "diffusion",
        "8x8", "1x1", "x1", "1x", "x", "0x1", "1x0", "00x01", "016384x16384", "16384x16385", "16385x1", "99999x1",
        "9999x9999", "1X1", "1x1x1", "-1x1", "+1x1", " 1x1", "8x", "x0", "x16384", "0,0,1,1", "0,0,0,1", "00,00,01,01",
        "268435455,268435456,268435456,1", "268435457,0,1,1", "0,0,1,268435457", "999999999,0,1,1", "1,2,3",
        "1,2,3,4,5", "1,,3,4", ",1,2,3", "1,2,3,4,", "box", "mitchell", "cubic-bspline", "linear", "srgb", "128", "199",
        "200", "249", "250", "254", "255", "256", "260", "300", "1000", "00255", "-1", "1.5", "rgb565", "mono", "MONO",
        "a1", "a3", "l8", "al88", "rgb", "bgr", "msb", "lsb", "rows", "pages", "luma", "9999", "10000", "59999",
        "60000", "64999", "65000", "65499", "65500", "65529", "65530", "65534", "65535", "65536", "65540", "65600",
        "66000", "70000", "99999", "100000", "0065535", "1e3"};
    for (const OptionDef& def : optionTable()) {
        // Only entries with both a value and a pattern can be compared; an empty pattern would
        // match every probe.
        if (!def.value.takesValue || def.value.pattern.empty()) continue;
        // Compiled once for each option, outside the loop over the probes. The default grammar is
        // ECMAScript while CMake has a smaller syntax of its own, so a pattern must keep to what
        // both read alike.
        const std::regex pattern(def.value.pattern);
        for (const std::string& probe : probes) {
            // regex_search, like CMake's MATCHES, is content with a match anywhere, so the pattern
            // has to bring its own anchors: without them the 4 in +4 would be found. The
            // comparison works both ways, and catches a pattern that is too strict as well as one
            // too loose.
            EXPECT_EQ(std::regex_search(probe, pattern), def.value.accepts(probe)) << def.name << " '" << probe << "'";
        }
    }
}

// The outputs an option applies to take it; every other output refuses it.
TEST(OptionTable, EachOptionGoesWithTheOutputsItAppliesTo) {
    // One form of output: its bit for the masks in the option table, and words that lead the
    // parser to it. The operand o has no extension, so each row spells out --format; two operands
    // give the single form and three the table.
    struct Output {
        const char* what;
        Outputs output;
        std::vector<const char*> args;
    };
    // The row of a bmp table is a form that cannot be written. It serves to check that --table is
    // refused for a bitmap; the loop below passes over it for the other options, which would fail
    // there for that reason and not for their own.
    const Output outputs[] = {
        {"c", single(ExportFormat::c), {"--format=c", "a", "o"}},
        {"c table", tables(ExportFormat::c), {"--format=c", "a", "b", "o"}},
        {"raw", single(ExportFormat::raw), {"--format=raw", "a", "o"}},
        {"raw table", tables(ExportFormat::raw), {"--format=raw", "a", "b", "o"}},
        {"bmp", single(ExportFormat::bmp), {"--format=bmp", "a", "o"}},
        {"bmp table", tables(ExportFormat::bmp), {"--format=bmp", "a", "b", "o"}},
        {"lvgl 9", single(ExportFormat::lvgl9), {"--format=lvgl", "a", "o"}},
        {"lvgl 9 table", tables(ExportFormat::lvgl9), {"--format=lvgl", "a", "b", "o"}},
        {"lvgl 8", single(ExportFormat::lvgl8), {"--format=lvgl", "--lvgl=8", "a", "o"}},
        {"lvgl 8 table", tables(ExportFormat::lvgl8), {"--format=lvgl", "--lvgl=8", "a", "b", "o"}},
    };
    for (const OptionCase& c : optionCases()) {
        const OptionDef& def = optionDef(c.option);
        // The format chooses the output; help and the version export nothing.
        if (c.option == OptionId::format || def.request) continue;
        // Its default where it has one: another value may not go with every output (--byte-order=big with bmp).
        // The options it needs come before it (--alpha for --premultiply, a size for --filter).
        const std::string given =
            def.defaultValue.empty() ? c.good[c.good.size() - 2] : "--" + def.name + "=" + def.defaultValue;
        // given is made before this loop and outlives it, since args holds a pointer to its text.
        for (const Output& output : outputs) {
            // No output is a table of bitmaps.
            if ((output.output & tables(ExportFormat::bmp)) && c.option != OptionId::table) continue;
            // Leaves off the option and the SOURCE, keeping only what the option needs first. The
            // output's words come last, and since the last --format wins they decide the output:
            // the --format=lvgl that --lvgl brings along is overridden by --format=c, and --lvgl
            // is then expected to be refused.
            std::vector<const char*> args(c.good.begin(), c.good.end() - 2);
            args.push_back(given.c_str());
            args.insert(args.end(), output.args.begin(), output.args.end());
            const Arguments a = parse(args);
            // def.outputs is a mask of output forms, so the option applies where it shares a bit
            // with this output.
            const bool applies = (def.outputs & output.output) != 0;
            // Checked in both directions: an output missing from the option's mask must be
            // refused, and one in the mask must be accepted once the option's needs are met.
            EXPECT_EQ(a.request == Request::exportPicture, applies)
                << def.name << " with " << output.what << ": " << a.error;
        }
    }
}

// Every option not given takes the export's own default.
TEST(ExportArguments, DefaultsAreTheExportsOwn) {
    // A default-constructed ExportOptions is the reference. Comparing with it field by field keeps
    // the parser from having defaults of its own that drift apart; a new field needs its line
    // here, as nothing checks the list for completeness.
    const ExportOptions own;
    const Arguments a = parse({"a"});
    ASSERT_EQ(a.request, Request::exportPicture) << a.error;
    const ExportOptions& o = a.options;
    EXPECT_EQ(o.format, own.format);
    EXPECT_EQ(o.byteOrder, own.byteOrder);
    EXPECT_EQ(o.rows, own.rows);
    EXPECT_EQ(o.align, own.align);
    EXPECT_EQ(o.section, own.section);
    EXPECT_EQ(o.progmem, own.progmem);
    EXPECT_EQ(o.linkage, own.linkage);
    EXPECT_EQ(o.steps.rotation, own.steps.rotation);
    EXPECT_EQ(o.steps.flip, own.steps.flip);
    EXPECT_EQ(o.steps.blend, own.steps.blend);
    EXPECT_EQ(o.steps.quantize, own.steps.quantize);
    // Compared with the value itself and not with own, so the command line is held to shown
    // whatever ExportOptions starts with.
    EXPECT_EQ(o.steps.orientation, Orientation::shown);
    EXPECT_EQ(o.alpha, own.alpha);
    EXPECT_EQ(o.compression, own.compression);
    // colour is a pointer, so this asks for the one shared kRgb565 object and not for a format
    // with equal contents.
    EXPECT_EQ(o.colour, &kRgb565);
    EXPECT_EQ(o.packing.channels, own.packing.channels);
    EXPECT_EQ(o.packing.bitOrder, own.packing.bitOrder);
    EXPECT_EQ(o.packing.monoLayout, own.packing.monoLayout);
    EXPECT_EQ(o.packing.invert, own.packing.invert);
    EXPECT_EQ(o.packing.threshold, own.packing.threshold);
    EXPECT_EQ(o.packing.keyed, own.packing.keyed);
    EXPECT_EQ(o.packing.alphaFromLuma, own.packing.alphaFromLuma);
    EXPECT_FALSE(a.nameGiven);
    EXPECT_FALSE(a.table);
    // A raw table aligns its pictures to 4 bytes unless told otherwise.
    EXPECT_EQ(parse({"a", "b", "c.bin"}).options.align, kBlobAlignment);
    // A table in a C header keeps the alignment of 1; the larger default seen above belongs to the
    // raw table.
    EXPECT_EQ(parse({"a", "b", "c.h"}).options.align, 1u);
    // An explicit 1 must survive although it is also what a single picture gets without the
    // option, so the parser has to know that --align was there and not just look at the number.
    EXPECT_EQ(parse({"--align=1", "a", "b", "c.bin"}).options.align, 1u);
}

// Every combination refused, with its words; the options of C arrays with
// any other output name the first one given.
TEST(ExportArguments, EveryRefusedCombination) {
    // Each row is one command line and the exact error it must give. Where a line breaks two
    // rules, the row also fixes which of them is reported. Within one stage the order of the words
    // decides: --progmem --align=4 to b.bin names --progmem, and --align=4 --progmem names
    // --align. Elsewhere the words' order has no say: with lvgl, --linkage=static before --progmem
    // is still answered for --progmem, and --row-index before --compress is answered for
    // --compress.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"--format=lvgl", "--progmem", "a", "b"},
         "--progmem does not go with the lvgl format: LVGL reads an image's pixels as ordinary memory, never "
         "through pgm_read_word()"},
        {{"--linkage=static", "--format=lvgl", "a", "b"},
         "--linkage does not go with the lvgl format: the descriptor is always an external definition in its own "
         "C file"},
        {{"--format=lvgl", "--rows=bottom-up", "a", "b"},
         "--rows=bottom-up does not go with the lvgl format: LVGL draws rows top-down"},
        {{"--format=lvgl", "--lvgl=10", "a", "b"}, "--lvgl takes 9 or 8, not '10'"},
        {{"--section=.p", "a", "b.raw"}, "--section is only for the c and lvgl formats"},
        {{"--progmem", "a", "b.raw"}, "--progmem is only for the c format"},
        {{"--linkage=static", "--progmem", "--format=lvgl", "a"},
         "--progmem does not go with the lvgl format: LVGL reads an image's pixels as ordinary memory, never "
         "through pgm_read_word()"},
        {{"--format=lvgl", "--lvgl=8", "--linkage=static", "a"},
         "--linkage does not go with the lvgl format: the descriptor is always an external definition in its own "
         "C file"},
        {{"--name=x", "a", "b.bmp"}, "--name is only for the c and lvgl formats"},
        {{"--progmem", "--align=4", "a", "b.bin"}, "--progmem is only for the c format"},
        {{"--align=4", "--progmem", "a", "b.bin"}, "--align is only for the c and lvgl formats and raw tables"},
        {{"--align=4", "--linkage=extern", "a", "b", "c.bin"}, "--linkage is only for the c format"},
        {{"--lvgl=8", "--align=4", "a", "b.bin"}, "--align is only for the c and lvgl formats and raw tables"},
        {{"--lvgl=9", "a"}, "--lvgl is only for the lvgl format"},
        {{"--lvgl=8", "a", "b.bmp"}, "--lvgl is only for the lvgl format"},
        {{"--lvgl=9", "a", "b.bmp"}, "--lvgl is only for the lvgl format"},
        {{"--table", "a", "b.bmp"}, "a bmp output holds one picture: write many to a c, raw or lvgl output"},
        {{"--compress=rle", "--format=bmp", "a"}, "--compress is only for the c and raw formats"},
        {{"--format=bmp", "--byte-order=big", "--alpha=plane", "a"},
         "--byte-order=big does not go with the bmp format: a bitmap is always little-endian"},
        {{"--alpha=plane", "--background=102030", "a", "b.bmp"},
         "--alpha does not go with --background: a picture blended onto it is opaque"},
        {{"--alpha=interleaved", "a", "b.bmp"},
         "--alpha does not go with the bmp format: a 16-bit bitmap of RGB565 holds no alpha"},
        {{"--format=lvgl", "--alpha=interleaved", "a"},
         "--alpha=interleaved does not go with LVGL 9: its software renderer does not draw RGB565 with "
         "interleaved alpha; take --alpha=plane (RGB565A8)"},
        {{"--format=lvgl", "--alpha=plane", "--byte-order=big", "a", "b", "c"},
         "--alpha=plane does not go with --byte-order=big for LVGL 9: it has no RGB565A8 with swapped bytes"},
        {{"--name=__x", "a"},
         "--name: '__x' is reserved: it, __X_WIDTH, __X_HEIGHT, __X_H or __X_IMPLEMENTATION starts with an "
         "underscore and a capital or another underscore, or holds two underscores in a row, which C and C++ keep "
         "for the compiler"},
        {{"--row-index=8", "--compress=rle", "a", "b.bin"}, "--row-index is only for the c format and raw tables"},
        {{"--row-index=8", "--compress=rle", "--format=lvgl", "a", "b", "c"},
         "--compress does not go with the lvgl format: LVGL takes its own compressed images, not these rows"},
        {{"--row-index=8", "a", "b", "c.bin"},
         "--row-index goes with --compress=rle: an uncoded row is found by its width, without an index"},
        {{"--row-index=8", "a.h"},
         "--row-index goes with --compress=rle: an uncoded row is found by its width, without an index"},
        {{"--name=size", "a"},
         "--name: 'size' is taken: it, SIZE_WIDTH, SIZE_HEIGHT, SIZE_H or SIZE_IMPLEMENTATION is a name that "
         "<stdio.h>, <stdint.h>, <limits.h>, C++'s std or the compiler defines"},
        // The colour formats, not yet in coded rows.
        {{"--color-format=mono", "--compress=rle", "a"},
         "--color-format other than rgb565 is not yet taken with --compress"},
        {{"--color-format=mono", "--table", "--bit-order=lsb", "a"}, "--bit-order is not yet taken by tables"},
        {{"--channel-order=bgr", "a", "b", "c.h"}, "--channel-order is not yet taken by tables"},
        {{"--bit-order=msb", "--table", "a"}, "--bit-order is not yet taken by tables"},
        {{"--mono-layout=rows", "a", "b", "c.raw"}, "--mono-layout is not yet taken by tables"},
        {{"--invert", "--format=lvgl", "--lvgl=8", "a", "b", "c"}, "--invert is not yet taken by tables"},
        {{"--threshold=9", "--table", "--format=raw", "a"}, "--threshold is not yet taken by tables"},
        {{"--chroma-key=000000", "a", "b", "c.h"}, "--chroma-key is not yet taken by tables"},
        {{"--alpha-from=luma", "--format=lvgl", "--lvgl=8", "--table", "a"}, "--alpha-from is not yet taken by tables"},
        // What LVGL 8 has no image of, each with the nearest that it has.
        {{"--format=lvgl", "--lvgl=8", "--color-format=rgb888", "a"},
         "LVGL 8 does not take --color-format=rgb666 or rgb888: it has no 18- or 24-bit colour; take "
         "--color-format=xrgb8888 (LV_COLOR_DEPTH 32)"},
        {{"--color-format=l8", "--format=lvgl", "--lvgl=8", "a"},
         "LVGL 8 does not take --color-format=l8: it has no grey images; take --color-format=rgb565, or a8 for a "
         "mask drawn in the image's recolour"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=al88", "a"},
         "LVGL 8 does not take --color-format=al88: it has no grey images; take --color-format=argb8888 "
         "(LV_COLOR_DEPTH 32), or a8 for a mask drawn in the image's recolour"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=xrgb8888", "--byte-order=big", "a"},
         "--byte-order=big does not go with --color-format=xrgb8888 or argb8888 for LVGL 8: its 32-bit colour is "
         "B, G, R, A in memory"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=a2", "--chroma-key=000000", "a"},
         "--chroma-key does not go with --color-format=argb8888, al88, a8, a4, a2 or a1: they hold alpha themselves"},
        {{"--format=lvgl", "--lvgl=8", "--chroma-key=000000", "--alpha=interleaved", "a"},
         "--chroma-key does not go with --alpha: the alpha is written itself"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--alpha=plane", "a"},
         "--alpha=plane does not go with --color-format=rgb332 for LVGL 8: it has no plane of alpha after 8-bit "
         "colours; take --alpha=interleaved (TRUE_COLOR_ALPHA)"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=xrgb8888", "--alpha=interleaved", "a"},
         "--alpha is only for --color-format=rgb565 and, for LVGL 8, --color-format=rgb332 with "
         "--alpha=interleaved: the others hold their alpha themselves, or none"},
        // What LVGL does not draw as the colour formats pack it.
        {{"--format=lvgl", "--color-format=mono", "a"},
         "--color-format=mono does not go with the lvgl format: LVGL's 1-bit images are masks; take "
         "--color-format=a1, whose bits are the alpha"},
        {{"--lvgl=8", "--color-format=mono", "--format=lvgl", "a", "b"},
         "--color-format=mono does not go with the lvgl format: LVGL's 1-bit images are masks; take "
         "--color-format=a1, whose bits are the alpha"},
        {{"--format=lvgl", "--color-format=rgb666", "a"},
         "the lvgl format does not take --color-format=rgb332 or rgb666: LVGL 9 draws no image of their pixels"},
        {{"--format=lvgl", "--color-format=rgb332", "a", "b", "c"},
         "the lvgl format does not take --color-format=rgb332 or rgb666: LVGL 9 draws no image of their pixels"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=l8", "--tiles=8x8", "a"},
         "LVGL 8 does not take --color-format=l8: it has no grey images; take --color-format=rgb565, or a8 for a "
         "mask drawn in the image's recolour"},
        {{"--format=lvgl", "--lvgl=8", "--color-format=a8", "--alpha=interleaved", "a", "b", "c"},
         "--alpha is only for --color-format=rgb565 and, for LVGL 8, --color-format=rgb332 with "
         "--alpha=interleaved: the others hold their alpha themselves, or none"},
        {{"--format=lvgl", "--color-format=argb8888", "--byte-order=big", "--table", "a"},
         "--byte-order=big does not go with --color-format=rgb888, xrgb8888 or argb8888 for LVGL 9: it holds their "
         "values low byte first"},
        {{"--format=lvgl", "--color-format=xrgb8888", "--byte-order=big", "a"},
         "--byte-order=big does not go with --color-format=rgb888, xrgb8888 or argb8888 for LVGL 9: it holds their "
         "values low byte first"},
        {{"--channel-order=bgr", "--format=lvgl", "a"},
         "--channel-order does not go with the lvgl format: LVGL keeps red and blue where its colour format says"},
        {{"--format=lvgl", "--color-format=a2", "--bit-order=lsb", "a"},
         "--bit-order=lsb does not go with the lvgl format: LVGL reads pixels below a byte from the most "
         "significant bit"},
        {{"--format=lvgl", "--chroma-key=000000", "a"},
         "--chroma-key does not go with LVGL 9: its images have no key colour; take a format with alpha"},
        // Each option of the colour formats with a format it does not go with.
        {{"--color-format=l8", "--bit-order=msb", "a"},
         "--bit-order is only for --color-format=a4, a2, a1 or mono, whose pixels are smaller than a byte"},
        {{"--bit-order=lsb", "a"},
         "--bit-order is only for --color-format=a4, a2, a1 or mono, whose pixels are smaller than a byte"},
        {{"--color-format=a1", "--mono-layout=pages", "a"}, "--mono-layout is only for --color-format=mono"},
        {{"--invert", "--color-format=l8", "a"}, "--invert is only for --color-format=mono"},
        {{"--threshold=100", "a", "b.bin"}, "--threshold is only for --color-format=mono"},
        {{"--color-format=a4", "--chroma-key=102030", "a"},
         "--chroma-key does not go with --color-format=argb8888, al88, a8, a4, a2 or a1: they hold alpha themselves"},
        {{"--chroma-key=102030", "--color-format=mono", "a"},
         "--chroma-key does not go with --color-format=mono: of its two levels, a key would leave the picture one"},
        {{"--color-format=al88", "--channel-order=rgb", "a"},
         "--channel-order is only for --color-format=rgb565, rgb332, rgb666, rgb888, xrgb8888 or argb8888: the "
         "others hold no red and blue to swap"},
        {{"--alpha-from=luma", "a"},
         "--alpha-from is only for --color-format=argb8888, al88, a8, a4, a2 or a1, which hold alpha"},
        {{"--color-format=argb8888", "--background=ffffff", "a"},
         "--background does not go with --color-format=argb8888, al88, a8, a4, a2 or a1: they hold the alpha that "
         "it would blend away"},
        {{"--color-format=rgb888", "--alpha=plane", "a"},
         "--alpha is only for --color-format=rgb565: the others hold their alpha themselves, or none"},
        {{"--color-format=rgb666", "--byte-order=big", "a"},
         "--byte-order is only for --color-format=rgb565, rgb888, xrgb8888 or argb8888: the others are written a "
         "byte at a time, in one order"},
        {{"--byte-order=little", "--color-format=al88", "a"},
         "--byte-order is only for --color-format=rgb565, rgb888, xrgb8888 or argb8888: the others are written a "
         "byte at a time, in one order"},
        // Of two broken rules of one stage, the option given first is named.
        {{"--invert", "--bit-order=lsb", "--color-format=l8", "a"}, "--invert is only for --color-format=mono"},
        // A bitmap, and the options that do not go with others.
        {{"--color-format=a8", "a", "b.bmp"},
         "the bmp format holds only --color-format=rgb565, rgb888, xrgb8888, argb8888, l8 or mono"},
        {{"--channel-order=bgr", "--format=bmp", "a"},
         "--channel-order does not go with the bmp format: a bitmap keeps red and blue where its own layout puts "
         "them"},
        {{"--color-format=mono", "--bit-order=lsb", "a", "b.bmp"},
         "--bit-order=lsb does not go with the bmp format: a 1-bit bitmap's rows start at the most significant bit"},
        {{"--color-format=mono", "--mono-layout=pages", "a", "b.bmp"},
         "--mono-layout=pages does not go with the bmp format: a bitmap holds rows"},
        {{"--color-format=mono", "--mono-layout=pages", "--rows=bottom-up", "a"},
         "--mono-layout=pages does not go with --rows=bottom-up: a page keeps its top row in bit 0"},
        {{"--color-format=mono", "--threshold=64", "--quantize=ordered", "a"},
         "--threshold goes only with --quantize=truncate: the other rules choose each pixel's level themselves"},
        {{"--chroma-key=00ff00", "--background=000000", "a"},
         "--chroma-key does not go with --background: a picture blended onto it is opaque"},
        {{"--alpha=interleaved", "--chroma-key=00ff00", "a"},
         "--chroma-key does not go with --alpha: the alpha is written itself"},
        {{"--tiles=8x8", "a", "b.bmp"}, "--tiles is only for the c, raw and lvgl formats"},
        {{"--premultiply", "--format=bmp", "a"}, "--premultiply is only for the c, raw and lvgl formats"},
        {{"--premultiply", "--tiles=8x8", "a", "b.bmp"}, "--premultiply is only for the c, raw and lvgl formats"},
        {{"--fit=8x8", "--resize=8x", "a"}, "--resize does not go with --fit: take one size"},
        {{"--resize=8x8", "--fill=8x8", "a"}, "--resize does not go with --fill: take one size"},
        {{"--fill=8x8", "--fit=9x9", "a"}, "--fit does not go with --fill: take one size"},
        {{"--filter=box", "a"}, "--filter is only for --resize, --fit and --fill"},
        {{"--resize-space=linear", "--crop=0,0,1,1", "a"}, "--resize-space is only for --resize, --fit and --fill"},
        {{"--premultiply", "a", "b.bin"}, "--premultiply is only for an output that carries alpha: give --alpha too"},
        {{"--premultiply", "--format=lvgl", "--lvgl=8", "a", "b", "c"},
         "--premultiply is only for an output that carries alpha: give --alpha too"},
    };
    // Collects the texts that the cases expect, to be held against the table of rules at the end.
    // It is a set, since many rows give the same message.
    std::set<std::string> said;
    for (const auto& c : cases) {
        const Arguments a = parse(c.first);
        EXPECT_EQ(a.request, Request::usageError) << c.second;
        EXPECT_EQ(a.error, c.second);
        said.insert(c.second);
    }
    // What LVGL 8 and the other byte order take.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--format=lvgl", "--lvgl=8", "--alpha=interleaved", "a"},
          {"--format=lvgl", "--lvgl=8", "--alpha=plane", "--byte-order=big", "a"},
          {"--format=lvgl", "--alpha=plane", "--byte-order=little", "a"}, {"--format=c", "--progmem", "--table", "a"},
          {"--align=4", "a", "b", "c.bin"}, {"--format=bmp", "--byte-order=little", "a"},
          {"--row-index=1", "--compress=rle", "a", "b", "c.bin"}, {"--row-index=4", "--compress=rle", "--table", "a"},
          {"-", "-"}, {"a", "-", "-"}, {"--premultiply", "--alpha=interleaved", "a", "b.bin"},
          {"--tiles=8x8", "--compress=rle", "a"},
          {"--fill=8x8", "--filter=triangle", "--resize-space=srgb", "a"},
          // The colour formats with what they take.
          {"--color-format=rgb565", "--table", "a"}, {"--color-format=rgb565", "--format=lvgl", "a"},
          {"--color-format=mono", "--mono-layout=pages", "--invert", "--bit-order=lsb", "a"},
          {"--color-format=mono", "--threshold=1", "--quantize=truncate", "a", "b.bmp"},
          {"--color-format=mono", "--quantize=diffusion", "--bit-order=msb", "a", "b.bmp"},
          {"--color-format=a1", "--alpha-from=luma", "--quantize=ordered", "--bit-order=lsb", "a", "b.raw"},
          {"--color-format=rgb888", "--byte-order=big", "--channel-order=bgr", "--chroma-key=#abcdef", "a"},
          {"--color-format=xrgb8888", "--chroma-key=000000", "a", "b.bmp"},
          {"--color-format=rgb565", "--channel-order=bgr", "--chroma-key=ff00ff", "--compress=rle", "a"},
          {"--color-format=l8", "--background=808080", "--rotate=90", "a", "b.bmp"},
          // LVGL 8's images of them.
          {"--format=lvgl", "--lvgl=8", "--color-format=a1", "--alpha-from=luma", "--bit-order=msb", "a"},
          {"--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--chroma-key=ff00ff", "a"},
          {"--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--alpha=interleaved", "--premultiply", "a"},
          {"--format=lvgl", "--lvgl=8", "--chroma-key=00ff00", "--byte-order=big", "a"},
          {"--format=lvgl", "--lvgl=8", "--color-format=argb8888", "--quantize=diffusion", "a"},
          // Tables of LVGL's images of them.
          {"--format=lvgl", "--color-format=l8", "a", "b", "c"},
          {"--format=lvgl", "--color-format=a1", "--tiles=8x8", "a"},
          {"--format=lvgl", "--lvgl=8", "--color-format=a4", "--table", "a"},
          {"--format=lvgl", "--lvgl=8", "--color-format=rgb332", "--alpha=interleaved", "a", "b", "c"},
          {"--format=lvgl", "--lvgl=8", "--color-format=xrgb8888", "--tiles=4x4", "a"}}) {
        // Many of the lines accepted here are near neighbours of refused ones, so a rule that
        // grows too wide is caught. --align=4 passes with a, b and c.bin but not with a and b.bin;
        // --threshold passes with --quantize=truncate but not with ordered; two dashes alone are
        // standard input and standard output, and become a repeated SOURCE only when another
        // OUTPUT follows them.
        const Arguments a = parse(args);
        EXPECT_EQ(a.request, Request::exportPicture) << a.error;
    }
    // Every rule of the table is among the cases here or in UsageErrors.
    for (const auto& c : usageErrorCases()) said.insert(c.second);
    // Rules come in stages, and each one is looked up by its message. A rule added to the table
    // without a refused command line in this test or in usageErrorCases therefore fails here, and
    // so does one whose message was changed in the table alone.
    for (const Stage& stage : refusedCombinations()) {
        for (const Rule& rule : stage) {
            // Rules with a judge are passed over, so a missing case for one of those does not show
            // here and their rows have to be kept complete by hand.
            if (!rule.judge) {
                EXPECT_EQ(said.count(rule.message), 1u) << "no case of: " << rule.message;
            }
        }
    }
}

TEST(ExportArguments, PrefixesOfTheLongNames) {
    // A shortened name has to fit one option only, otherwise the error lists all that it fits, in
    // an order that is not alphabetical: --format stands before --flip. A full name is not
    // ambiguous even when longer ones begin with it: --alpha=plane works elsewhere in these tests
    // beside --alpha-bleed and --alpha-from, while --alph does not. A new option that shares a
    // beginning with an old one changes these rows, and can make a short form that used to work
    // ambiguous.
    const std::pair<std::vector<const char*>, const char*> ambiguous[] = {
        {{"--a=8", "a"},
         "option '--a' is ambiguous; possibilities: '--align' '--alpha' '--alpha-bleed' '--alpha-from'"},
        {{"--l", "a"}, "option '--l' is ambiguous; possibilities: '--linkage' '--lvgl'"},
        {{"--f=c", "a"}, "option '--f' is ambiguous; possibilities: '--format' '--flip' '--fit' '--fill' '--filter'"},
        {{"--alph=plane", "a"},
         "option '--alph' is ambiguous; possibilities: '--alpha' '--alpha-bleed' '--alpha-from'"},
        {{"--ro=90", "a"}, "option '--ro' is ambiguous; possibilities: '--rows' '--rotate' '--row-index'"},
        {{"--b=big", "a"}, "option '--b' is ambiguous; possibilities: '--byte-order' '--background' '--bit-order'"},
        {{"--c=l8", "a"},
         "option '--c' is ambiguous; possibilities: '--compress' '--crop' '--color-format' '--channel-order' "
         "'--chroma-key'"},
    };
    for (const auto& c : ambiguous) EXPECT_EQ(parse(c.first).error, c.second);
    // Each short form is long enough to fit one option: --rot tells --rotate from --rows and
    // --row-index, and --alpha-b tells --alpha-bleed from --alpha-from. --resize is a full name
    // although --resize-space begins with it. --bac takes its value from the next word, so short
    // forms work with both ways of giving one.
    const Arguments a =
        parse({"--q=round", "--bac", "102030", "--rot=90", "--lv=8", "--form=lvgl", "--alpha-b", "--resize=2x", "a"});
    ASSERT_EQ(a.request, Request::exportPicture) << a.error;
    EXPECT_EQ(a.options.steps.quantize, Quantize::round);
    EXPECT_TRUE(a.options.steps.blend);
    EXPECT_EQ(a.options.steps.rotation, 90u);
    // --lv=8 came before --form=lvgl, so the version has to be kept until the format makes use of
    // it.
    EXPECT_EQ(a.options.format, ExportFormat::lvgl8);
    EXPECT_TRUE(a.options.steps.alphaBleed);
    EXPECT_EQ(a.options.steps.sizing, Sizing::resize);
}

// ---- --help ----

TEST(ExportHelp, EveryOptionOfTheTableInItsGroup) {
    // The whole help text as the user sees it, line breaks and columns included, so a change to an
    // option's help in the table has to be made here too. An option whose values are too long for
    // the left column, such as --quantize or --filter, has its description start on the next line.
    // The comparison fixes only the words: limits and defaults named in them, such as a threshold
    // of 128, have to be kept true by hand.
    const char expected[] =
    "usage: bmp565-export [OPTION]... SOURCE [OUTPUT]\n"
    "  or:  bmp565-export [OPTION]... SOURCE... OUTPUT\n"
    "Writes the pixels of SOURCE, a PNG, JPEG, GIF, WebP or BMP file (- for standard\n"
    "input; an animation's first frame), as RGB565 values for a display:\n"
    "((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3), or in the colour format that\n"
    "--color-format names.\n"
    "OUTPUT is a file, or - or nothing for standard output. With more than one\n"
    "SOURCE, OUTPUT (the last operand) holds them all with a table of them.\n"
    "\n"
    "  --format=c|raw|bmp|lvgl     a C header, the bare values, a bitmap (16-bit, or\n"
    "                              as --color-format says), or a C file defining an\n"
    "                              LVGL image descriptor IDENT;\n"
    "                              by default .bmp gives bmp, .bin and .raw give raw,\n"
    "                              anything else and standard output give c\n"
    "  --lvgl=9|8                  lvgl: the LVGL version, 9 (default) or 8\n"
    "  --color-format=NAME         what a pixel holds: rgb565 (default), rgb332,\n"
    "                              rgb666, rgb888, xrgb8888, argb8888, l8, al88, a8,\n"
    "                              a4, a2, a1 or mono (see the manual)\n"
    "  --byte-order=little|big     little (default), or each value's bytes swapped\n"
    "                              (high byte first in memory, as SPI displays take it)\n"
    "  --rows=top-down|bottom-up   the order of the rows (default top-down)\n"
    "  --channel-order=rgb|bgr     rgb (default), or red and blue swapped for a BGR panel\n"
    "  --bit-order=msb|lsb         pixels below a byte from its most significant bit\n"
    "                              (default, as drawBitmap), or its least (as XBM)\n"
    "  --mono-layout=rows|pages    mono: rows of bits (default), or pages of eight\n"
    "                              rows, a byte a column, as an SSD1306 keeps them\n"
    "  --invert                    mono: 0 and 1 swapped\n"
    "  --threshold=N               mono: 1 where the luma is at least N (default 128)\n"
    "  --chroma-key=RRGGBB         pixels whose alpha is below 128 written as this\n"
    "                              colour, which no other pixel keeps\n"
    "  --alpha-from=luma           formats with alpha: the alpha made of the luma, for\n"
    "                              a white-on-black mask\n"
    "  --rotate=90|180|270         the picture turned clockwise\n"
    "  --flip=horizontal|vertical  the picture mirrored, after --rotate\n"
    "  --background=RRGGBB         every pixel blended onto this colour by its alpha\n"
    "  --alpha=plane|interleaved   c, raw, lvgl: the alpha too, one byte a pixel after\n"
    "                              all the values, or after each value\n"
    "  --quantize=truncate|round|ordered|diffusion\n"
    "                              how 8-bit channels become the colour format's\n"
    "                              levels: bmp565's truncation (default), the nearest\n"
    "                              level, a Bayer matrix, or Floyd-Steinberg error\n"
    "                              diffusion\n"
    "  --orientation=shown|stored  shown (default): a JPEG or PNG turned as its Exif\n"
    "                              orientation says, before the other steps; stored:\n"
    "                              its rows as stored\n"
    "  --crop=X,Y,W,H              the W x H pixels from column X and row Y of the\n"
    "                              picture as shown, after --orientation and before\n"
    "                              the other steps\n"
    "  --resize=WxH                the picture made W x H pixels, after --flip; Wx or\n"
    "                              xH keeps its aspect ratio\n"
    "  --fit=WxH                   the picture resized to the largest size within\n"
    "                              W x H that keeps its aspect ratio\n"
    "  --fill=WxH                  the picture resized to cover W x H, aspect kept,\n"
    "                              and cut to it, centred\n"
    "  --filter=box|triangle|catmull-rom|mitchell|cubic-bspline\n"
    "                              the filter of the resize (default: Catmull-Rom\n"
    "                              where a side grows, Mitchell where it shrinks)\n"
    "  --resize-space=linear|srgb  resized in linear light (default), or on the\n"
    "                              stored sRGB values\n"
    "  --alpha-bleed               transparent pixels take the colour of the nearest\n"
    "                              pixels that are not, after the resize\n"
    "  --premultiply               c, raw, lvgl with --alpha: each colour multiplied\n"
    "                              by its alpha\n"
    "  --name=IDENT                c, lvgl: the array's or the descriptor's name\n"
    "                              (default from OUTPUT's name, or SOURCE's when\n"
    "                              writing to standard output)\n"
    "  --align=N                   c, lvgl: the array aligned to N bytes, a power of\n"
    "                              two from 1 to 4096 (for c, 2 and less change\n"
    "                              nothing); raw tables: each picture aligned to N\n"
    "                              bytes of the blob (default 4)\n"
    "  --section=NAME              c, lvgl: the array in the linker section NAME\n"
    "  --progmem                   c: the array PROGMEM on AVR, in flash\n"
    "  --linkage=static|extern     c: static (default) defines the array in every\n"
    "                              file that includes the header; extern declares it\n"
    "                              there and defines it in the one file that defines\n"
    "                              IDENT_IMPLEMENTATION (upper case) before including it\n"
    "  --table                     c, raw, lvgl: the form of many pictures, with a\n"
    "                              table of them, for one SOURCE too\n"
    "  --compress=rle              c, raw: each row's values run-length coded\n"
    "  --tiles=WxH                 c, raw, lvgl: each SOURCE cut into W x H tiles,\n"
    "                              row by row after --crop, into a table of them\n"
    "  --row-index=N               c, raw tables, with --compress: where every Nth\n"
    "                              coded row starts, so that a reader starts at a row\n"
    "                              without decoding those above it\n"
    "  -h, --help                  show this help and exit\n"
    "      --version               show the version and exit\n"
    "\n"
    "Exit status: 0 when OUTPUT is written; 1 when SOURCE is refused or cannot be\n"
    "read, or OUTPUT cannot be written; 2 on wrong arguments.\n";

    const std::string help = exportHelp();
    // Compares all of it at once. The loop below does not depend on the copy above, and finds an
    // option that both the help and the copy have left out.
    EXPECT_EQ(help, expected);
    for (const OptionDef& def : optionTable()) {
        // The = after the name keeps --alpha= from being satisfied by --alpha-bleed, and the two
        // dashes in front keep --format= from being found inside --color-format=. For an option
        // without a value the bare name is searched, so a longer name beginning with it would also
        // do.
        EXPECT_NE(help.find("--" + def.name + (def.value.takesValue ? "=" : "")), std::string::npos) << def.name;
    }
}

}  // namespace
}  // namespace bmp565
