#include "preview/preview.h"

int main(int argc, char** argv) { return bmp565::runPreview(argc, argv); }
