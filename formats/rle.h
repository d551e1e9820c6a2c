// Run-length coding of rows of fixed-size values, as bmp565-export writes it
// with --compress=rle: the 16-bit pixel values (2 bytes each, in the byte
// order asked for) and any other row of values of one size, an alpha plane's
// bytes (1 byte each) among them.
//
// A row is coded on its own: no run crosses from one row into the next, so
// a decoder needs room for one row and nothing more. The coded row is a
// sequence of packets, each a control byte C and what follows it:
//   C = 0x00..0x7F  C + 1 values follow as they are (1 to 128 literals)
//   C = 0x80..0xFF  one value follows, repeated C - 126 times (a run of 2 to 129)
// A value is always its `size` bytes as the uncoded row holds them, 1 to 3.
//
// The coder takes a run wherever it is no longer coded as literals: two
// equal values of 2 bytes or more, three of 1 byte. So no row grows by more
// than one control byte for every 128 of its values (rleRowBound).
#pragma once

#include <cstddef>
#include <cstdint>

namespace bmp565 {

constexpr std::size_t kLongestLiteral = 128;
constexpr std::size_t kShortestRun = 2;
constexpr std::size_t kLongestRun = 129;
constexpr std::uint8_t kFirstRunControl = 0x80;

// Writes the coding of `count` values of `size` bytes each (1, 2 or 3), at
// `values`, to `coded`, which has room for rleRowBound(count, size) bytes;
// returns the bytes written.
std::size_t rleCodeRow(const std::uint8_t* values, std::size_t count, std::size_t size, std::uint8_t* coded);

// The most bytes that rleCodeRow writes for a row of `count` values of
// `size` bytes: the row itself and a control byte for every 128 values.
std::size_t rleRowBound(std::size_t count, std::size_t size);

}  // namespace bmp565
