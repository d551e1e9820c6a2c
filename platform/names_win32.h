// Names between the system's UTF-16 and the tool's ANSI code page, and the
// paths made of them, for the Windows files and listing only.
#pragma once

#include <cstddef>
#include <string>
#include <windows.h>

#include "platform/output.h"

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

// Text for the console: in its output code page where the process has one
// and the text goes there (`console`), else in the ANSI code page, as the
// tool's other texts are.
inline void toConsoleText(const std::wstring& wide, std::string& text, bool console = true) {
    const UINT page = console && GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
    const int size = WideCharToMultiByte(page, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    text.assign(size > 0 ? static_cast<std::size_t>(size) : 1u, '\0');
    if (size > 0) WideCharToMultiByte(page, 0, wide.c_str(), -1, &text[0], size, nullptr, nullptr);
    text.resize(text.size() - 1);
}

// The longest path that the system takes, in UTF-16 units.
constexpr std::size_t kLongestPath = 32767;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ~ScopedHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE get() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The name as the A functions would read it; false for a name that is no
// valid text of the code page, or longer than any path.
bool toWide(const std::string& name, std::wstring& wide);

// GetFullPathNameW: a drive-relative "Y:out.bmp" lands in that drive's
// current folder, and a device name such as NUL becomes "\\.\NUL".
bool fullPathOf(const std::wstring& name, std::wstring& full);

bool startsWith(const std::wstring& text, const wchar_t* prefix);

// "\\?\" turns off all parsing of the path: such a name is used exactly
// as written, trailing dots, "..", and forward slashes included.
bool isVerbatim(const std::wstring& name);

bool isDevicePath(const std::wstring& full);

// A full path that the system takes as it stands, whatever its length.
std::wstring longPath(const std::wstring& full);

// The "\\?\" path of the entry `name` itself, in its folder: only the
// folder part is made full, so that GetFullPathNameW cannot make a device
// of a file named con.bmp or nul.holiday.bmp.
bool entryPath(const std::wstring& name, std::wstring& path);

// Which file the handle leads to: the 128-bit id with the volume serial
// where the volume gives one, else the 64-bit file index.
FileId fileIdOf(HANDLE handle);

}  // namespace bmp565
