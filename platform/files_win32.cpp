#include "platform/files.h"
#include "platform/output.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "platform/names_win32.h"

// Paths are worked out in UTF-16 and used with the "\\?\" prefix: no
// double-byte character can pass for a backslash there, and no folder is too
// deep for a path that the file system itself accepts.
namespace bmp565 {

namespace {

// The longest path that the system takes, in UTF-16 units.
constexpr std::size_t kLongestPath = 32767;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The attributes that a replaced file hands on to its successor; a new file
// is never read-only, and "offline" would be a lie about new data.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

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

bool isLeadByte(char c) { return IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(c)) != 0; }

// The name as the A functions would read it; false for a name that is no
// valid text of the code page, or longer than any path (no code page takes
// more than four bytes for a character).
bool toWide(const std::string& name, std::wstring& wide) {
    wide.clear();
    if (name.empty()) return true;
    if (name.size() > 4 * kLongestPath) return false;
    const int length = static_cast<int>(name.size());
    const int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, nullptr, 0);
    if (size <= 0) return false;
    wide.assign(static_cast<std::size_t>(size), L'\0');
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name.data(), length, &wide[0], size) == size;
}

// GetFullPathNameW: a drive-relative "Y:out.bmp" lands in that drive's
// current folder, and a device name such as NUL becomes "\\.\NUL".
bool fullPathOf(const std::wstring& name, std::wstring& full) {
    if (name.empty() || name.size() > kLongestPath) return false;
    const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0 || size > kLongestPath + 1) return false;
    full.assign(size, L'\0');
    const DWORD length = GetFullPathNameW(name.c_str(), size, &full[0], nullptr);
    if (length == 0 || length >= size) return false;
    full.resize(length);
    return true;
}

bool startsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

bool isDevicePath(const std::wstring& full) { return startsWith(full, L"\\\\.\\"); }

// A full path that the system takes as it stands, whatever its length.
std::wstring longPath(const std::wstring& full) {
    if (startsWith(full, L"\\\\?\\") || isDevicePath(full)) return full;
    if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The full path of the entry `name` itself, where GetFullPathNameW would
// make a device of a file named con.bmp or nul.bmp.
bool entryPath(const std::wstring& name, std::wstring& path) {
    const std::size_t cut = name.find_last_of(L"\\/:") + 1;
    std::wstring folder;
    if (!fullPathOf(cut == 0 ? std::wstring(L".") : name.substr(0, cut), folder)) return false;
    if (folder.back() != L'\\') folder += L'\\';
    path = longPath(folder + name.substr(cut));
    return true;
}

// The folder part of a full path, up to and with its last backslash.
std::wstring folderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

// The longest file name that the folder's volume takes: 255 characters on
// NTFS, FAT and exFAT, which is also the answer where the volume does not say.
std::size_t longestNameIn(const std::wstring& folder) {
    const ScopedHandle handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD longest = 0;
    const bool known = handle.valid() && GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, &longest,
                                                                        nullptr, nullptr, 0);
    return known && longest > 0 ? longest : 255;
}

// A name the file system cannot hold is refused before anything is made for it.
bool fitsItsVolume(const std::wstring& path) {
    const std::wstring folder = folderOf(path);
    return path.size() <= kLongestPath && path.size() - folder.size() <= longestNameIn(folder);
}

// The path the handle's file has: a name that is a link gives its target,
// whose folder the temporary file must share.
std::wstring finalPathOf(HANDLE handle, const std::wstring& fallback) {
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (size == 0 || size > kLongestPath + 1) return fallback;
    std::wstring path(size, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, &path[0], size, flags);
    if (length == 0 || length >= size) return fallback;
    path.resize(length);
    return path;
}

std::uint64_t joined(DWORD high, DWORD low) { return static_cast<std::uint64_t>(high) << 32 | low; }

FileId idOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return FileId{};
    const std::uint64_t changed = joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    const std::uint64_t size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    return FileId{info.dwVolumeSerialNumber, joined(info.nFileIndexHigh, info.nFileIndexLow), 0, true,
                  changed ^ (size << 32)};
}

// The id of a closed file: closing a written file may still set its time.
FileId idOfPath(const std::wstring& path) {
    const ScopedHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.valid() ? idOf(handle.get()) : FileId{};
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

// Six letters that differ from run to run and from call to call.
std::wstring uniqueTemporaryName() {
    static std::uint64_t state = static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^ GetTickCount64() ^
                                 reinterpret_cast<std::uintptr_t>(&state);
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::wstring name = L"bmp565-aaaaaa.tmp";
    for (int i = 0; i < 6; ++i) name[7 + i] = static_cast<wchar_t>(L'a' + (state >> (40 + 4 * i)) % 26);
    return name;
}

// A virus scanner, an indexer or another run may hold the old file open for
// a moment: the move is tried again for about two seconds before it fails.
bool moveIntoPlace(const std::wstring& from, const std::wstring& to) {
    for (DWORD pause = 10;; pause *= 2) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                          error == ERROR_LOCK_VIOLATION;
        if (!busy || pause > 1280) return false;
        Sleep(pause);
    }
}

}  // namespace

// A temporary file is removed when the run is ended by Ctrl+C, Ctrl+Break or
// the closing of its console, so an interrupted conversion leaves nothing
// behind. The handler runs in a thread of its own, hence the lock.
namespace cleanup {
namespace {

SRWLOCK lock = SRWLOCK_INIT;
HANDLE openFile = INVALID_HANDLE_VALUE;
const std::wstring* closedFile = nullptr;

BOOL WINAPI onControl(DWORD /*event*/) {
    AcquireSRWLockExclusive(&lock);
    FILE_DISPOSITION_INFO remove{TRUE};
    if (openFile != INVALID_HANDLE_VALUE) SetFileInformationByHandle(openFile, FileDispositionInfo, &remove, sizeof remove);
    if (closedFile) DeleteFileW(closedFile->c_str());
    openFile = INVALID_HANDLE_VALUE;
    closedFile = nullptr;
    ReleaseSRWLockExclusive(&lock);
    return FALSE;
}

void set(HANDLE open, const std::wstring* closed) {
    static const bool installed = SetConsoleCtrlHandler(onControl, TRUE) != 0;
    (void)installed;
    AcquireSRWLockExclusive(&lock);
    openFile = open;
    closedFile = closed;
    ReleaseSRWLockExclusive(&lock);
}

void arm(HANDLE handle) { set(handle, nullptr); }
// The file is about to be closed: from now on it is removed by its name.
void closing(const std::wstring& name) { set(INVALID_HANDLE_VALUE, &name); }
void disarm() { set(INVALID_HANDLE_VALUE, nullptr); }

}  // namespace
}  // namespace cleanup

// A stream with no handle behind it is no file that an output could name.
FileId streamFileId(std::FILE* source) {
    const int fd = source ? _fileno(source) : -1;
    const intptr_t handle = fd >= 0 ? _get_osfhandle(fd) : -1;
    return handle == -1 ? FileId{} : idOf(reinterpret_cast<HANDLE>(handle));
}

Cause lastSystemError() { return Cause{static_cast<int>(GetLastError()), nullptr, nullptr}; }

std::string systemErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(error), 0,
                                        reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring wide = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.')) wide.pop_back();
    std::string said;
    toConsoleText(wide, said);
    return said;
}

std::FILE* openNamedSource(int index, const char* name) {
    std::wstring wide, full;
    if (!argumentIsExact(index) || !toWide(name, wide) || !fullPathOf(wide, full)) return nullptr;
    // A device (NUL, CON) is opened by its name, as "rb" would; a file by
    // its full path, which has no length limit.
    const HANDLE handle = openForReading(isDevicePath(full) ? wide : longPath(full), FILE_FLAG_SEQUENTIAL_SCAN);
    return handle == INVALID_HANDLE_VALUE ? nullptr : streamOf(handle);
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

// How the output is being written: into a temporary file beside it, or
// directly into the device or pipe itself.
enum class Way { none, temporary, direct };

struct OutputFile::State {
    Way way = Way::none;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring target;
    std::wstring temp;
    bool replacing = false;
    FileId old;
    DWORD oldAttributes = 0;
    // Written in place: emptied at the first write, so that an output that
    // is refused or fails before it has any bytes leaves the file as it was.
    bool truncatePending = false;
    Cause cause;
    FileId written;
};

OutputFile::OutputFile() : state_(new State) {}

OutputFile::~OutputFile() { discard(); }

FileId OutputFile::written() const { return state_->written; }

const Cause& OutputFile::cause() const { return state_->cause; }

bool OutputFile::write(const std::uint8_t* bytes, std::size_t size) {
    if (state_->truncatePending && !SetEndOfFile(state_->handle)) {
        state_->cause = lastSystemError();
        return false;
    }
    state_->truncatePending = false;
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(state_->handle, bytes, chunk, &done, nullptr) || done == 0) {
            state_->cause = lastSystemError();
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

namespace {

OpenResult openDirect(OutputFile::State& out, const std::wstring& name) {
    out.handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out.handle == INVALID_HANDLE_VALUE) return OpenResult::cannotCreate;
    out.way = Way::direct;
    return OpenResult::opened;
}

// Created new, with a name of its own, in the output's folder: no other run
// can take the same file, and the move stays on one volume.
bool openTemporary(OutputFile::State& out) {
    const std::wstring folder = folderOf(out.target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        out.temp = folder + uniqueTemporaryName();
        out.handle = CreateFileW(out.temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out.handle != INVALID_HANDLE_VALUE) {
            out.way = Way::temporary;
            cleanup::arm(out.handle);
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// No new file may be made beside the old one, but the old one itself may be
// written: it is written in place, from its first byte.
OpenResult openInPlace(OutputFile::State& out) {
    out.handle = CreateFileW(out.target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             out.oldAttributes & kKeptAttributes, nullptr);
    if (out.handle == INVALID_HANDLE_VALUE) return OpenResult::cannotCreate;
    out.way = Way::direct;
    out.truncatePending = true;
    return OpenResult::opened;
}

OpenResult openOnDisk(OutputFile::State& out, const std::wstring& path, const OutputRequest& request) {
    out.target = path;
    const ScopedHandle existing(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!existing.valid()) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return OpenResult::cannotCreate;
        return openTemporary(out) ? OpenResult::opened : OpenResult::cannotCreate;
    }
    const FileId id = idOf(existing.get());
    if (id == streamFileId(request.source)) return OpenResult::sameAsSource;
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) return openDirect(out, path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(existing.get(), &info)) return OpenResult::cannotCreate;
    // A file there that may not be written is kept, as opening it for writing would fail.
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return OpenResult::cannotCreate;
    }
    if (request.written && request.written->contains(id)) {
        out.cause.reason = "written earlier in this run";
        return OpenResult::cannotCreate;
    }
    out.replacing = true;
    out.old = id;
    out.oldAttributes = info.dwFileAttributes;
    out.target = finalPathOf(existing.get(), path);
    if (openTemporary(out)) return OpenResult::opened;
    return GetLastError() == ERROR_ACCESS_DENIED ? openInPlace(out) : OpenResult::cannotCreate;
}

}  // namespace

namespace {

OpenResult openTarget(OutputFile::State& out, const std::string& name, const OutputRequest& request);

}  // namespace

OpenResult OutputFile::open(const std::string& name, const OutputRequest& request) {
    State& out = *state_;
    const OpenResult result = openTarget(out, name, request);
    if (result == OpenResult::cannotCreate && !out.cause.reason && !out.cause.error) out.cause = lastSystemError();
    return result;
}

namespace {

OpenResult openTarget(OutputFile::State& out, const std::string& name, const OutputRequest& request) {
    std::wstring wide, full;
    if (!toWide(name, wide) || !fullPathOf(wide, full)) return OpenResult::cannotCreate;
    // A device (NUL, CON, COM1) is written as opening its name would; a
    // "\\.\" path that turns out to be a disk file is handled as one.
    if (isDevicePath(full) && openDirect(out, wide) == OpenResult::opened) {
        if (GetFileType(out.handle) != FILE_TYPE_DISK) return OpenResult::opened;
        CloseHandle(out.handle);
        out.handle = INVALID_HANDLE_VALUE;
        out.way = Way::none;
    }
    const std::wstring path = longPath(full);
    if (!fitsItsVolume(path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return OpenResult::cannotCreate;
    }
    return openOnDisk(out, path, request);
}

}  // namespace

bool OutputFile::commit() {
    State& out = *state_;
    FileId& written = out.written;
    if (out.way == Way::none) return false;
    const bool disk = GetFileType(out.handle) == FILE_TYPE_DISK;
    const Way way = out.way;
    out.way = Way::none;
    if (way == Way::temporary) cleanup::closing(out.temp);
    const bool closed = CloseHandle(out.handle) != 0;
    out.handle = INVALID_HANDLE_VALUE;
    if (!closed) out.cause = lastSystemError();
    if (way == Way::direct) {
        if (closed && disk) written = idOfPath(out.target);
        return closed;
    }
    // The successor keeps the old file's attributes: a hidden output stays hidden.
    const DWORD attributes = (out.oldAttributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    const bool complete = closed && (!out.replacing || SetFileAttributesW(out.temp.c_str(), attributes));
    // The move keeps the file's index and time.
    const FileId id = complete ? idOfPath(out.temp) : FileId{};
    const bool published = complete && moveIntoPlace(out.temp, out.target);
    if (published) written = id;
    if (!published) {
        out.cause = lastSystemError();
        DeleteFileW(out.temp.c_str());
    }
    cleanup::disarm();
    return published;
}

void OutputFile::discard() {
    State& out = *state_;
    const bool temporary = out.way == Way::temporary;
    if (temporary) cleanup::closing(out.temp);
    if (out.handle != INVALID_HANDLE_VALUE) CloseHandle(out.handle);
    if (temporary) DeleteFileW(out.temp.c_str());
    if (temporary) cleanup::disarm();
    out.handle = INVALID_HANDLE_VALUE;
    out.way = Way::none;
}

}  // namespace bmp565
