#include "platform/output.h"

namespace bmp565 {

std::string Cause::text() const {
    std::string said = reason ? std::string(reason) : systemErrorText(error);
    if (consequence) said += std::string("; ") + consequence;
    return said;
}

bool WrittenOutputs::contains(const FileId& id) const {
    return id.known && ids_.count({id.volume, id.index, id.index2, id.stamp}) != 0;
}

void WrittenOutputs::add(const FileId& id) {
    if (id.known) ids_.insert({id.volume, id.index, id.index2, id.stamp});
}

}  // namespace bmp565
