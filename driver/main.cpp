#include "driver/driver.h"

int main(int argc, char** argv) { return bmp565::runTool(argc, argv); }
