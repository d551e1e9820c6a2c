// Which of the three row sources (picture/picture.h) a source's rows come
// from, chosen once, before any output is opened, from what the source is,
// what the export does to it and where it goes.
#pragma once

#include <functional>

namespace bmp565 {

enum class RowPlan {
    storedRows,   // a plain bitmap's rows as stored (picture/bitmap_rows.h)
    decodedRows,  // a PNG's or JPEG's rows as they are decoded (decode/png_rows.h, decode/jpeg_rows.h)
    wholePicture  // the picture decoded whole, its steps applied (Picture)
};

// What the source is.
struct SourceFacts {
    bool plainRows = false;    // a plain 24- or 32-bit bitmap (judgePlainRows)
    bool plainAccepted = false;
    // A PNG or JPEG whose rows are decoded one at a time (decodeRows): a JPEG
    // or PNG that is taken.
    bool decodesRows = false;
    // The Exif orientation its rows are to be shown in (decode/exif.h): 1
    // where they are shown as stored.
    unsigned orientation = 1;
};

// What the export asks of its rows.
struct RowsWanted {
    bool wholePicture = false;  // a step or alpha works on the picture held whole
    bool onceTopDown = false;   // each row is asked for once, top-down, for an output named on the command line
    bool anyOrder = false;      // a step turns the picture: it takes the source's rows in an order of its own
};

// A plain bitmap's rows are read as stored, refused or not, unless a step
// needs the accepted picture whole. A PNG or JPEG is decoded row by row only
// where each row is asked for once, top-down, no step needs it whole or takes
// its rows in another order, and it is shown as stored or mirrored left to
// right (orientation 1 or 2: a row at a time), into an output that
// `publishesWhole()` says is published once complete, since a row that
// proves damaged then leaves nothing behind; publishesWhole is asked only
// then. Every other source is decoded whole.
RowPlan chooseRows(const SourceFacts& facts, const RowsWanted& wanted, const std::function<bool()>& publishesWhole);

}  // namespace bmp565
