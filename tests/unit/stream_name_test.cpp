#include <gtest/gtest.h>

#include <string>

#include "platform/stream_name.h"

namespace bmp565 {
namespace {

// (the full path, where its stream part starts or npos, whether that is the file's own data)
struct StreamCase {
    const wchar_t* path;
    std::size_t colon;
    bool ownData;
};

constexpr std::size_t kNone = std::wstring::npos;

TEST(StreamName, TheLastPartAloneNamesAStream) {
    const StreamCase cases[] = {
        {L"C:\\work\\b.png", kNone, false},
        {L"\\\\?\\C:\\work\\b.png", kNone, false},
        {L"C:\\a:b\\c.png", kNone, false},  // a colon of a folder is no stream of the file
        {L"C:\\work\\b.png:thumb", 13, false},
        {L"C:\\work\\b.png:thumb:$DATA", 13, false},
        {L"\\\\?\\C:\\work\\s16.bmp:x", 19, false},
        {L"C:\\work\\b.png:$DATA", 13, false},  // a stream named "$DATA"
        {L"C:\\work\\b.png:", 13, false},
        {L"C:\\work\\b.png::$DATA", 13, true},
        {L"C:\\work\\b.png::$data", 13, true},
        {L"C:\\work\\b.png::$DaTa", 13, true},
        {L"\\\\?\\C:\\work\\b.png::$DATA", 17, true},
        {L"C:\\work\\b.png::$DATA:", 13, false},
        {L"C:\\work\\b.png::$DAT", 13, false},
        {L"C:\\work\\b.png::$DATAX", 13, false},
        {L"C:\\work\\b.png::$INDEX_ALLOCATION", 13, false},
        {L"C:\\work\\b.png:x:$DATA", 13, false},
        {L"b.png::$DATA", 5, true},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        const std::wstring path = cases[i].path;
        const std::size_t colon = streamColon(path);
        EXPECT_EQ(colon, cases[i].colon);
        EXPECT_EQ(namesOwnData(path, colon), cases[i].ownData);
    }
}

}  // namespace
}  // namespace bmp565
