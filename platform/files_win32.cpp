#include "platform/files.h"
#include "platform/output.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "platform/names_win32.h"
#include "platform/output_parts.h"
#include "platform/stream_name.h"

// Paths are worked out in UTF-16 and used with the "\\?\" prefix: no
// double-byte character can pass for a backslash there, and no folder is too
// deep for a path that the file system itself accepts.
namespace bmp565 {

namespace {

bool isLeadByte(char c) { return IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(c)) != 0; }

std::uint64_t joined(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

std::uint64_t changedNs(const FILETIME& time) { return joined(time.dwHighDateTime, time.dwLowDateTime) * 100; }

// On ReFS the 64-bit index need not be unique; the 128-bit id is.
bool wideIdOf(HANDLE handle, FileId& id) {
    FILE_ID_INFO info;
    if (!GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof info)) return false;
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof info.FileId.Identifier, "a file id is 128 bits");
    CopyMemory(halves, info.FileId.Identifier, sizeof halves);
    id.volume = info.VolumeSerialNumber;
    id.index = halves[0];
    id.index2 = halves[1];
    return true;
}

// Other runs may replace a file while this one reads it.
HANDLE openForReading(const std::wstring& path, DWORD flags) {
    return CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::FILE* streamOf(HANDLE handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (!stream) _close(fd);
    return stream;
}

}  // namespace

bool toWide(const std::string& name, std::wstring& wide) {
    wide.clear();
    if (name.empty()) return true;
    // No code page takes more than four bytes for a character.
    if (name.size() > 4 * kLongestPath) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const int length = static_cast<int>(name.size());
    const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (size <= 0) return false;
    wide.assign(static_cast<std::size_t>(size), L'\0');
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, &wide[0], size) == size;
}

bool fullPathOf(const std::wstring& name, std::wstring& full) {
    if (name.empty() || name.size() > kLongestPath) {
        SetLastError(name.empty() ? ERROR_PATH_NOT_FOUND : ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0 || size > kLongestPath + 1) return false;
    full.assign(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return false;
    full.resize(length);
    return true;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

bool isVerbatim(const std::wstring& name) { return startsWith(name, L"\\\\?\\"); }

bool isDevicePath(const std::wstring& full) { return startsWith(full, L"\\\\.\\"); }

std::wstring longPath(const std::wstring& full) {
    if (isVerbatim(full) || isDevicePath(full)) return full;
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool entryPath(const std::wstring& name, std::wstring& path) {
    if (isVerbatim(name)) {
        path = name;
        return true;
    }
    const std::size_t cut = name.find_last_of(L"\\/:") + 1;
    std::wstring folder;
    if (!fullPathOf(cut == 0 ? std::wstring(L".") : name.substr(0, cut), folder)) return false;
    if (folder.back() != L'\\') folder += L'\\';
    path = longPath(folder + name.substr(cut));
    return true;
}

// The 128-bit id where the volume has one, else the index of
// GetFileInformationByHandle; the stamp from the last write and the size.
FileId fileIdOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return FileId{};
    FileId id{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow), 0, true, 0};
    wideIdOf(handle, id);
    id.stamp = idStamp(changedNs(info.ftLastWriteTime), joined(info.nFileSizeHigh, info.nFileSizeLow));
    return id;
}

// A stream with no handle behind it is no file that an output could name.
FileId streamFileId(std::FILE* source) {
    const int fd = source ? _fileno(source) : -1;
    const intptr_t handle = fd >= 0 ? _get_osfhandle(fd) : -1;
    return handle == -1 ? FileId{} : fileIdOf(reinterpret_cast<HANDLE>(handle));
}

namespace {

std::FILE* openExactSource(const char* name) {
    std::wstring wide, full;
    if (!toWide(name, wide)) return nullptr;
    // A "\\?\" name is used as written; a device (NUL, CON) is opened by its
    // name, as "rb" would; a file by its full path, which has no length limit.
    if (isVerbatim(wide)) full = wide;
    else if (!fullPathOf(wide, full)) return nullptr;
    const HANDLE handle = openForReading(isDevicePath(full) ? wide : longPath(full), FILE_FLAG_SEQUENTIAL_SCAN);
    return handle == INVALID_HANDLE_VALUE ? nullptr : streamOf(handle);
}

}  // namespace

std::FILE* openNamedSource(int index, const char* name, Cause& cause) {
    if (!argumentIsExact(index)) {
        cause = Cause{0, kNameNotExact, nullptr};
        return nullptr;
    }
    std::FILE* stream = openExactSource(name);
    if (!stream) cause = lastSystemError();
    return stream;
}

// By its full "\\?\" path the entry itself is read, even one named con.bmp;
// a link, or whatever is no disk file, is not.
std::FILE* openListedSource(const char* name) {
    std::wstring wide, path;
    if (!toWide(name, wide) || !entryPath(wide, path)) return nullptr;
    const HANDLE handle = openForReading(path, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    const bool plain = GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
    if (plain) return streamOf(handle);
    CloseHandle(handle);
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

// Byte by byte, stepping over each double-byte character of the code page:
// its second byte may be 0x5C, a backslash on its own.
std::size_t baseNameOffset(const std::string& path) {
    std::size_t base = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const bool drive = c == ':' && i == 1 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
        if (c == '\\' || c == '/' || drive) base = i + 1;
        else if (isLeadByte(c)) ++i;
    }
    return base;
}

std::string storedBaseName(const std::string& name) {
    std::wstring wide, full;
    std::string stored = name.substr(baseNameOffset(name));
    if (!toWide(name, wide)) return stored;
    if (isVerbatim(wide)) full = wide;
    else if (!fullPathOf(wide, full) || isDevicePath(full)) return stored;
    const std::wstring part = full.substr(full.find_last_of(L'\\') + 1);
    toAnsi(part.substr(0, streamColon(part)).c_str(), stored);
    return stored;
}

bool namesADevice(const std::string& name) {
    std::wstring wide, full;
    return toWide(name, wide) && !isVerbatim(wide) && fullPathOf(wide, full) && isDevicePath(full);
}

// The runtime made argv with best-fit look-alikes; the command line itself is
// UTF-16, so each argument is converted again, strictly, and compared.
bool argumentIsExact(int index) {
    if (index < 0 || index >= __argc) return true;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args) return false;
    std::string ansi;
    const bool exact = index < count && toAnsi(args[index], ansi) && ansi == __argv[index];
    LocalFree(args);
    return exact;
}

std::string argumentAsTyped(int index, const char* name) {
    if (argumentIsExact(index)) return name;
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string typed = name;
    if (args && index < count) toAnsi(args[index], typed);
    if (args) LocalFree(args);
    return typed;
}

void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace bmp565
