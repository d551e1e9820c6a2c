#include "export/step_options.h"

#include <cstddef>

namespace bmp565 {
namespace {

std::string badValue(const std::string& option, const char* taken, const std::string& value) {
    return "--" + option + " takes " + taken + ", not '" + value + "'";
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RRGGBB or #RRGGBB, hex digits in any case; false for anything else.
bool parseColour(const std::string& value, std::array<std::uint8_t, 3>& colour) {
    const std::string digits = !value.empty() && value[0] == '#' ? value.substr(1) : value;
    if (digits.size() != 6) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hexDigit(digits[2 * i]), low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        colour[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

std::string setRotation(PictureSteps& steps, const std::string& value) {
    if (value != "90" && value != "180" && value != "270") return badValue("rotate", "90, 180 or 270", value);
    steps.rotation = static_cast<unsigned>(std::stoul(value));
    return {};
}

std::string setFlip(PictureSteps& steps, const std::string& value) {
    if (value != "horizontal" && value != "vertical") return badValue("flip", "horizontal or vertical", value);
    steps.flip = value == "horizontal" ? Flip::horizontal : Flip::vertical;
    return {};
}

std::string setQuantize(PictureSteps& steps, const std::string& value) {
    if (value == "truncate") steps.quantize = Quantize::truncate;
    else if (value == "round") steps.quantize = Quantize::round;
    else if (value == "ordered") steps.quantize = Quantize::ordered;
    else if (value == "diffusion") steps.quantize = Quantize::diffusion;
    else return badValue("quantize", "truncate, round, ordered or diffusion", value);
    return {};
}

std::string setAlpha(ExportOptions& options, const std::string& value) {
    if (value != "plane" && value != "interleaved") return badValue("alpha", "plane or interleaved", value);
    options.alpha = value == "plane" ? AlphaLayout::plane : AlphaLayout::interleaved;
    return {};
}

}  // namespace

std::string setStepOption(ExportOptions& options, const std::string& option, const std::string& value) {
    PictureSteps& steps = options.steps;
    if (option == "rotate") return setRotation(steps, value);
    if (option == "flip") return setFlip(steps, value);
    if (option == "quantize") return setQuantize(steps, value);
    if (option == "alpha") return setAlpha(options, value);
    steps.blend = parseColour(value, steps.background);
    return steps.blend ? std::string() : badValue("background", "a colour as RRGGBB or #RRGGBB in hex", value);
}

std::string stepCombinationError(const ExportOptions& options) {
    if (options.alpha == AlphaLayout::none) return {};
    if (options.steps.blend) return "--alpha does not go with --background: a picture blended onto it is opaque";
    if (options.format == ExportFormat::bmp) {
        return "--alpha does not go with the bmp format: a 16-bit bitmap of RGB565 holds no alpha";
    }
    if (options.format != ExportFormat::lvgl9) return {};
    if (options.alpha == AlphaLayout::interleaved) {
        return "--alpha=interleaved does not go with LVGL 9: its software renderer does not draw RGB565 with "
               "interleaved alpha; take --alpha=plane (RGB565A8)";
    }
    if (options.byteOrder == ByteOrder::big) {
        return "--alpha=plane does not go with --byte-order=big for LVGL 9: it has no RGB565A8 with swapped bytes";
    }
    return {};
}

bool needsWholePicture(const ExportOptions& options) {
    return changesPixels(options.steps) || options.alpha != AlphaLayout::none;
}

}  // namespace bmp565
