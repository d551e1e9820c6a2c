/*
 * Builds the kinds of value that options take, each with a check in C++ and, except for free text,
 * a regular expression for the same values, and converts accepted text into numbers, colours,
 * sizes and rectangles. The converters don't report bad text, so a value has to pass its kind's
 * check before it reaches them. A numeric limit feeds the check, the pattern and the wording
 * alike; a change to what a check takes must be made in its pattern too.
 */
#include "export/cli/values.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/headers.h"

namespace bmp565 {
namespace {

// The -1 is what isColour tests for; colourOf uses the result without testing it.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Removes one '#' at most: "##12345" leaves "#12345", which has six characters but fails as '#' is
// no hex digit.
std::string hexDigits(const std::string& value) { return !value.empty() && value[0] == '#' ? value.substr(1) : value; }

bool isColour(const std::string& value) {
    const std::string digits = hexDigits(value);
    return digits.size() == 6 && std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; });
}

// A power of two from 1 to `largest`, in decimal digits (leading zeros
// taken, no sign); 0 for anything else.
unsigned powerOfTwo(const std::string& value, unsigned largest) {
    unsigned n = 0;
    for (const char c : value) {
        // The limit is tested before a digit is added, so n can pass it by one digit: for 4096,
        // "8192" leaves the loop as 8192 and is refused by the last test. 10 * largest + 9 must
        // therefore fit in an unsigned.
        if (c < '0' || c > '9' || n > largest) return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // n & (n - 1) clears the lowest set bit, which leaves 0 for a power of two (64 & 63) but not
    // otherwise (48 & 47 is 32). Zero would pass too, hence its own test.
    const bool isPower = n != 0 && (n & (n - 1)) == 0;
    return isPower && n <= largest ? n : 0;
}

// A whole number from 0 to `most` in decimal digits (leading zeros taken,
// no sign), or -1 for anything else.
std::int64_t numberUpTo(const std::string& digits, std::uint64_t most) {
    if (digits.empty()) return -1;
    std::uint64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Stopping at the first excess keeps n from overflowing however long the text is, while
        // leading zeros leave it at 0.
        if (n > most) return -1;
    }
    return static_cast<std::int64_t>(n);
}

// The expression of the numbers from 1 to `most` without leading zeros,
// a choice of digit classes a length at a time: for 16384, [1-9], then
// [1-9][0-9] to [1-9][0-9][0-9][0-9], then 1[0-5][0-9][0-9][0-9],
// 16[0-2][0-9][0-9], 163[0-7][0-9], 1638[0-3] and 16384.
std::string positivePattern(std::uint64_t most) {
    // `most` must be at least 1. For 4096 the choices are the numbers of one to three digits, then
    // [1-3][0-9][0-9][0-9], 40[0-8][0-9], 409[0-5] and 4096 itself.
    const std::string top = std::to_string(most);
    std::vector<std::string> choices;
    const auto anyDigits = [](std::size_t count) {
        std::string digits;
        for (std::size_t i = 0; i < count; ++i) digits += "[0-9]";
        return digits;
    };
    for (std::size_t length = 1; length < top.size(); ++length) choices.push_back("[1-9]" + anyDigits(length - 1));
    // Each pass takes the numbers that share the first i digits with `most` and have a smaller
    // digit next; whatever follows is free.
    for (std::size_t i = 0; i < top.size(); ++i) {
        const char lowest = i == 0 ? '1' : '0';
        // No smaller digit can stand here, as at the 0 of 4096, so this place adds no choice. The
        // first digit's lowest is 1 because leading zeros are matched by the callers.
        if (top[i] == lowest) continue;
        const char below = static_cast<char>(top[i] - 1);
        const std::string digit =
            lowest == below ? std::string(1, lowest) : std::string("[") + lowest + "-" + below + "]";
        choices.push_back(top.substr(0, i) + digit + anyDigits(top.size() - i - 1));
    }
    choices.push_back(top);
    std::string pattern;
    for (const std::string& choice : choices) pattern += (pattern.empty() ? "" : "|") + choice;
    // The parentheses let the callers put "0*" before the whole choice; without them it would
    // belong to the first alternative only.
    return "(" + pattern + ")";
}

// A number from 1 to `most`, leading zeros taken.
std::string sidePattern(std::uint64_t most) { return "0*" + positivePattern(most); }
// A number from 0 to `most`, leading zeros taken.
std::string placePattern(std::uint64_t most) { return "(0+|0*" + positivePattern(most) + ")"; }

// The two sides of WxH, either of them empty.
bool splitSize(const std::string& value, std::string& width, std::string& height) {
    // Splits at the first x, so "3x4x5" gives the height "4x5", which isSize then refuses as no
    // number.
    const std::size_t x = value.find('x');
    if (x == std::string::npos) return false;
    width = value.substr(0, x);
    height = value.substr(x + 1);
    return true;
}

bool isSize(const std::string& value, bool keptAspect) {
    std::string width, height;
    if (!splitSize(value, width, height)) return false;
    const auto side = [](const std::string& digits) { return numberUpTo(digits, kLargestGivenSide) > 0; };
    // With one side empty the other must be a number. A lone "x" is refused, since the height
    // checked is empty too.
    if (keptAspect && (width.empty() || height.empty())) return width.empty() ? side(height) : side(width);
    return side(width) && side(height);
}

// The four numbers of X,Y,W,H, as written.
std::vector<std::string> rectangleFields(const std::string& value) {
    // Starting with one field and adding one per comma keeps empty fields: "1,2,,4" gives four,
    // the third of which isRectangle refuses.
    std::vector<std::string> fields(1);
    for (const char c : value) {
        if (c == ',') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

bool isRectangle(const std::string& value) {
    const std::vector<std::string> fields = rectangleFields(value);
    if (fields.size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::int64_t n = numberUpTo(fields[i], kPictureLimit);
        // X and Y may be 0, but W and H may not: "0,0,10,0" is refused.
        if (n < 0 || (i >= 2 && n == 0)) return false;
    }
    return true;
}

// A value shown as `shown` in --help.
ValueKind valueOf(std::string shown, std::string takes, std::function<bool(const std::string&)> accepts,
                  std::string pattern) {
    ValueKind kind;
    kind.takesValue = true;
    kind.shown = std::move(shown);
    kind.takes = std::move(takes);
    kind.accepts = std::move(accepts);
    kind.pattern = std::move(pattern);
    return kind;
}

}  // namespace

ValueKind noValue() {
    ValueKind kind;
    // The parser's callback calls accepts without looking at takesValue, and calling an empty
    // std::function throws, so it is set here too.
    kind.accepts = [](const std::string&) { return true; };
    return kind;
}

ValueKind choiceOf(std::vector<std::string> words) {
    ValueKind kind;
    kind.takesValue = true;
    // The texts are made before `words` is moved from below. The words enter the pattern
    // unescaped, so they must hold no characters special to a regular expression.
    kind.takes = listedWords(words, "or");
    std::string shown, pattern;
    for (const std::string& word : words) {
        shown += (shown.empty() ? "" : "|") + word;
        pattern += (pattern.empty() ? "" : "|") + word;
    }
    kind.shown = shown;
    kind.pattern = "^(" + pattern + ")$";
    kind.choices = std::move(words);
    // The check holds its own copy of the words, so it stays valid when the kind is copied or
    // moved.
    const std::vector<std::string> choices = kind.choices;
    kind.accepts = [choices](const std::string& value) {
        return std::find(choices.begin(), choices.end(), value) != choices.end();
    };
    return kind;
}

ValueKind colourValue() {
    std::string pattern = "^#?";
    for (int i = 0; i < 6; ++i) pattern += "[0-9A-Fa-f]";
    return valueOf("RRGGBB", "a colour as RRGGBB or #RRGGBB in hex", isColour, pattern + "$");
}

std::array<std::uint8_t, 3> colourOf(const std::string& value) {
    const std::string digits = hexDigits(value);
    std::array<std::uint8_t, 3> colour{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Two digits make a byte, the first being the high half: "#FF8000" gives 255, 128 and 0.
        // Fewer than six digits would be read past their end.
        colour[i] = static_cast<std::uint8_t>(hexDigit(digits[2 * i]) << 4 | hexDigit(digits[2 * i + 1]));
    }
    return colour;
}

ValueKind powerOfTwoValue(unsigned largest) {
    std::string powers;
    // The test for 0 ends the loop where doubling wraps around, which happens when `largest`
    // includes the highest power an unsigned holds.
    for (unsigned n = 1; n <= largest && n != 0; n *= 2) powers += (powers.empty() ? "" : "|") + std::to_string(n);
    return valueOf("N", "a power of two from 1 to " + std::to_string(largest),
                   [largest](const std::string& value) { return powerOfTwo(value, largest) != 0; },
                   "^0*(" + powers + ")$");
}

// Leading zeros don't make the number octal: "010" is 10. std::stoul throws on text without a
// number.
unsigned numberOf(const std::string& value) { return static_cast<unsigned>(std::stoul(value)); }

ValueKind numberValue(unsigned largest) {
    return valueOf("N", "a whole number from 0 to " + std::to_string(largest),
                   [largest](const std::string& value) { return numberUpTo(value, largest) >= 0; },
                   "^" + placePattern(largest) + "$");
}

ValueKind countValue(std::uint32_t largest) {
    return valueOf("N", "a number from 1 to " + std::to_string(largest),
                   [largest](const std::string& value) { return numberUpTo(value, largest) > 0; },
                   "^" + sidePattern(largest) + "$");
}

ValueKind sectionValue() {
    // The dash stands last in the brackets so that it means itself; between two characters it
    // would make a range.
    return valueOf("NAME", "a name of letters, digits, dots, underscores, dollar signs, dashes and commas",
                   isSectionName, "^[A-Za-z0-9_.$,-]+$");
}

ValueKind textValue(std::string shown) {
    // Any text is accepted, even an empty one, so there is nothing to say of what it takes and no
    // pattern to match.
    return valueOf(std::move(shown), "", [](const std::string&) { return true; }, "");
}

ValueKind sizeValue(bool keptAspect) {
    const std::string side = sidePattern(kLargestGivenSide);
    const std::string sides = " from 1 to " + std::to_string(kLargestGivenSide);
    if (!keptAspect) {
        return valueOf("WxH", "a size WxH in pixels, each side" + sides,
                       [](const std::string& value) { return isSize(value, false); }, "^" + side + "x" + side + "$");
    }
    // The first alternative covers "320x240" and "320x", the second "x240". Each needs a side, so
    // "x" matches neither, as in isSize.
    return valueOf("WxH", "a size WxH in pixels, or Wx or xH to keep the aspect ratio, each side" + sides,
                   [](const std::string& value) { return isSize(value, true); },
                   "^(" + side + "x(" + side + ")?|x" + side + ")$");
}

PixelSize sizeOf(const std::string& value) {
    std::string width, height;
    splitSize(value, width, height);
    const auto side = [](const std::string& digits) {
        // An empty side becomes 0, which can't be confused with a given one because isSize refuses
        // 0: "320x" gives 320 and 0.
        return digits.empty() ? 0 : static_cast<std::uint64_t>(numberUpTo(digits, kLargestGivenSide));
    };
    return {side(width), side(height)};
}

ValueKind rectangleValue() {
    const std::string place = placePattern(kPictureLimit), side = sidePattern(kPictureLimit);
    return valueOf("X,Y,W,H",
                   "a rectangle X,Y,W,H in pixels: X and Y from 0, W and H from 1, each at most " +
                       std::to_string(kPictureLimit),
                   isRectangle, "^" + place + "," + place + "," + side + "," + side + "$");
}

PixelRect rectangleOf(const std::string& value) {
    const std::vector<std::string> fields = rectangleFields(value);
    const auto field = [&](std::size_t i) {
        // The cast relies on isRectangle: a field that is no number would turn its -1 into
        // 4294967295, and fewer than four fields would be indexed past their end.
        return static_cast<std::uint32_t>(numberUpTo(fields[i], kPictureLimit));
    };
    return {field(0), field(1), field(2), field(3)};
}

}  // namespace bmp565
