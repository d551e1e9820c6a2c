/*
 * Passes the command line to runExport and returns its exit status.
 */
#include "export/cli/program.h"

int main(int argc, char** argv) { return bmp565::runExport(argc, argv); }
