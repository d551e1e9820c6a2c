// bmp565-export's own names for its outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export/program.h"
#include "fixtures.h"

namespace bmp565 {
namespace {

// An output that names nothing of the picture gives the export the source's
// name (a table "pictures"): standard output and devices. Devices are only
// looked at here, never written.
TEST(ExportNames, OutputsWhoseNamesSayNothing) {
    test::TempDir dir;
    test::writeFile(dir / "out.h", test::Bytes{1});
    std::filesystem::create_directory(dir / "sub");
    for (const char* name : {"-", "/dev/stdout", "/dev/stderr", "/dev/fd/1", "/proc/self/fd/1"}) {
        EXPECT_TRUE(nameSaysNothing(name)) << name;
    }
#ifdef _WIN32
    for (const char* name : {"NUL", "nul", "CON", "\\\\.\\NUL"}) EXPECT_TRUE(nameSaysNothing(name)) << name;
#else
    EXPECT_TRUE(nameSaysNothing("/dev/null"));
#endif
    for (const std::filesystem::path& path : {dir / "out.h", dir / "new.h", dir / "sub"}) {
        EXPECT_FALSE(nameSaysNothing(path.string())) << path;
    }
}

}  // namespace
}  // namespace bmp565
