/* A stand-in of Arduino's Wire (I2C) bus: it takes every transmission and
 * keeps it, address and bytes, so that a test can see what a driver sent. */
#ifndef WIRE_H
#define WIRE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

struct WireTransmission {
  uint8_t address;
  std::vector<uint8_t> bytes;
};

class TwoWire {
public:
  void begin() {}
  void setClock(uint32_t) {}
  void beginTransmission(uint8_t address) {
    WireTransmission started = {address, std::vector<uint8_t>()};
    transmissions.push_back(started);
  }
  size_t write(uint8_t byte) {
    transmissions.back().bytes.push_back(byte);
    return 1;
  }
  uint8_t endTransmission() { return 0; }

  /* Every transmission since the program started, in order. */
  std::vector<WireTransmission> transmissions;
};

extern TwoWire Wire;

#endif
