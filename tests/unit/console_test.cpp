#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"

namespace bmp565 {
namespace {

struct ShownCase {
    const char* what;
    std::string name;
    std::string onUtf8;   // as a UTF-8 console shows it
    std::string onLocal;  // as a GBK or C console shows it
};

// Bytes that a terminal acts on become '?'. A UTF-8 terminal also acts on
// U+0080 to U+009F (0x9B is CSI) and may take a byte of no valid character
// for the start of one, so each such byte is a '?' of its own.
const ShownCase kShownCases[] = {
    {"plain", "photo.bmp", "photo.bmp", "photo.bmp"},
    {"empty", "", "", ""},
    {"C0 controls", "a\x1b[2J\tb\n.bmp", "a?[2J?b?.bmp", "a?[2J?b?.bmp"},
    {"first and last C0", std::string("\x01x\x1f", 3), "?x?", "?x?"},
    {"DEL", "a\x7f", "a?", "a?"},
    {"space stays", " ~", " ~", " ~"},
    {"C1 CSI", "pic\xC2\x9B" "2J.bmp", "pic?2J.bmp", "pic\xC2\x9B" "2J.bmp"},
    {"first and last C1", "\xC2\x80\xC2\x9F", "??", "\xC2\x80\xC2\x9F"},
    {"no-break space is no control", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0"},
    {"two, three and four bytes", "\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80", "\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80",
     "\xC3\xA9\xE6\x96\x87\xF0\x9F\x98\x80"},
    {"highest character", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"lone CSI byte", "a\x9B" "2J", "a?2J", "a\x9B" "2J"},
    {"lone continuation bytes", "\x80\xBF", "??", "\x80\xBF"},
    {"cut off at the end", "x\xE6\x96", "x??", "x\xE6\x96"},
    {"cut off before ASCII", "\xE6\x96.bmp", "??.bmp", "\xE6\x96.bmp"},
    {"cut off before a character", "\xE6\xE6\x96\x87", "?\xE6\x96\x87", "\xE6\xE6\x96\x87"},
    {"overlong two bytes", "\xC0\xAF\xC1\xBF", "????", "\xC0\xAF\xC1\xBF"},
    {"overlong three bytes", "\xE0\x80\xAF", "???", "\xE0\x80\xAF"},
    {"last overlong three bytes", "\xE0\x9F\xBF", "???", "\xE0\x9F\xBF"},
    {"first character of three bytes", "\xE0\xA0\x80", "\xE0\xA0\x80", "\xE0\xA0\x80"},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", "????", "\xF0\x8F\xBF\xBF"},
    {"surrogate", "\xED\xA0\x80", "???", "\xED\xA0\x80"},
    {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", "\xED\x9F\xBF"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "????", "\xF4\x90\x80\x80"},
    {"past U+10FFFF by its lead byte", "\xF5\x80\x80\x80", "????", "\xF5\x80\x80\x80"},
    {"no lead byte of a character", "\xF8\xFE\xFF", "???", "\xF8\xFE\xFF"},
    {"GBK double bytes", "\xCE\xC4\xBC\xFE", "?\xC4\xBC?", "\xCE\xC4\xBC\xFE"},
};

TEST(Console, ShownNameTurnsWhatDrivesTheTerminalIntoQuestionMarks) {
    for (const ShownCase& c : kShownCases) {
        EXPECT_EQ(shownName(c.name, true), c.onUtf8) << c.what;
        EXPECT_EQ(shownName(c.name, false), c.onLocal) << c.what;
    }
}

}  // namespace
}  // namespace bmp565
