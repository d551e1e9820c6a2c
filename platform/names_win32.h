// Names between the system's UTF-16 and the tool's ANSI code page, for the
// Windows files and listing only.
#pragma once

#include <string>
#include <windows.h>

namespace bmp565 {

// Converts `wide` into the ANSI code page and tells whether it converted
// exactly. The A functions would give a look-alike for a character the code
// page lacks (fullwidth "ａ" becomes "a", fullwidth "＼" a backslash), which
// names some other file; here such a character becomes the default
// character, and the result says so.
inline bool toAnsi(const wchar_t* wide, std::string& ansi) {
    // UTF-8 takes every character; only a broken surrogate pair is not exact.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD strict = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL substituted = FALSE;
    BOOL* used = utf8 ? nullptr : &substituted;
    int size = WideCharToMultiByte(CP_ACP, strict, wide, -1, nullptr, 0, nullptr, used);
    const bool exact = size > 0 && !substituted;
    const DWORD flags = size > 0 ? strict : 0;
    if (size <= 0) size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    ansi.assign(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    WideCharToMultiByte(CP_ACP, flags, wide, -1, &ansi[0], size, nullptr, nullptr);
    ansi.resize(ansi.size() - 1);
    return exact;
}

// Text for the console: in its output code page where it is one, else in
// the ANSI code page, as the tool's other texts are.
inline void toConsoleText(const std::wstring& wide, std::string& text) {
    const UINT page = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
    const int size = WideCharToMultiByte(page, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    text.assign(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    if (size > 0) WideCharToMultiByte(page, 0, wide.c_str(), -1, &text[0], size, nullptr, nullptr);
    text.resize(text.size() - 1);
}

}  // namespace bmp565
