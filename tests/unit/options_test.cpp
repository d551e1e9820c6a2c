#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/options.h"

namespace bmp565 {
namespace {

enum { kColour, kColumns, kQuiet, kHelp };

const std::vector<CommandOption> kOptions = {{"colour", 0, kColour, true, false},
                                        {"columns", 0, kColumns, true, false},
                                        {"quiet", 'q', kQuiet, false, false},
                                        {"help", 'h', kHelp, false, true}};

struct Parsed {
    std::string taken;  // "id=value;" for each option taken, in order
    std::string operands;
    std::string error;
    int request;
};

// A taker that refuses the value "bad", as a program refuses a value it does not know.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "program");
    Parsed out{};
    const ParsedCommandLine parsed = parseCommandLine(
        static_cast<int>(args.size()), args.data(), kOptions, [&](int id, const std::string& value) {
            out.taken += std::to_string(id) + "=" + value + ";";
            return value == "bad" ? std::string("refused bad") : std::string();
        });
    for (const int i : parsed.operands) out.operands += std::string(args[static_cast<std::size_t>(i)]) + ";";
    out.error = parsed.error;
    out.request = parsed.request;
    return out;
}

TEST(CommandLine, TakesOptionsAsGetoptLongDoes) {
    struct Case {
        std::vector<const char*> args;
        const char* taken;
        const char* operands;
        const char* error;
        int request;
    };
    const Case cases[] = {
        {{"--colour=red", "a", "b"}, "0=red;", "a;b;", "", -1},
        {{"a", "--colour", "red", "b"}, "0=red;", "a;b;", "", -1},
        {{"--colo=red", "--colu=3"}, "0=red;1=3;", "", "", -1},
        {{"--col=red"}, "", "", "option '--col' is ambiguous; possibilities: '--colour' '--columns'", -1},
        {{"--size=3"}, "", "", "unknown option '--size'", -1},
        {{"--colour"}, "", "", "option '--colour' needs a value", -1},
        {{"--quiet=yes"}, "", "", "option '--quiet' takes no value", -1},
        {{"-q", "-", "--", "--quiet", "-x"}, "2=;", "-;--quiet;-x;", "", -1},
        {{"-x", "--help"}, "", "", "unknown option '-x'", -1},
        {{"-qh"}, "", "", "unknown option '-qh'", -1},
        {{"a", "-h", "--bogus"}, "", "a;", "", kHelp},
        {{"--colour=bad", "--bogus"}, "0=bad;", "", "refused bad", -1},
        {{"--colour=red", "--colour=blue", ""}, "0=red;0=blue;", ";", "", -1},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        const std::string shown = c.args.empty() ? "" : c.args[0];
        EXPECT_EQ(p.taken, c.taken) << shown;
        EXPECT_EQ(p.operands, c.operands) << shown;
        EXPECT_EQ(p.error, c.error) << shown;
        EXPECT_EQ(p.request, c.request) << shown;
    }
}

}  // namespace
}  // namespace bmp565
