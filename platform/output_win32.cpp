#include <cstddef>
#include <string>
#include <vector>

#include <windows.h>
#include <winioctl.h>

#include "platform/names_win32.h"
#include "platform/output_parts.h"
#include "platform/reparse_data.h"
#include "platform/signals_win32.h"
#include "platform/stream_name.h"

// Paths are used in their "\\?\" form, so that no folder is too deep and no
// part of a name is parsed again. A temporary file is made in the folder of
// the file it replaces, kept open with DELETE access from its creation on,
// and published or removed through that one handle: a folder that lets a
// file be created but not opened again for DELETE cannot strand it.
// It is marked for deletion from its creation until just before the rename
// that publishes it, so that the system removes it however the process ends
// (TerminateProcess, taskkill /F, the console closed).
namespace bmp565 {

Cause lastSystemError() { return Cause{static_cast<int>(GetLastError()), nullptr, nullptr}; }

// For a line on standard error, in one code page with the name it follows:
// the console's where standard error is one, else the ANSI code page, as a
// file or pipe gets the names. Without the line end and the full stop.
std::string systemErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD length = FormatMessageW(flags, nullptr, static_cast<DWORD>(error), 0,
                                        reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring wide = length ? std::wstring(text, length) : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.')) wide.pop_back();
    std::string said;
    DWORD mode = 0;
    toConsoleText(wide, said, GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0);
    return said;
}

namespace {

// The attributes that a replaced file hands on to its successor; a new file
// is never read-only, and "offline" would be a lie about new data.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The length of the names that nextTemporaryName gives, "bmp565-xxxxxx.tmp".
constexpr std::size_t kTemporaryNameLength = 17;

}  // namespace

struct Target {
    TargetKind kind = TargetKind::absent;
    // The "\\?\" path of the place, or a device's name as given.
    std::wstring path;
    // For a stream, the path of its file, which is judged in its place.
    std::wstring file;
    DWORD attributes = 0;  // the old file's
    HANDLE handle = INVALID_HANDLE_VALUE;
    // The handle is a temporary file's, which is removed through it.
    bool temporary = false;

    ~Target() { removeTemporary(*this); }
};

void TargetDeleter::operator()(Target* target) const { delete target; }

namespace {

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

// A name the file system cannot hold, or a folder too deep for the temporary
// file beside it, is refused before anything is made for it.
bool fitsItsVolume(const std::wstring& path) {
    const std::wstring folder = folderOf(path);
    const bool fits = path.size() <= kLongestPath && folder.size() + kTemporaryNameLength <= kLongestPath &&
                      path.size() - folder.size() <= longestNameIn(folder);
    if (!fits) SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return fits;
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
    return longPath(path);
}

// Two paths that the file system takes for one, whatever their case.
bool sameText(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The name without the dots and spaces at its end, which only a "\\?\"
// name keeps.
std::wstring withoutTrailingDots(const std::wstring& path) {
    const std::size_t end = path.find_last_not_of(L". ");
    return path.substr(0, end == std::wstring::npos ? 0 : end + 1);
}

// Where the name leads once its links are followed. The name as written is
// kept where the system's final path is that very name: Wine gives the final
// path of "\\?\...\c.bmp." without its dot, which would name another file.
std::wstring followedPath(HANDLE handle, const std::wstring& path) {
    const std::wstring final = finalPathOf(handle, path);
    return sameText(withoutTrailingDots(path), final) ? path : final;
}

HANDLE openExisting(const std::wstring& path, DWORD access) {
    return CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The id of a closed file: closing a written file may still set its time.
FileId idOfPath(const std::wstring& path) {
    const ScopedHandle handle(openExisting(path, FILE_READ_ATTRIBUTES));
    return handle.valid() ? fileIdOf(handle.get()) : FileId{};
}

// A device (NUL, CON, a pipe) is written as opening its name would; a
// "\\.\" path that turns out to be a disk file is worked out as one.
bool openDevice(const std::wstring& name, Target& target) {
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        CloseHandle(handle);
        return false;
    }
    target.handle = handle;
    target.kind = TargetKind::notDiskFile;
    target.path = name;
    return true;
}

// Where the name leads. "\\?\" turns off all parsing of a path, so such a
// name is used exactly as written. A derived name is a disk file in its
// source's folder: only its folder is made full, and its own name is never
// taken for a device (nul.holiday_s.bmp is a file, not NUL). Only a name
// given as such may be a device.
bool placeOf(const std::wstring& name, bool derived, Target& target) {
    if (isVerbatim(name) || derived) return entryPath(name, target.path);
    std::wstring full;
    if (!fullPathOf(name, full)) return false;
    if (isDevicePath(full) && openDevice(name, target)) return true;
    target.path = longPath(full);
    return true;
}

// Whether the file opens with `access`, asked without backup semantics,
// which would let a process holding the backup and restore privileges
// past the access list.
bool opensFor(const std::wstring& path, DWORD access) {
    const ScopedHandle file(CreateFileW(path.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() || GetLastError() != ERROR_ACCESS_DENIED;
}

// What the system says to opening the file for writing. CreateFileW checks
// the access asked for against the file's access list, so asking for
// FILE_WRITE_DATA (with sharing for everything) answers whether "wb+" could
// write it; a sharing violation is another program's doing and is met by
// the retries of the publishing.
Cause writeRefusal(const Target& target) {
    if (target.attributes & FILE_ATTRIBUTE_READONLY) return Cause{ERROR_ACCESS_DENIED, nullptr, nullptr};
    return opensFor(target.path, FILE_WRITE_DATA) ? Cause{} : Cause{ERROR_ACCESS_DENIED, nullptr, nullptr};
}

// Renaming a file over another one deletes the other: it needs DELETE on
// that file, or FILE_DELETE_CHILD on its folder, which opening the file for
// DELETE checks. Where neither is granted, the file can only be written in place.
bool renameRefused(const Target& target) { return !opensFor(target.path, DELETE); }

// Whether the name's own entry, opened without being followed, is a symbolic
// link or a junction; other reparse points (deduplicated, cloud or
// compressed files) are the files themselves.
bool entryIsLink(const std::wstring& path) {
    const ScopedHandle entry(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return entry.valid() && GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (tag.ReparseTag == kSymbolicLinkTag || tag.ReparseTag == kMountPointTag);
}

// Whether the file open at `handle` is another entry than the name's own:
// its final path is not the name in its folder's final path, which a drive
// letter of SUBST or a folder reached through a link changes alike. Wine
// shows a Unix link at the name as the file it leads to, even to
// FILE_FLAG_OPEN_REPARSE_POINT: only the final path tells. (A short 8.3
// name would count too; no derived name is one.)
bool leadsElsewhere(HANDLE handle, const std::wstring& path) {
    const std::wstring folder = folderOf(path);
    const ScopedHandle opened(openExisting(folder, FILE_READ_ATTRIBUTES));
    std::wstring entry = opened.valid() ? finalPathOf(opened.get(), folder) : folder;
    if (entry.empty() || entry.back() != L'\\') entry += L'\\';
    entry += path.substr(folder.size());
    const std::wstring final = finalPathOf(handle, path);
    return !sameText(final, entry) && !sameText(final, withoutTrailingDots(entry));
}

// The name reaches its file through a link, as a link the system shows, or
// as one that only leads elsewhere.
bool reachedThroughLink(HANDLE handle, const std::wstring& path) {
    return entryIsLink(path) || leadsElsewhere(handle, path);
}

void classifyDiskFile(Target& target, HANDLE handle, const BY_HANDLE_FILE_INFORMATION& file, TargetInfo& info) {
    target.attributes = file.dwFileAttributes;
    if (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info.kind = target.kind = TargetKind::directory;
        return;
    }
    info.kind = target.kind = TargetKind::diskFile;
    info.throughLink = reachedThroughLink(handle, target.path);
    target.path = followedPath(handle, target.path);
    info.refusal = writeRefusal(target);
    info.renameRefused = renameRefused(target);
}

// A stream changes its file, which is judged in its place: its id tells a
// stream of a source, its size and first bytes one of a file to keep.
void classifyStream(Target& target, TargetInfo& info) {
    info.kind = target.kind = TargetKind::stream;
    target.file = target.path.substr(0, streamColon(target.path));
    const ScopedHandle file(openExisting(target.file, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION data;
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &data)) return;
    info.id = fileIdOf(file.get());
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        info.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    }
}

// What looking for the place of a new file found: the place, a file that
// another program made at the name meanwhile, or a failure.
enum class Look { found, again, failed };

// The file goes when its last handle closes, or stays after all.
bool markForDeletion(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove)};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The most that FSCTL_GET_REPARSE_POINT gives (MAXIMUM_REPARSE_DATA_BUFFER_SIZE).
constexpr std::size_t kReparseDataMost = 16 * 1024;
// The system follows at most 63 reparse points in one name.
constexpr int kMostLinks = 63;

// The symbolic link that the reparse point open at `link` holds. A junction,
// or data that does not decode, is left to the system to follow.
bool symbolicLinkOf(HANDLE link, ReparseLink& decoded) {
    std::vector<std::uint8_t> data(kReparseDataMost);
    DWORD got = 0;
    return DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                           &got, nullptr) &&
           decodeReparseLink(data.data(), got, decoded) && decoded.tag == kSymbolicLinkTag;
}

// The root of a full path: "C:" of "C:\x\", "\\host\share" of "\\host\share\x\".
std::wstring rootOf(const std::wstring& full) {
    if (full.size() >= 2 && full[1] == L':') return full.substr(0, 2);
    const std::size_t share = full.find(L'\\', 2);
    return full.substr(0, share == std::wstring::npos ? full.size() : full.find(L'\\', share + 1));
}

// Where a link at `link` leads, as a "\\?\" path: an absolute target is
// "\??\C:\x", a relative one is taken from the link's folder ("\x" from
// its root), its ".." resolved by GetFullPathNameW, which would leave them
// in a "\\?\" path.
bool linkTargetOf(const std::wstring& link, const std::wstring& text, bool relative, std::wstring& target) {
    if (!relative) {
        target = startsWith(text, L"\\??\\") ? L"\\\\?\\" + text.substr(4) : text;
        return true;
    }
    const std::wstring folder = folderOf(link);
    const bool unc = startsWith(folder, L"\\\\?\\UNC\\");
    const std::wstring plain = unc ? L"\\\\" + folder.substr(8) : isVerbatim(folder) ? folder.substr(4) : folder;
    const bool rooted = !text.empty() && text[0] == L'\\';
    std::wstring full;
    if (!fullPathOf((rooted ? rootOf(plain) : plain) + text, full)) return false;
    target = longPath(full);
    return true;
}

// How reading the links at a missing name ended.
enum class LinkWalk { read, unread, appeared, failed };

// Follows the symbolic links at `path` through their reparse data, to the
// missing name where the new file goes. Where the system shows no link at
// the name (Wine shows a dangling Unix link to neither call, and refuses
// FSCTL_GET_REPARSE_POINT on a live one), or one whose data it alone can
// follow (a junction), nothing is read: the probe lets the system follow it.
LinkWalk readLinks(std::wstring& path) {
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        const ScopedHandle link(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!link.valid()) {
            const DWORD error = GetLastError();
            // At the name itself, a refusal is the probe's to meet.
            if (hop == 0) return LinkWalk::unread;
            return error == ERROR_FILE_NOT_FOUND ? LinkWalk::read : LinkWalk::failed;
        }
        BY_HANDLE_FILE_INFORMATION file;
        if (!GetFileInformationByHandle(link.get(), &file)) return LinkWalk::unread;
        if ((file.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return LinkWalk::appeared;
        ReparseLink decoded;
        if (!symbolicLinkOf(link.get(), decoded)) return LinkWalk::unread;
        const std::wstring text(decoded.target.begin(), decoded.target.end());
        if (!linkTargetOf(path, text, decoded.relative, path)) return LinkWalk::failed;
    }
    SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return LinkWalk::failed;
}

// A link that leads nowhere is not removed but followed, as "wb+" follows it:
// opened with OPEN_ALWAYS, it creates the file where it leads. The file is
// removed at once; it only tells where the output goes. It was missing a
// moment ago (Wine reports ERROR_ALREADY_EXISTS for a file it has just
// made through a link, so that cannot tell); a file found at the name, or
// one with content that another run published meanwhile, is no such file.
Look createThroughLink(Target& target, TargetInfo& info) {
    const ScopedHandle missing(openExisting(target.path, FILE_READ_ATTRIBUTES));
    const DWORD error = GetLastError();
    if (missing.valid() || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) return Look::again;
    const HANDLE handle = CreateFileW(target.path.c_str(), DELETE | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Look::failed;
    LARGE_INTEGER size{};
    const bool made = GetFileSizeEx(handle, &size) && size.QuadPart == 0;
    if (made) {
        target.path = followedPath(handle, target.path);
        info.throughLink = true;
        markForDeletion(handle, true);
    }
    CloseHandle(handle);
    return made ? Look::found : Look::again;
}

// Made and removed at once, the file tells where a new file of that name
// goes. CreateFileW follows a symbolic link at the name, and the file it
// creates there is the link's target (Win32's "Symbolic Link Effects on
// File Systems Functions"), while the link keeps its name. Wine shows no
// link that leads nowhere, but CREATE_NEW meets it as a file that exists.
Look probeNewFile(Target& target, TargetInfo& info) {
    const HANDLE handle = CreateFileW(target.path.c_str(), DELETE, kShareAll, nullptr, CREATE_NEW,
                                      FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Any other refusal is the temporary file's to tell.
        return GetLastError() == ERROR_FILE_EXISTS ? createThroughLink(target, info) : Look::found;
    }
    target.path = followedPath(handle, target.path);
    CloseHandle(handle);
    return Look::found;
}

// Where a new file of that name is made: read from the links at the name
// where the system shows them, else found by the probe.
Look whereNewFileGoes(Target& target, TargetInfo& info) {
    std::wstring path = target.path;
    switch (readLinks(path)) {
    case LinkWalk::read:
        target.path = path;
        info.throughLink = true;
        return Look::found;
    case LinkWalk::appeared: return Look::again;
    case LinkWalk::failed: return Look::failed;
    case LinkWalk::unread: break;
    }
    return probeNewFile(target, info);
}

Look classifyOnce(Target& target, TargetInfo& info) {
    info.throughLink = false;  // what an earlier look learned may have changed
    const ScopedHandle existing(openExisting(target.path, FILE_READ_ATTRIBUTES));
    if (!existing.valid()) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return Look::failed;
        const Look place = whereNewFileGoes(target, info);
        return place == Look::found && !fitsItsVolume(target.path) ? Look::failed : place;
    }
    BY_HANDLE_FILE_INFORMATION file;
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) {
        info.kind = target.kind = TargetKind::notDiskFile;
        info.id = fileIdOf(existing.get());
        return Look::found;
    }
    if (!GetFileInformationByHandle(existing.get(), &file)) return Look::failed;
    info.id = fileIdOf(existing.get());
    info.size = static_cast<std::uint64_t>(file.nFileSizeHigh) << 32 | file.nFileSizeLow;
    classifyDiskFile(target, existing.get(), file, info);
    return target.kind == TargetKind::directory || fitsItsVolume(target.path) ? Look::found : Look::failed;
}

// Another run may make its file at a missing name between two looks at it
// (its probe, or its published output): the name is looked at again, so that
// two runs never fail because of each other.
constexpr int kLooks = 100;

bool classifyTarget(Target& target, TargetInfo& info) {
    if (target.kind == TargetKind::notDiskFile) {
        info.kind = TargetKind::notDiskFile;
        return true;
    }
    if (!fitsItsVolume(target.path)) return false;
    const std::size_t colon = streamColon(target.path);
    // "x.bmp::$DATA" is x.bmp itself, and is worked out as that name.
    if (namesOwnData(target.path, colon)) {
        target.path.erase(colon);
    } else if (colon != std::wstring::npos) {
        classifyStream(target, info);
        return true;
    }
    for (int look = 0; look < kLooks; ++look) {
        const Look result = classifyOnce(target, info);
        if (result != Look::again) return result == Look::found;
        Sleep(1);
    }
    SetLastError(ERROR_FILE_EXISTS);
    return false;
}

}  // namespace

TargetPtr findTarget(const std::string& name, bool derived, TargetInfo& info, Cause& cause) {
    signals::install();
    TargetPtr target(new Target);
    std::wstring wide;
    if (!toWide(name, wide) || !placeOf(wide, derived, *target) || !classifyTarget(*target, info)) {
        cause = lastSystemError();
        return nullptr;
    }
    return target;
}

std::size_t readTargetHead(Target& target, std::uint8_t* bytes, std::size_t size) {
    const ScopedHandle file(openExisting(target.kind == TargetKind::stream ? target.file : target.path, GENERIC_READ));
    DWORD got = 0;
    if (!file.valid() || !ReadFile(file.get(), bytes, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
}

namespace {

// Created new, with a name of its own, in the output's folder: no other run
// can take the same file, and the rename stays on one volume. It is guarded
// from the moment it exists.
bool createUnderUniqueName(Target& target, DWORD attributes) {
    const std::wstring folder = folderOf(target.path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = nextTemporaryName();
        const std::wstring path = folder + std::wstring(name.begin(), name.end());
        const signals::Hold hold;
        target.handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, attributes, nullptr);
        if (target.handle != INVALID_HANDLE_VALUE) {
            target.temporary = true;
            signals::guardTemporary(target.handle);
            return markForDeletion(target.handle, true);
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// An encrypted file is replaced by an encrypted one (CreateFileW encrypts a
// new file made with FILE_ATTRIBUTE_ENCRYPTED), a compressed one by a
// compressed one (FSCTL_SET_COMPRESSION). Where the temporary file does
// not take the attribute, the old file is written in place, as "wb+" would.
bool keepsStorage(const Target& target) {
    if (target.attributes & FILE_ATTRIBUTE_COMPRESSED) {
        USHORT format = COMPRESSION_FORMAT_DEFAULT;
        DWORD returned = 0;
        if (!DeviceIoControl(target.handle, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned,
                             nullptr)) {
            return false;
        }
    }
    BY_HANDLE_FILE_INFORMATION file;
    const DWORD wanted = target.attributes & (FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_COMPRESSED);
    return wanted == 0 || (GetFileInformationByHandle(target.handle, &file) && (file.dwFileAttributes & wanted) == wanted);
}

}  // namespace

TemporaryResult createTemporary(Target& target, bool replacing, Cause& cause) {
    const bool encrypted = replacing && (target.attributes & FILE_ATTRIBUTE_ENCRYPTED);
    if (!createUnderUniqueName(target, encrypted ? FILE_ATTRIBUTE_ENCRYPTED : FILE_ATTRIBUTE_NORMAL)) {
        cause = lastSystemError();
        return cause.error == ERROR_ACCESS_DENIED ? TemporaryResult::refusedHere : TemporaryResult::failed;
    }
    if (!replacing || keepsStorage(target)) return TemporaryResult::created;
    cause = lastSystemError();
    removeTemporary(target);
    return TemporaryResult::refusedHere;
}

// Opening a pipe never waits on Windows: with no instance free, CreateFileW
// fails at once (ERROR_PIPE_BUSY), so `neverWait` asks nothing more.
bool openTargetItself(Target& target, bool /*neverWait*/, Cause& cause) {
    if (target.handle != INVALID_HANDLE_VALUE) return true;  // the device, opened when it was found
    // A device must exist; a file or stream gone meanwhile is made anew, never emptied here.
    const DWORD disposition = target.kind == TargetKind::notDiskFile ? OPEN_EXISTING : OPEN_ALWAYS;
    target.handle = CreateFileW(target.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target.handle != INVALID_HANDLE_VALUE) return true;
    cause = lastSystemError();
    return false;
}

// Nothing has been written yet, so the end of the file is set at its start.
bool emptyTargetFile(Target& target, Cause& cause) {
    if (GetFileType(target.handle) != FILE_TYPE_DISK || SetEndOfFile(target.handle)) return true;
    cause = lastSystemError();
    return false;
}

bool writeTarget(Target& target, const std::uint8_t* bytes, std::size_t size, Cause& cause) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(target.handle, bytes, chunk, &done, nullptr) || done == 0) {
            cause = done == 0 && GetLastError() == ERROR_SUCCESS ? Cause{ERROR_HANDLE_DISK_FULL, nullptr, nullptr}
                                                                 : lastSystemError();
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

bool seekTarget(Target& target, std::uint64_t offset, Cause& cause) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (offset <= 0x7FFFFFFFFFFFFFFFull && SetFilePointerEx(target.handle, at, nullptr, FILE_BEGIN)) return true;
    cause = lastSystemError();
    return false;
}

bool readTarget(Target& target, std::uint8_t* bytes, std::size_t size, Cause& cause) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!ReadFile(target.handle, bytes, chunk, &done, nullptr) || done == 0) {
            cause = done == 0 && GetLastError() == ERROR_SUCCESS ? Cause{ERROR_HANDLE_EOF, nullptr, nullptr}
                                                                 : lastSystemError();
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

// The successor keeps the old file's attributes: a hidden output stays
// hidden. Its access list is the one the folder gives a new file.
bool carryOverAttributes(Target& target, Cause& cause) {
    FILE_BASIC_INFO basic{};  // times of zero are left as they are
    basic.FileAttributes = (target.attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
    if (SetFileInformationByHandle(target.handle, FileBasicInfo, &basic, sizeof basic)) return true;
    cause = lastSystemError();
    return false;
}

namespace {

// SetFileInformationByHandle with FileRenameInfo renames the open file: it
// needs the DELETE access that the handle has had since its creation.
bool renameOpenFile(HANDLE handle, const std::wstring& to) {
    const std::size_t bytes = to.size() * sizeof(wchar_t);
    std::vector<std::uint64_t> buffer((offsetof(FILE_RENAME_INFO, FileName) + bytes + sizeof(wchar_t)) / 8 + 1);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(bytes);
    CopyMemory(rename->FileName, to.c_str(), bytes + sizeof(wchar_t));
    return SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size() * 8)) != 0;
}

// A virus scanner, an indexer or another run may hold the old file open for
// a moment: the rename is tried again for about two and a half seconds.
bool renameIntoPlace(Target& target) {
    for (DWORD pause = 10;; pause *= 2) {
        {
            const signals::Hold hold;
            if (!markForDeletion(target.handle, false)) return false;
            if (renameOpenFile(target.handle, target.path)) {
                signals::releaseTemporary();
                target.temporary = false;
                return true;
            }
        }
        const DWORD error = GetLastError();
        // Marked again at once: until it is published, the file is only a temporary one.
        if (!markForDeletion(target.handle, true)) return false;
        SetLastError(error);
        const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                          error == ERROR_LOCK_VIOLATION;
        if (!busy || pause > 1280) return false;
        Sleep(pause);
    }
}

}  // namespace

// Published through its handle, then closed: a close cannot be reported once
// the earlier file is replaced, and every write was checked as it was made.
bool publishTemporary(Target& target, bool /*replacing*/, FileId& written, Cause& cause) {
    if (!renameIntoPlace(target)) {
        cause = lastSystemError();
        removeTemporary(target);
        return false;
    }
    CloseHandle(target.handle);
    target.handle = INVALID_HANDLE_VALUE;
    written = idOfPath(target.path);
    return true;
}

bool closeTargetItself(Target& target, FileId& written, Cause& cause) {
    const bool disk = GetFileType(target.handle) == FILE_TYPE_DISK && target.kind != TargetKind::stream;
    const bool closed = CloseHandle(target.handle) != 0;
    target.handle = INVALID_HANDLE_VALUE;
    if (!closed) {
        cause = lastSystemError();
        return false;
    }
    if (disk) written = idOfPath(target.path);
    return true;
}

// Marked for deletion through its own handle, the temporary file goes when
// the handle is closed: no second open, which a folder may refuse.
void removeTemporary(Target& target) {
    if (target.handle == INVALID_HANDLE_VALUE) return;
    if (target.temporary) {
        const signals::Hold hold;
        markForDeletion(target.handle, true);
        signals::releaseTemporary();
    }
    CloseHandle(target.handle);
    target.handle = INVALID_HANDLE_VALUE;
    target.temporary = false;
}

}  // namespace bmp565
