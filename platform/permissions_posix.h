// The kernel's rules on links and renames in shared folders, which the tool
// keeps itself because it follows links and replaces files itself. Pure, so
// that each rule can be checked under every setting without changing the
// machine's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace bmp565 {

// fs.protected_symlinks: a link in a sticky, world-writable folder such as
// /tmp is followed only by its owner, or where the folder's owner owns it too.
inline bool linkMayBeFollowed(uid_t linkOwner, mode_t folderMode, uid_t folderOwner, uid_t me,
                              bool protectedLinks) {
    if (!protectedLinks || linkOwner == me) return true;
    const bool shared = (folderMode & S_ISVTX) && (folderMode & S_IWOTH);
    return !shared || folderOwner == linkOwner;
}

// In a sticky folder only the file's owner, the folder's owner or root may
// rename over a file (or remove it).
inline bool fileMayBeRenamedOver(uid_t fileOwner, mode_t folderMode, uid_t folderOwner, uid_t me) {
    return !(folderMode & S_ISVTX) || me == 0 || fileOwner == me || folderOwner == me;
}

}  // namespace bmp565
