// Any bytes as a file name: the filter and the name derivation must stay in
// bounds and keep their rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bitmap/bitmap.h"
#include "driver/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string cname = name.substr(0, name.find('\0'));
    const std::int32_t eligible = bmp565::isBmpFileName2(cname.c_str());
    if (eligible != 0 && eligible != 1) std::abort();

    const std::string derived = bmp565::deriveOutputName(cname);
    // Only the file name after the last slash gives up its last four bytes.
    const std::size_t slash = cname.rfind('/');
    const std::size_t fileName = cname.size() - (slash == std::string::npos ? 0 : slash + 1);
    const std::size_t kept = fileName < 4 ? cname.size() : cname.size() - 4;
    if (derived.size() != kept + 6 || derived.compare(0, kept, cname, 0, kept) != 0 ||
        derived.compare(kept, 6, "_s.bmp") != 0)
        std::abort();
    // A converted file is never taken for a source again, but for the one
    // made from ".bmp", whose name "_s.bmp" is too short to be marked.
    if (eligible == 1 && cname.size() >= 5 && bmp565::isBmpFileName2(derived.c_str()) != 0) std::abort();
    return 0;
}
