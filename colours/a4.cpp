// a4: alpha alone, 4 bits a pixel, packed into bytes from the most or the least
// significant bit, each row starting on a byte.
#include "colours/pack.h"

namespace bmp565 {
namespace {

std::string title(const PackOptions&) { return "A4 (alpha of 4 bits)"; }
std::string rule(const PackOptions& o) { return alphaRuleWords(4, o); }

}  // namespace

extern const ColourFormat kA4{"a4", 4, 1, {0, 0, 0, 0, 4}, false, false, BitmapKind::none,
                              title, rule, makeRulePacker<AlphaRule<4>>, keyValueOf<AlphaRule<4>>};

}  // namespace bmp565
