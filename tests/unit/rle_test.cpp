#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/rle.h"

namespace bmp565 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The test's own decoder of one row, after the packet rule: C < 128 gives
// C + 1 literal values, C >= 128 one value repeated C - 126 times. Fails
// the test on a packet that ends outside the row or outside the data.
Bytes decodeRow(const Bytes& coded, std::size_t& at, std::size_t count, std::size_t size) {
    Bytes row;
    while (row.size() < count * size) {
        EXPECT_LT(at, coded.size()) << "the data end inside the row";
        if (at >= coded.size()) break;
        const unsigned control = coded[at++];
        const std::size_t n = control < 128 ? control + 1 : control - 126;
        const std::size_t stored = control < 128 ? n * size : size;
        EXPECT_LE(row.size() + n * size, count * size) << "a packet crosses the row's end";
        EXPECT_LE(at + stored, coded.size()) << "a packet ends beyond the data";
        if (at + stored > coded.size()) break;
        for (std::size_t i = 0; i < n * size; ++i) row.push_back(coded[at + (control < 128 ? i : i % size)]);
        at += stored;
    }
    return row;
}

// The most equal neighbours that one literal packet of a row holds.
std::size_t longestRunInLiterals(const Bytes& coded, std::size_t size) {
    std::size_t longest = 0;
    for (std::size_t at = 0; at < coded.size();) {
        const unsigned control = coded[at++];
        if (control >= 128) {
            at += size;
            continue;
        }
        for (std::size_t i = 0, run = 1; i <= control; ++i, at += size) {
            const bool same = i > 0 && std::equal(coded.begin() + at, coded.begin() + at + size, coded.begin() + at - size);
            run = same ? run + 1 : 1;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

Bytes coded(const Bytes& values, std::size_t size) {
    Bytes out(rleRowBound(values.size() / size, size));
    out.resize(rleCodeRow(values.data(), values.size() / size, size, out.data()));
    return out;
}

// The coder's rule taken value by value: where a run of the shortest
// worthwhile length (2 values, 3 of one byte) starts, the literals so far
// and the run, of at most 129; else the value joins the literals, which go
// out 128 at a time.
Bytes byTheRule(const Bytes& values, std::size_t size) {
    const std::size_t count = values.size() / size, worthwhile = size == 1 ? 3 : 2;
    const auto same = [&](std::size_t a, std::size_t b) {
        return std::equal(values.begin() + a * size, values.begin() + (a + 1) * size, values.begin() + b * size);
    };
    Bytes out;
    const auto literals = [&](std::size_t from, std::size_t to) {
        if (from == to) return;
        out.push_back(static_cast<std::uint8_t>(to - from - 1));
        out.insert(out.end(), values.begin() + from * size, values.begin() + to * size);
    };
    std::size_t start = 0, at = 0;
    while (at < count) {
        std::size_t run = 1;
        while (at + run < count && run < 129 && same(at, at + run)) ++run;
        if (run >= worthwhile) {
            literals(start, at);
            out.push_back(static_cast<std::uint8_t>(run + 126));
            out.insert(out.end(), values.begin() + at * size, values.begin() + (at + 1) * size);
            start = at += run;
            continue;
        }
        if (++at - start == 128) {
            literals(start, at);
            start = at;
        }
    }
    literals(start, at);
    return out;
}

// Values of one byte each, or of two with the low byte first.
Bytes values16(const std::vector<std::uint16_t>& values) {
    Bytes bytes;
    for (const std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

Bytes repeated(std::size_t count, std::uint16_t value) { return values16(std::vector<std::uint16_t>(count, value)); }

Bytes counting(std::size_t count) {
    std::vector<std::uint16_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::uint16_t>(i * 257 + 1));
    return values16(values);
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Packets as the rule writes them, for the expected codings.
Bytes literalPacket(const Bytes& values) { return joined({{static_cast<std::uint8_t>(values.size() / 2 - 1)}, values}); }
Bytes runPacket(std::size_t n, std::uint16_t value) {
    return joined({{static_cast<std::uint8_t>(n + 126)}, values16({value})});
}

struct CodingCase {
    const char* what;
    Bytes values;
    Bytes expected;
};

TEST(RunLengthCoding, CodesEachRowAsThePacketsSay) {
    const std::vector<CodingCase> cases = {
        {"one value", values16({0xF800}), literalPacket(values16({0xF800}))},
        {"two equal values make the shortest run", repeated(2, 0x07E0), runPacket(2, 0x07E0)},
        {"a literal, then a run", values16({1, 2, 2}), joined({literalPacket(values16({1})), runPacket(2, 2)})},
        {"a run, then a literal", values16({2, 2, 1}), joined({runPacket(2, 2), literalPacket(values16({1}))})},
        {"the longest run", repeated(129, 0x1234), runPacket(129, 0x1234)},
        {"one more than the longest run leaves a literal", repeated(130, 7),
         joined({runPacket(129, 7), literalPacket(values16({7}))})},
        {"two more make two runs", repeated(131, 7), joined({runPacket(129, 7), runPacket(2, 7)})},
        {"the longest literal", counting(128), literalPacket(counting(128))},
        {"one more than the longest literal", counting(129),
         joined({literalPacket(counting(128)), literalPacket(values16({128 * 257 + 1}))})},
        {"values equal in one byte only are no run", values16({0x0101, 0x0102}), literalPacket(values16({0x0101, 0x0102}))},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coded(c.values, 2), c.expected);
    }
}

TEST(RunLengthCoding, OneByteValuesTakeARunFromThreeOn) {
    const std::vector<CodingCase> cases = {
        {"two equal bytes stay literal", {5, 5, 6}, {2, 5, 5, 6}},
        {"three make a run", {5, 5, 5, 6}, {0x81, 5, 0, 6}},
        {"a run of 129 bytes", Bytes(129, 0xFF), {0xFF, 0xFF}},
    };
    for (const CodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coded(c.values, 1), c.expected);
    }
}

// Rows of many kinds, each coded and decoded back by the test's own
// decoder, within the bound, and with no run left among literals where
// the coder should have taken it.
TEST(RunLengthCoding, EveryRowDecodesBackWithinTheBound) {
    std::mt19937 random(565);
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        for (const unsigned palette : {1u, 2u, 3u, 256u}) {
            for (const std::size_t count : {1u, 2u, 127u, 128u, 129u, 130u, 257u, 1000u}) {
                SCOPED_TRACE(std::to_string(size) + " bytes, palette " + std::to_string(palette) + ", " +
                             std::to_string(count) + " values");
                Bytes values;
                for (std::size_t i = 0; i < count * size; ++i) values.push_back(static_cast<std::uint8_t>(random() % palette));
                const Bytes out = coded(values, size);
                std::size_t at = 0;
                EXPECT_EQ(decodeRow(out, at, count, size), values);
                EXPECT_EQ(at, out.size());
                EXPECT_LE(out.size(), rleRowBound(count, size));
                EXPECT_LT(longestRunInLiterals(out, size), size == 1 ? 3u : 2u);
            }
        }
    }
}

// Noise, with no two neighbours equal, takes the bound exactly: every
// value as a literal and a control byte for each 128 of them.
TEST(RunLengthCoding, NoiseGrowsByOneControlByteInEvery128Values) {
    for (const std::size_t count : {1u, 128u, 129u, 256u, 1920u}) {
        SCOPED_TRACE(count);
        const Bytes values = counting(count);
        EXPECT_EQ(coded(values, 2).size(), 2 * count + (count + 127) / 128);
        EXPECT_EQ(rleRowBound(count, 2), 2 * count + (count + 127) / 128);
    }
}

// Rows of runs of every length up to past two of the longest, of a few
// values, with literals of every length among them: the bytes that the rule
// taken value by value gives.
TEST(RunLengthCoding, TheSameBytesAsTheRuleValueByValue) {
    std::mt19937 random(5650);
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
        for (int row = 0; row < 300; ++row) {
            Bytes values;
            const unsigned colours = 2 + row % 5;
            while (values.size() < 2000 * size) {
                const std::size_t length = random() % 4 == 0 ? 1 + random() % 300 : 1 + random() % 4;
                Bytes value(size);
                for (std::uint8_t& byte : value) byte = static_cast<std::uint8_t>(random() % colours);
                for (std::size_t i = 0; i < length; ++i) values.insert(values.end(), value.begin(), value.end());
            }
            values.resize((random() % 2000 + 1) * size);
            SCOPED_TRACE(std::to_string(size) + " bytes, row " + std::to_string(row));
            ASSERT_EQ(coded(values, size), byTheRule(values, size));
        }
    }
}

}  // namespace
}  // namespace bmp565
