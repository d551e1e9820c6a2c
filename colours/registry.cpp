// Every colour format, a line each, in the order that --help lists them. A
// new format is a file of its own that defines what its line names,
// declared here beside the others.
#include "colours/colour.h"

namespace bmp565 {

extern const ColourFormat kRgb565;
extern const ColourFormat kL8;

const std::vector<const ColourFormat*>& colourFormats() {
    static const std::vector<const ColourFormat*> formats = {
        &kRgb565,
        &kL8,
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
