#include "platform/stream_name.h"

namespace bmp565 {

std::size_t streamColon(const std::wstring& path) {
    const std::size_t part = path.find_last_of(L'\\');
    return path.find(L':', part == std::wstring::npos ? 0 : part + 1);
}

bool namesOwnData(const std::wstring& path, std::size_t colon) {
    static const wchar_t kOwnData[] = L"::$DATA";
    const std::size_t length = sizeof kOwnData / sizeof kOwnData[0] - 1;
    if (colon == std::wstring::npos || path.size() - colon != length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        wchar_t c = path[colon + i];
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        if (c != kOwnData[i]) return false;
    }
    return true;
}

}  // namespace bmp565
