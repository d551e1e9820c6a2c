/* Adafruit_GFX.h includes the SPI device of Adafruit's bus library for the
 * displays that use it (Adafruit_GrayOLED, Adafruit_SPITFT); the canvases and
 * the SSD1306 use nothing of it. */
