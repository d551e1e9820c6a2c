#include "export/cli/values.h"

#include <algorithm>
#include <cstddef>

namespace bmp565 {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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
        if (c < '0' || c > '9' || n > largest) return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    const bool isPower = n != 0 && (n & (n - 1)) == 0;
    return isPower && n <= largest ? n : 0;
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
    kind.accepts = [](const std::string&) { return true; };
    return kind;
}

ValueKind choiceOf(std::vector<std::string> words) {
    ValueKind kind;
    kind.takesValue = true;
    kind.takes = listedWords(words, "or");
    std::string shown, pattern;
    for (const std::string& word : words) {
        shown += (shown.empty() ? "" : "|") + word;
        pattern += (pattern.empty() ? "" : "|") + word;
    }
    kind.shown = shown;
    kind.pattern = "^(" + pattern + ")$";
    kind.choices = std::move(words);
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
        colour[i] = static_cast<std::uint8_t>(hexDigit(digits[2 * i]) << 4 | hexDigit(digits[2 * i + 1]));
    }
    return colour;
}

ValueKind powerOfTwoValue(unsigned largest) {
    std::string powers;
    for (unsigned n = 1; n <= largest && n != 0; n *= 2) powers += (powers.empty() ? "" : "|") + std::to_string(n);
    return valueOf("N", "a power of two from 1 to " + std::to_string(largest),
                   [largest](const std::string& value) { return powerOfTwo(value, largest) != 0; },
                   "^0*(" + powers + ")$");
}

unsigned numberOf(const std::string& value) { return static_cast<unsigned>(std::stoul(value)); }

namespace {

// A number of decimal digits (leading zeros taken, no sign) from 0 to
// `largest`; false for anything else.
bool isNumberUpTo(const std::string& value, unsigned largest) {
    unsigned n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9' || n > largest) return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return !value.empty() && n <= largest;
}

// The alternatives of an expression that takes the numbers from 0 to
// `largest` without leading zeros: each shorter count of digits, then
// those as long as `largest` that stay below it digit by digit.
std::string numbersUpTo(unsigned largest) {
    const std::string top = std::to_string(largest);
    const auto any = [](std::size_t digits) {
        std::string text;
        for (std::size_t i = 0; i < digits; ++i) text += "[0-9]";
        return text;
    };
    if (top.size() == 1) return std::string("[0-") + top + "]";
    std::string alternatives = "[0-9]";
    for (std::size_t digits = 2; digits < top.size(); ++digits) alternatives += "|[1-9]" + any(digits - 1);
    for (std::size_t i = 0; i < top.size(); ++i) {
        const char lowest = i == 0 ? '1' : '0';
        if (top[i] <= lowest) continue;
        const char below = static_cast<char>(top[i] - 1);
        const std::string digit = below == lowest ? std::string(1, lowest) : std::string("[") + lowest + "-" + below + "]";
        alternatives += "|" + top.substr(0, i) + digit + any(top.size() - 1 - i);
    }
    return alternatives + "|" + top;
}

}  // namespace

ValueKind numberValue(unsigned largest) {
    return valueOf("N", "a whole number from 0 to " + std::to_string(largest),
                   [largest](const std::string& value) { return isNumberUpTo(value, largest); },
                   "^0*(" + numbersUpTo(largest) + ")$");
}

ValueKind sectionValue() {
    return valueOf("NAME", "a name of letters, digits, dots, underscores, dollar signs, dashes and commas",
                   isSectionName, "^[A-Za-z0-9_.$,-]+$");
}

ValueKind textValue(std::string shown) {
    return valueOf(std::move(shown), "", [](const std::string&) { return true; }, "");
}

}  // namespace bmp565
