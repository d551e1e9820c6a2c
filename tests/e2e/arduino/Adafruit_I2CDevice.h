/* Adafruit_GFX.h includes the I2C device of Adafruit's bus library for the
 * displays that use it (Adafruit_GrayOLED); the canvases and the SSD1306
 * use nothing of it. */
