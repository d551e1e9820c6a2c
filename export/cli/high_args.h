// What follows from what the user said (export/cli/low_args.h): the
// Arguments that the export takes. The format is --format's, else the one
// that OUTPUT's extension gives; --lvgl is folded into it; every option not
// given takes its default; then the combinations that make no sense are
// judged (export/cli/defs.cpp), the first one broken being the usage error.
#pragma once

#include <string>

#include "export/cli/low_args.h"
#include "export/export.h"

namespace bmp565 {

// Options as getopt_long takes them: "--opt=value" or "--opt value", before
// or after the operands, unique prefixes of the long names, the last of a
// repeated option winning, "--" ending them. SOURCE, SOURCE OUTPUT, or as cp
// takes them: every operand a SOURCE but the last, which is OUTPUT.
Arguments parseArguments(int argc, const char* const* argv);

// The format that an output name's extension (after its last dot, any case) gives.
ExportFormat formatForOutput(const std::string& output);

// The first combination of `low` that makes no sense for the output of
// `args`, in words; empty where there is none.
std::string refusedCombination(const LowArgs& low, const Arguments& args);

}  // namespace bmp565
