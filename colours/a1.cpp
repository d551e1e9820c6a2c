// a1: alpha alone, 1 bit a pixel, packed into bytes from the most or the least
// significant bit, each row starting on a byte.
#include "colours/pack.h"

namespace bmp565 {
namespace {

std::string title(const PackOptions&) { return "A1 (alpha of 1 bit)"; }
std::string rule(const PackOptions& o) { return alphaRuleWords(1, o); }

}  // namespace

extern const ColourFormat kA1{"a1", 1, 1, {0, 0, 0, 0, 1}, false, false, BitmapKind::none,
                              title, rule, makeRulePacker<AlphaRule<1>>, keyValueOf<AlphaRule<1>>};

}  // namespace bmp565
