// Every colour format, a line each, in the order that --help lists them. A
// new format is a file of its own that defines what its line names,
// declared here beside the others.
#include "colours/colour.h"

namespace bmp565 {

extern const ColourFormat kRgb565;
extern const ColourFormat kRgb332;
extern const ColourFormat kRgb666;
extern const ColourFormat kRgb888;
extern const ColourFormat kXrgb8888;
extern const ColourFormat kArgb8888;
extern const ColourFormat kL8;
extern const ColourFormat kAl88;
extern const ColourFormat kA8;
extern const ColourFormat kA4;
extern const ColourFormat kA2;
extern const ColourFormat kA1;
extern const ColourFormat kMono;

const std::vector<const ColourFormat*>& colourFormats() {
    static const std::vector<const ColourFormat*> formats = {
        &kRgb565,
        &kRgb332,
        &kRgb666,
        &kRgb888,
        &kXrgb8888,
        &kArgb8888,
        &kL8,
        &kAl88,
        &kA8,
        &kA4,
        &kA2,
        &kA1,
        &kMono,
    };
    return formats;
}

const ColourFormat* colourFormatNamed(const std::string& name) {
    for (const ColourFormat* format : colourFormats()) {
        if (name == format->name) return format;
    }
    return nullptr;
}

}  // namespace bmp565
