/* Arduino's Print, as far as Adafruit_GFX, which derives from it, uses it:
 * text written one byte at a time through write(uint8_t). */
#ifndef PRINT_H
#define PRINT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

class Print {
public:
  virtual ~Print() {}
  virtual size_t write(uint8_t) = 0;
  virtual size_t write(const uint8_t *bytes, size_t size) {
    size_t written = 0;
    while (size--)
      written += write(*bytes++);
    return written;
  }
  size_t write(const char *text) { return text ? write((const uint8_t *)text, strlen(text)) : 0; }
  size_t print(const char *text) { return write(text); }
};

#endif
