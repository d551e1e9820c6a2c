/* Adafruit_SSD1306.cpp includes avr-libc's delays on every processor but
 * ARM and a few others, and calls none of them. */
