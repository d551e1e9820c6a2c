#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "platform/files.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace bmp565 {
namespace {

namespace fs = std::filesystem;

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
#endif

}  // namespace
}  // namespace bmp565
