// Every output format, a line each: its value of --format, how it is made,
// and what it refuses. A new format is a file of its own that defines what
// its line names, declared here beside the others.
#include "formats/format.h"

namespace bmp565 {

std::unique_ptr<Format> makeCFormat(const PictureInfo&, const ExportOptions&);
std::unique_ptr<Format> makeRawFormat(const PictureInfo&, const ExportOptions&);
std::unique_ptr<Format> makeBmpFormat(const PictureInfo&, const ExportOptions&);
std::unique_ptr<Format> makeLvglFormat(const PictureInfo&, const ExportOptions&);
std::unique_ptr<Format> makeCodedRows(const PictureInfo&, const ExportOptions&, PixelData&);
std::string cRefusal(const PictureInfo&, const ExportOptions&);
std::string bmpRefusal(const PictureInfo&, const ExportOptions&);
std::string lvglRefusal(const PictureInfo&, const ExportOptions&);

namespace {

const FormatEntry kFormats[] = {
    {ExportFormat::c, makeCFormat, cRefusal},
    {ExportFormat::raw, makeRawFormat, nullptr},
    {ExportFormat::bmp, makeBmpFormat, bmpRefusal},
    {ExportFormat::lvgl9, makeLvglFormat, lvglRefusal},
    {ExportFormat::lvgl8, makeLvglFormat, lvglRefusal},
};

}  // namespace

const FormatEntry& formatEntry(ExportFormat format) {
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == format) return entry;
    }
    return kFormats[0];
}

std::unique_ptr<Format> makeFormat(const PictureInfo& info, const ExportOptions& options, PixelData& data) {
    if (options.compression != Compression::none) return makeCodedRows(info, options, data);
    return formatEntry(options.format).make(info, options);
}

}  // namespace bmp565
