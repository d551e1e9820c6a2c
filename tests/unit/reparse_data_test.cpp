#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/reparse_data.h"

namespace bmp565 {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kDedupTag = 0x80000013u;  // IO_REPARSE_TAG_DEDUP: a file, no link

void appendLe(Bytes& bytes, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendName(Bytes& bytes, const std::u16string& name) {
    for (const char16_t unit : name) appendLe(bytes, unit, 2);
}

// A REPARSE_DATA_BUFFER as FSCTL_GET_REPARSE_POINT gives it: the header,
// the names' offsets and lengths, a symbolic link's flags, then the names,
// the print name first where `printFirst`.
Bytes reparseData(std::uint32_t tag, const std::u16string& target, const std::u16string& print,
                  std::uint32_t flags = 0, bool printFirst = false) {
    const bool link = tag != kMountPointTag;
    const auto targetBytes = static_cast<std::uint32_t>(2 * target.size());
    const auto printBytes = static_cast<std::uint32_t>(2 * print.size());
    Bytes bytes;
    appendLe(bytes, tag, 4);
    appendLe(bytes, (link ? 12 : 8) + targetBytes + printBytes, 2);
    appendLe(bytes, 0, 2);
    appendLe(bytes, printFirst ? printBytes : 0, 2);
    appendLe(bytes, targetBytes, 2);
    appendLe(bytes, printFirst ? 0 : targetBytes, 2);
    appendLe(bytes, printBytes, 2);
    if (link) appendLe(bytes, flags, 4);
    appendName(bytes, printFirst ? print : target);
    appendName(bytes, printFirst ? target : print);
    return bytes;
}

Bytes withLe16(Bytes bytes, std::size_t at, std::uint32_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
    return bytes;
}

Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes padded(Bytes bytes, std::size_t extra) {
    bytes.resize(bytes.size() + extra, 0xFF);
    return bytes;
}

const std::u16string kAbsolute = u"\\??\\C:\\pics\\b.bmp";
const std::u16string kShown = u"C:\\pics\\b.bmp";
// U+8AA0 is stored A0 8A: a decoder that took the bytes the other way round
// would read U+A08A.
const std::u16string kRelative = u"..\\\u8AA0.bmp";
const std::u16string kFolder = u"\\??\\C:\\real";
// Shown first, its "C" (0x43) lies where a link's flags would be: a junction
// read as a link would be relative.
const std::u16string kFolderShown = u"C:\\real";

TEST(ReparseData, DecodesLinksAndJunctions) {
    const struct {
        const char* what;
        Bytes data;
        std::uint32_t tag;
        std::u16string target, print;
        bool relative;
    } cases[] = {
        {"absolute link", reparseData(kSymbolicLinkTag, kAbsolute, kShown), kSymbolicLinkTag, kAbsolute, kShown,
         false},
        {"relative link", reparseData(kSymbolicLinkTag, kRelative, kRelative, 1), kSymbolicLinkTag, kRelative,
         kRelative, true},
        {"link from the root", reparseData(kSymbolicLinkTag, u"\\pics\\b.bmp", u"", 1), kSymbolicLinkTag,
         u"\\pics\\b.bmp", u"", true},
        {"relative flag among others", reparseData(kSymbolicLinkTag, kRelative, u"", 0xFFFFFFFFu),
         kSymbolicLinkTag, kRelative, u"", true},
        {"other flags only", reparseData(kSymbolicLinkTag, kAbsolute, u"", 0xFFFFFFFEu), kSymbolicLinkTag,
         kAbsolute, u"", false},
        {"print name first", reparseData(kSymbolicLinkTag, kAbsolute, kShown, 0, true), kSymbolicLinkTag, kAbsolute,
         kShown, false},
        {"junction", reparseData(kMountPointTag, kFolder, kFolderShown, 0, true), kMountPointTag, kFolder,
         kFolderShown, false},
        {"bytes after the data", padded(reparseData(kMountPointTag, kFolder, kFolderShown), 64), kMountPointTag,
         kFolder, kFolderShown, false},
    };
    for (const auto& c : cases) {
        ReparseLink link;
        ASSERT_TRUE(decodeReparseLink(c.data.data(), c.data.size(), link)) << c.what;
        EXPECT_EQ(link.tag, c.tag) << c.what;
        EXPECT_TRUE(link.target == c.target) << c.what;
        EXPECT_TRUE(link.printName == c.print) << c.what;
        EXPECT_EQ(link.relative, c.relative) << c.what;
    }
}

TEST(ReparseData, RefusesWhatIsNoWholeLink) {
    const Bytes link = reparseData(kSymbolicLinkTag, kAbsolute, kShown);
    const Bytes junction = reparseData(kMountPointTag, kFolder, kFolderShown, 0, true);
    const auto data = static_cast<std::uint32_t>(link.size() - 8);
    const auto names = static_cast<std::uint32_t>(link.size() - 20);
    const auto targetBytes = static_cast<std::uint32_t>(2 * kAbsolute.size());
    const struct {
        const char* what;
        Bytes data;
    } cases[] = {
        {"no bytes", {}},
        {"shorter than the header", cut(link, 7)},
        {"the names cut off", cut(link, link.size() - 2)},
        {"a junction cut off", cut(junction, junction.size() - 1)},
        {"a deduplicated file", reparseData(kDedupTag, kAbsolute, kShown)},
        {"no tag", reparseData(0, kAbsolute, kShown)},
        {"data shorter than the names", withLe16(link, 4, data - 2)},
        {"data shorter than a link's flags", withLe16(cut(link, 16), 4, 8)},
        {"data shorter than a junction's fields", withLe16(cut(junction, 16), 4, 6)},
        {"target past the end", withLe16(link, 8, 0xFFFEu)},
        {"target one unit past the end", withLe16(link, 8, names - targetBytes + 2)},
        {"target length past the end", withLe16(link, 10, names + 2)},
        {"print name one unit past the end", withLe16(link, 12, targetBytes + 2)},
        {"print name length past the end", withLe16(link, 14, names - targetBytes + 2)},
        {"an odd length", withLe16(link, 10, targetBytes - 1)},
        {"an empty target", reparseData(kSymbolicLinkTag, u"", kShown)},
    };
    for (const auto& c : cases) {
        ReparseLink decoded;
        EXPECT_FALSE(decodeReparseLink(c.data.data(), c.data.size(), decoded)) << c.what;
    }
}

}  // namespace
}  // namespace bmp565
