// Any bytes given to the device library: as a blob of pictures, as coded rows
// without a table (their width, height and format in the first 12 bytes) and
// as a converted file of bmp565. Beside what AddressSanitizer sees, every
// picture that opens must have its data and its row index inside the bytes,
// every row read must lie inside its picture's data, an uncoded row where
// it lies inside the bytes, and every reading must end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "read565.h"
#include "unpack565.h"

namespace {

// Rows of at most this many bytes are read; wider ones are refused unread.
constexpr std::size_t kRoom = 3 * 4096;

struct Bytes {
    const std::uint8_t* begin;
    const std::uint8_t* end;

    bool holds(const std::uint8_t* at, std::size_t size) const {
        return at >= begin && at <= end && size <= static_cast<std::size_t>(end - at);
    }
};

void require(bool holds) {
    if (!holds) std::abort();
}

// The bytes of the index of `picture`.
std::size_t indexBytes(const unpack565_picture& picture) {
    if (picture.interval == 0) return 0;
    return std::size_t{4} * picture.planes * ((picture.height - 1u) / picture.interval + 1u);
}

// Reads every row from row `y` of `plane` on, each checked to lie in the
// picture's data; a reading that goes on past the rows the data can hold
// (two bytes a coded row, the stride an uncoded one) never ends.
void readRows(const unpack565_picture& picture, const Bytes& bytes, unsigned plane, std::uint32_t y,
              std::vector<std::uint8_t>& row) {
    unpack565_rows rows;
    if (unpack565_start(&rows, &picture, plane, y) != UNPACK565_OK) return;
    const Bytes data{picture.data, picture.data + picture.size};
    std::size_t read = 0;
    for (;;) {
        const std::uint8_t* at = rows.next;
        const std::size_t rowBytes = rows.row_bytes;
        const unsigned rowPlane = rows.plane;
        const std::uint32_t rowY = rows.y;
        if (unpack565_next(&rows, row.data(), row.size()) != UNPACK565_OK) break;
        require(rows.next > at && data.holds(at, static_cast<std::size_t>(rows.next - at)));
        if ((picture.format & UNPACK565_CODED) == 0) {
            const std::uint8_t* where = nullptr;
            require(unpack565_row_at(&picture, rowPlane, rowY, &where) == UNPACK565_OK && where == at);
            require(rows.next - at == static_cast<std::ptrdiff_t>(rowBytes) && bytes.holds(where, rowBytes));
        }
        require(++read <= picture.size);
    }
    const unpack565_status end = unpack565_finish(&rows);
    require(end != UNPACK565_OK || rows.next == data.end);
}

void readPicture(const unpack565_picture& picture, const Bytes& bytes, std::vector<std::uint8_t>& row) {
    require(bytes.holds(picture.data, picture.size));
    require(picture.index == nullptr || bytes.holds(picture.index, indexBytes(picture)));
    readRows(picture, bytes, 0, 0, row);
    // A start in the middle of each plane, through the index where there is one.
    for (unsigned plane = 0; plane < picture.planes; ++plane) readRows(picture, bytes, plane, picture.height / 2, row);
    const unpack565_status checked = unpack565_check(&picture);
    require(checked != UNPACK565_NO_ROW && checked != UNPACK565_TOO_WIDE);
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

struct Drawn {
    std::uint32_t rows = 0;
    std::uint16_t height = 0;
};

void countRow(void* context, std::uint16_t y, const std::uint16_t*, std::uint16_t) {
    Drawn* drawn = static_cast<Drawn*>(context);
    require(y == drawn->rows && y < drawn->height);
    ++drawn->rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes{data, data + size};
    std::vector<std::uint8_t> row(kRoom);

    unpack565_table table;
    if (unpack565_open(&table, data, size) == UNPACK565_OK) {
        require(table.entries <= size && table.count <= (size - table.entries) / table.entry_size);
        for (std::uint32_t i = 0; i < table.count; ++i) {
            unpack565_picture picture;
            if (unpack565_get(&table, i, &picture) == UNPACK565_OK) readPicture(picture, bytes, row);
        }
    }

    if (size >= 12) {
        unpack565_picture picture;
        if (unpack565_describe(&picture, data + 12, size - 12, le32(data), le32(data + 4), le32(data + 8)) ==
            UNPACK565_OK) {
            readPicture(picture, bytes, row);
        }
    }

    read565_image image;
    if (read565_open(&image, data, size) == READ565_OK) {
        static std::uint16_t values[READ565_MAX_SIDE];
        Drawn drawn;
        drawn.height = image.height;
        require(bytes.holds(image.values, std::size_t{2} * image.width * image.height));
        require(read565_draw(&image, values, READ565_MAX_SIDE, 1, countRow, &drawn) == READ565_OK);
        require(drawn.rows == image.height);
    }
    return 0;
}
