#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/output.h"
#include "platform/output_parts.h"

#ifndef _WIN32
#include "platform/permissions_posix.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace bmp565 {
namespace {

namespace fs = std::filesystem;

// A large block holds what is written into it, from its first byte to its
// last, at every size: one byte, a few pages, and past a huge page, where on
// Linux it lies at a boundary of one, so that the system can give it huge
// pages.
TEST(LargeBlock, HoldsItsBytesAtEverySize) {
    LargeBlock block;
    for (const std::size_t size : {std::size_t{1}, std::size_t{10000}, (std::size_t{5} << 20) + 3}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(block.allocate(size));
        ASSERT_EQ(block.size(), size);
        for (std::size_t i = 0; i < size; ++i) block.data()[i] = static_cast<std::uint8_t>(i * 7);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i) wrong += block.data()[i] != static_cast<std::uint8_t>(i * 7);
        EXPECT_EQ(wrong, 0u);
#ifdef __linux__
        if (size >= (std::size_t{2} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % (2u << 20), 0u);
        }
#endif
    }
    block.release();
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
}

TEST(ListedSource, OpensAPlainFile) {
    test::TempDir dir;
    test::writeFile(dir / "a.bmp", {1, 2, 3});
    std::FILE* stream = openListedSource((dir / "a.bmp").string().c_str());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::fgetc(stream), 1);
    std::fclose(stream);
}

#ifndef _WIN32
// An entry may have changed between the listing and the open: whatever it is
// now, only a plain file is opened, and nothing is waited on or followed.
TEST(ListedSource, OpensNothingElse) {
    test::TempDir dir;
    test::writeFile(dir / "real.bmp", {1});
    fs::create_symlink("real.bmp", dir / "link.bmp");
    fs::create_directory(dir / "dir.bmp");
    ASSERT_EQ(mkfifo((dir / "fifo.bmp").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (dir / "sock.bmp").string();
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (const char* name : {"link.bmp", "dir.bmp", "fifo.bmp", "sock.bmp", "missing.bmp"}) {
        EXPECT_EQ(openListedSource((dir / name).string().c_str()), nullptr) << name;
    }
    close(sock);
}

// The first temporary name handed out is one that an entry already takes.
int temporaryNamesHandedOut = 0;
std::string plantedThenFresh() {
    return ++temporaryNamesHandedOut == 1 ? "bmp565-planted.tmp"
                                          : "bmp565-fresh" + std::to_string(temporaryNamesHandedOut) + ".tmp";
}

// An entry at a temporary name, a link to another file or a file of its own,
// is never followed, written or renamed over the output. Where the folder
// takes unnamed files the name is given by a link, elsewhere (a FUSE mount,
// a build without them) the file is created under it: the e2e faults suite
// runs this test again in a FUSE folder, through TMPDIR.
TEST(OutputFile, NeverTakesAnEntryAtATemporaryName) {
    const test::Bytes keep{'k', 'e', 'e', 'p'};
    for (const bool link : {true, false}) {
        test::TempDir dir;
        const fs::path planted = dir / "bmp565-planted.tmp";
        test::writeFile(dir / "victim.raw", keep);
        if (link) fs::create_symlink(dir / "victim.raw", planted);
        else test::writeFile(planted, keep);
        test::writeFile(dir / "out.bmp", {'o', 'l', 'd'});
        temporaryNamesHandedOut = 0;
        useTemporaryNames(plantedThenFresh);
        OutputFile out;
        const std::uint8_t bytes[] = {1, 2, 3, 4};
        ASSERT_EQ(out.open((dir / "out.bmp").string(), OutputRequest{}), OpenResult::opened) << link;
        ASSERT_TRUE(out.write(bytes, sizeof bytes));
        EXPECT_TRUE(out.commit()) << out.cause().text();
        useTemporaryNames(nullptr);
        EXPECT_EQ(test::readFile(dir / "out.bmp"), (test::Bytes{1, 2, 3, 4})) << link;
        EXPECT_EQ(test::readFile(dir / "victim.raw"), keep) << link;
        EXPECT_EQ(fs::is_symlink(planted), link);
        EXPECT_EQ(test::readFile(planted), keep) << link;
    }
}

// Each rule under both settings, and for root, without changing the machine's.
TEST(SharedFolderRules, LinksAreFollowedAsTheKernelWould) {
    const uid_t me = 1000, other = 2000, root = 0;
    const mode_t shared = S_IFDIR | 01777, sticky = S_IFDIR | 01755, open = S_IFDIR | 0777;
    const struct {
        uid_t link, folderOwner;
        mode_t folder;
        uid_t follower;
        bool whenProtected;
    } cases[] = {
        {me, root, shared, me, true},       // one's own link
        {other, root, shared, me, false},   // another's link in /tmp
        {other, root, shared, root, false}, // root is held to it too
        {other, other, shared, me, true},   // the folder's owner owns the link
        {other, root, sticky, me, true},    // not world-writable
        {other, root, open, me, true},      // not sticky
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linkMayBeFollowed(c.link, c.folder, c.folderOwner, c.follower, true), c.whenProtected)
            << c.link << " " << std::oct << c.folder;
        EXPECT_TRUE(linkMayBeFollowed(c.link, c.folder, c.folderOwner, c.follower, false));
    }
}

// plan() chooses how an output is written before anything of it is seen: a
// new file is published whole and shows nothing under its name before it is
// committed; a FIFO is written directly and is opened only by
// openPlanned(), where a FIFO with no reader is refused.
TEST(PlannedOutput, IsChosenBeforeAnythingIsOpened) {
    test::TempDir dir;
    OutputFile file;
    ASSERT_EQ(file.plan((dir / "new.h").string(), OutputRequest()), OpenResult::opened);
    EXPECT_TRUE(file.publishesWhole());
    EXPECT_FALSE(fs::exists(dir / "new.h"));
    ASSERT_TRUE(file.openPlanned());
    ASSERT_TRUE(file.write(reinterpret_cast<const std::uint8_t*>("abc"), 3));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(test::readFile(dir / "new.h"), test::Bytes({'a', 'b', 'c'}));

    ASSERT_EQ(mkfifo((dir / "out.fifo").c_str(), 0644), 0);
    OutputRequest neverWait;
    neverWait.neverWait = true;
    OutputFile fifo;
    ASSERT_EQ(fifo.plan((dir / "out.fifo").string(), neverWait), OpenResult::opened);
    EXPECT_FALSE(fifo.publishesWhole());
    EXPECT_FALSE(fifo.openPlanned());
    EXPECT_EQ(fifo.cause().text(), "a FIFO with no reader");
}

TEST(SharedFolderRules, OnlyOwnersAndRootRenameOverFilesInStickyFolders) {
    const uid_t me = 1000, other = 2000;
    EXPECT_FALSE(fileMayBeRenamedOver(other, S_IFDIR | 01777, other, me));
    EXPECT_FALSE(fileMayBeRenamedOver(other, S_IFDIR | 01770, 0, me));
    EXPECT_TRUE(fileMayBeRenamedOver(me, S_IFDIR | 01777, other, me));
    EXPECT_TRUE(fileMayBeRenamedOver(other, S_IFDIR | 01777, me, me));
    EXPECT_TRUE(fileMayBeRenamedOver(other, S_IFDIR | 01777, other, 0));
    EXPECT_TRUE(fileMayBeRenamedOver(other, S_IFDIR | 0777, other, me));
}
#endif

}  // namespace
}  // namespace bmp565
