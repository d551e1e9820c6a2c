#include <gtest/gtest.h>

#include <map>

#include "fixtures.h"
#include "platform/dirlist.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace bmp565 {
namespace {

namespace fs = std::filesystem;

class CurrentDir {
public:
    explicit CurrentDir(const fs::path& to) : before_(fs::current_path()) { fs::current_path(to); }
    ~CurrentDir() { fs::current_path(before_); }

private:
    fs::path before_;
};

std::map<std::string, std::uint32_t> listAll() {
    std::map<std::string, std::uint32_t> seen;
    DirEntry entry;
    DirListingPtr listing = openListing(entry);
    if (!listing) return seen;
    do {
        seen[entry.name] = entry.attributes;
    } while (nextEntry(*listing, entry));
    return seen;
}

TEST(DirListing, YieldsEveryEntryIncludingTheFirst) {
    test::TempDir dir;
    for (const char* name : {"a.bmp", "b.txt", "c"}) test::writeFile(dir / name, {1});
    const CurrentDir cd(dir.path());
    const auto seen = listAll();
    for (const char* name : {"a.bmp", "b.txt", "c"}) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_EQ(seen.at(name) & (attr::directory | attr::hidden | attr::system), 0u) << name;
    }
}

#ifndef _WIN32
// A socket node, as a server leaves one behind: bound, then closed.
void makeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(fd);
    ASSERT_EQ(bound, 0);
}

TEST(DirListing, PosixEntriesGetTheBitsWindowsWouldShow) {
    test::TempDir dir;
    fs::create_directory(dir / "pics.bmp");
    test::writeFile(dir / "plain.bmp", {1});
    test::writeFile(dir / ".dot.bmp", {1});
    test::writeFile(dir / "locked.bmp", {1});
    fs::permissions(dir / "locked.bmp", fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink("plain.bmp", dir / "link.bmp");
    ASSERT_EQ(mkfifo((dir / "pipe.bmp").c_str(), 0644), 0);
    makeSocket(dir / "socket.bmp");
    const CurrentDir cd(dir.path());
    const auto seen = listAll();
    EXPECT_EQ(seen.at("pics.bmp"), attr::directory);
    EXPECT_EQ(seen.at("plain.bmp"), attr::normal);
    EXPECT_EQ(seen.at(".dot.bmp"), attr::hidden);
    EXPECT_EQ(seen.at("locked.bmp"), attr::readOnly);
    EXPECT_EQ(seen.at("link.bmp"), attr::reparsePoint);
    EXPECT_EQ(seen.at("pipe.bmp"), attr::system);
    EXPECT_EQ(seen.at("socket.bmp"), attr::system);
    EXPECT_EQ(seen.at("."), attr::directory | attr::hidden);
}

// An entry removed after the listing read it from the directory but before
// the look at its kind: the listing still yields the name, with a bit that
// makes the scan pass over it in silence, as if it had never been there.
TEST(DirListing, EntryGoneBeforeItsLookIsPassedOver) {
    test::TempDir dir;
    constexpr int kFiles = 64;
    const auto nameOf = [](int i) { return "gone" + std::to_string(i) + ".bmp"; };
    for (int i = 0; i < kFiles; ++i) test::writeFile(dir / nameOf(i), {1});
    const CurrentDir cd(dir.path());
    DirEntry entry;
    DirListingPtr listing = openListing(entry);
    ASSERT_TRUE(listing);
    for (int i = 0; i < kFiles; ++i) fs::remove(dir / nameOf(i));
    int yielded = 0;
    while (nextEntry(*listing, entry)) {
        if (entry.name.rfind("gone", 0) != 0) continue;
        ++yielded;
        EXPECT_NE(entry.attributes & attr::system, 0u) << entry.name;
    }
    // Directory streams read many entries at once: most of them come after
    // the removal, from what was read before it.
    EXPECT_GT(yielded, 0) << "no entry was read ahead of its removal";
}

constexpr uid_t kNobody = 65534;

// Root reads every directory, so as root the child becomes an ordinary user.
bool dropRoot() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody;
}

enum ListingInChild { refused, started, stillRoot, noSuchDirectory };

// Tries to start a listing of `dir` in a child process, as an ordinary user;
// the child's exit status says how it went.
int listAsOrdinaryUser(const fs::path& dir) {
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(noSuchDirectory);
        if (!dropRoot()) _exit(stillRoot);
        DirEntry entry;
        _exit(openListing(entry) ? started : refused);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(DirListing, UnreadableDirectoryCannotStart) {
    test::TempDir dir;
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms::all);
    fs::create_directory(dir / "closed");
    fs::permissions(dir / "closed", fs::perms::owner_exec);
    EXPECT_EQ(listAsOrdinaryUser(dir / "open"), started);
    EXPECT_EQ(listAsOrdinaryUser(dir / "closed"), refused);
    fs::permissions(dir / "closed", fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace bmp565
