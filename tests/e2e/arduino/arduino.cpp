/* The objects of the Arduino stand-ins. */
#include "Arduino.h"
#include "SPI.h"
#include "Wire.h"

unsigned long arduino_flash_reads = 0;
TwoWire Wire;
SPIClass SPI;
