// The whole of bmp565-export: its command line read, then help, the
// version, a usage error (exit status 2, the usage lines on standard error)
// or the export.
#pragma once

namespace bmp565 {

int runExport(int argc, char** argv);

}  // namespace bmp565
