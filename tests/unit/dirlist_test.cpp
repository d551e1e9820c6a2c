#include <gtest/gtest.h>

#include <map>

#include "fixtures.h"
#include "platform/dirlist.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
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
TEST(DirListing, PosixEntriesGetTheBitsWindowsWouldShow) {
    test::TempDir dir;
    fs::create_directory(dir / "pics.bmp");
    test::writeFile(dir / "plain.bmp", {1});
    test::writeFile(dir / ".dot.bmp", {1});
    test::writeFile(dir / "locked.bmp", {1});
    fs::permissions(dir / "locked.bmp", fs::perms::owner_read | fs::perms::group_read);
    fs::create_symlink("plain.bmp", dir / "link.bmp");
    ASSERT_EQ(mkfifo((dir / "pipe.bmp").c_str(), 0644), 0);
    const CurrentDir cd(dir.path());
    const auto seen = listAll();
    EXPECT_EQ(seen.at("pics.bmp"), attr::directory);
    EXPECT_EQ(seen.at("plain.bmp"), attr::normal);
    EXPECT_EQ(seen.at(".dot.bmp"), attr::hidden);
    EXPECT_EQ(seen.at("locked.bmp"), attr::readOnly);
    EXPECT_EQ(seen.at("link.bmp"), attr::reparsePoint);
    EXPECT_EQ(seen.at("pipe.bmp"), attr::system);
    EXPECT_EQ(seen.at("."), attr::directory | attr::hidden);
}

TEST(DirListing, UnreadableDirectoryCannotStart) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
    test::TempDir dir;
    fs::create_directory(dir / "closed");
    fs::permissions(dir / "closed", fs::perms::owner_exec);
    const CurrentDir cd(dir / "closed");
    DirEntry entry;
    EXPECT_EQ(openListing(entry), nullptr);
    fs::permissions(dir / "closed", fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace bmp565
