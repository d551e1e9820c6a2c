// a8: alpha alone, 8 bits a pixel: a mask that firmware recolours.
#include "colours/pack.h"

namespace bmp565 {
namespace {

std::string title(const PackOptions&) { return "A8 (alpha of 8 bits)"; }
std::string rule(const PackOptions& o) { return alphaRuleWords(8, o); }

}  // namespace

extern const ColourFormat kA8{"a8", 8, 1, {0, 0, 0, 0, 8}, false, false, BitmapKind::none,
                              title, rule, makeRulePacker<AlphaRule<8>>, keyValueOf<AlphaRule<8>>};

}  // namespace bmp565
