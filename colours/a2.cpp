// a2: alpha alone, 2 bits a pixel, packed into bytes from the most or the least
// significant bit, each row starting on a byte.
#include "colours/pack.h"

namespace bmp565 {
namespace {

std::string title(const PackOptions&) { return "A2 (alpha of 2 bits)"; }
std::string rule(const PackOptions& o) { return alphaRuleWords(2, o); }

}  // namespace

extern const ColourFormat kA2{"a2", 2, 1, {0, 0, 0, 0, 2}, false, false, BitmapKind::none,
                              title, rule, makeRulePacker<AlphaRule<2>>, keyValueOf<AlphaRule<2>>};

}  // namespace bmp565
