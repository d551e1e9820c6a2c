/* The little of an Arduino core that Adafruit GFX and Adafruit SSD1306 use,
 * for this computer: flash is ordinary memory, so PROGMEM places nothing and
 * the pgm_read_* macros are plain reads, as on the ARM cores. Each read is
 * counted in arduino_flash_reads, so that a test sees which of the library's
 * overloads (the const ones read through pgm_read_*) drew a picture.
 * Pins and delays do nothing. */
#ifndef ARDUINO_H
#define ARDUINO_H

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#define PROGMEM

extern unsigned long arduino_flash_reads;

/* A plain read of the flash at `addr`, counted. */
template <typename T> inline T arduino_read_flash(const void *addr) {
  ++arduino_flash_reads;
  T value;
  memcpy(&value, addr, sizeof value);
  return value;
}

/* Adafruit_SSD1306.cpp defines pgm_read_byte itself before it includes this
 * header where no pgmspace.h is found; its definition is kept there. */
#ifndef pgm_read_byte
#define pgm_read_byte(addr) arduino_read_flash<uint8_t>(addr)
#endif
#define pgm_read_word(addr) arduino_read_flash<uint16_t>(addr)
#define pgm_read_dword(addr) arduino_read_flash<uint32_t>(addr)

/* A string in flash, as F("...") gives it. */
class __FlashStringHelper;
#define F(text) (reinterpret_cast<const __FlashStringHelper *>(PSTR(text)))
#define PSTR(text) (text)

/* Arduino's String, as far as Adafruit_GFX::getTextBounds reads one. */
class String {
public:
  String(const char *text = "") : text_(text) {}
  unsigned int length() const { return (unsigned int)text_.size(); }
  const char *c_str() const { return text_.c_str(); }

private:
  std::string text_;
};

#define HIGH 1
#define LOW 0
#define INPUT 0
#define OUTPUT 1
#define MSBFIRST 1
#define LSBFIRST 0

#define DEG_TO_RAD 0.017453292519943295769236907684886
#define radians(degrees) ((degrees) * DEG_TO_RAD)

inline void pinMode(uint8_t, uint8_t) {}
inline void digitalWrite(uint8_t, uint8_t) {}
inline void delay(unsigned long) {}
inline void yield() {}

#include "Print.h"

#endif
