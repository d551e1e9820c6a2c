/* A stand-in of Arduino's SPI bus: it takes every byte and discards it. */
#ifndef SPI_H
#define SPI_H

#include <stdint.h>

#define SPI_HAS_TRANSACTION
#define SPI_MODE0 0

class SPISettings {
public:
  SPISettings() {}
  SPISettings(uint32_t, uint8_t, uint8_t) {}
};

class SPIClass {
public:
  void begin() {}
  void beginTransaction(SPISettings) {}
  void endTransaction() {}
  uint8_t transfer(uint8_t) { return 0; }
};

extern SPIClass SPI;

#endif
