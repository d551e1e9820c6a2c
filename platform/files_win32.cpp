#include "platform/files.h"

#include <io.h>
#include <windows.h>

namespace bmp565 {

namespace {

std::string directoryOf(const std::string& path) {
    const std::string::size_type cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

bool identify(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

// GetTempFileNameA makes the file itself, named "bmpXXXX.tmp", so no other
// run can take the same name.
TempFile createTempBeside(const std::string& finalName) {
    TempFile temp;
    const DWORD existing = GetFileAttributesA(finalName.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY)) return temp;
    char name[MAX_PATH];
    if (GetTempFileNameA(directoryOf(finalName).c_str(), "bmp", 0, name) == 0) return temp;
    temp.stream = std::fopen(name, "wb+");
    if (!temp.stream) {
        DeleteFileA(name);
        return temp;
    }
    temp.name = name;
    return temp;
}

bool commitTemp(TempFile& temp, const std::string& finalName) {
    const bool ok = std::fclose(temp.stream) == 0 &&
                    MoveFileExA(temp.name.c_str(), finalName.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) DeleteFileA(temp.name.c_str());
    return ok;
}

void discardTemp(TempFile& temp) {
    std::fclose(temp.stream);
    DeleteFileA(temp.name.c_str());
}

// The same file is the same volume and file index, whatever the path says.
bool isSameFile(std::FILE* stream, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION opened{}, named{};
    if (!identify(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), opened)) return false;
    const HANDLE other = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = identify(other, named);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    return known && opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           opened.nFileIndexHigh == named.nFileIndexHigh && opened.nFileIndexLow == named.nFileIndexLow;
}

}  // namespace bmp565
