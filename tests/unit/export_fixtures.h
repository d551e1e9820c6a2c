// Options of bmp565-export for the tests of its writers.
#pragma once

#include "export/export.h"

namespace bmp565::test {

// `format` in the given orders, for a picture named pic from pic.bmp.
inline ExportOptions optionsFor(ExportFormat format, ByteOrder order = ByteOrder::little,
                                RowOrder rows = RowOrder::topDown) {
    ExportOptions options;
    options.format = format;
    options.byteOrder = order;
    options.rows = rows;
    options.name = "pic";
    options.sourceName = "pic.bmp";
    return options;
}

}  // namespace bmp565::test
