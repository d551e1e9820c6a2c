"""What LVGL shows: the frame that LVGL 9.5's or 8.3's software renderer
leaves on a display when it draws an image of one of its colour formats,
worked out here from the image's bytes, without LVGL, by the arithmetic of
LVGL's own blending code, so that a suite can compare the two pixel for
pixel.

    image = Image("ARGB8888", 3, 2, data)             # the bytes as LVGL reads them
    screen = Screen9(16, 8, (0x10, 0x20, 0x30), "RGB565")
    screen.draw(image, 1, 1, recolor=(0xC0, 0x40, 0x80))
    screen.pixels                                     # the frame, as the display holds it
    screen.shown()                                    # each pixel's 8-bit R, G, B on the display

Screen9 is LVGL 9.5 on a display of RGB565, RGB888 or XRGB8888; Screen8 is
LVGL 8.3 at LV_COLOR_DEPTH 8, 16 (LV_COLOR_16_SWAP 0 or 1) or 32. An image
is drawn at full opacity, unscaled and unrotated, as an image widget or a
canvas draws it; alpha-only formats are drawn in `recolor`. The model is
exact: every byte of the frame as LVGL writes it, the fourth byte of an
XRGB8888 display (or of LVGL 8's 32-bit colour) included. Where LVGL draws
nothing of an image, or misreads it (a colour format it cannot blend onto
the display's), the model raises Unsupported.

animimg_frame() is the frame an lv_animimg shows at a given time.

The byte layouts (FORMATS_9, FORMATS_8 and Image.size) are those of LVGL's
headers, lv_image_dsc.h and lv_color.h of 9.5, lv_img_buf.h of 8.3, and of
its decoders (lv_bin_decoder.c, lv_img_decoder.c):

- rows top-down, each `stride` bytes (LVGL 9's header.stride, at least
  ceil(w * bpp / 8); LVGL 8 has no stride: always that least one);
- formats below a byte fill each byte from its most significant bit;
- 16-bit values little-endian (RGB565_SWAPPED, and LVGL 8 with
  LV_COLOR_16_SWAP 1, big-endian); 24- and 32-bit colours B, G, R(, A/X);
- indexed formats start with 2^bpp palette entries of B, G, R, A;
- RGB565A8 holds its RGB565 rows, then an alpha plane of h rows: LVGL 9's
  of stride / 2 bytes each, LVGL 8's of w bytes (after w * h colours);
- LVGL 8's TRUE_COLOR formats are lv_color_t of LV_COLOR_DEPTH: RGB332 at
  8 (red in the top bits), RGB565 at 16, B, G, R, A at 32; _ALPHA adds an
  alpha byte (at 32 the colour's own fourth byte is the alpha).
"""


class Unsupported(Exception):
    """LVGL does not draw this image as its format says on this display:
    9.5 draws nothing of RGB565_SWAPPED on a 24- or 32-bit display, 8.3
    misreads RGB565A8 at any colour depth but 16."""


class Format:
    def __init__(self, name, code, bpp, palette=0, kind="colour"):
        self.name = name
        self.code = code
        self.bpp = bpp          # bits a pixel, of the rows (LVGL 8's TRUE_COLOR: None, by depth)
        self.palette = palette  # palette entries before the rows
        self.kind = kind        # colour, alpha (alpha only), indexed, plane (RGB565A8)


def _formats(*table):
    return {f.name: f for f in table}


# LVGL 9.5's lv_color_format_t, as its software renderer draws them.
FORMATS_9 = _formats(
    Format("L8", 0x06, 8), Format("I1", 0x07, 1, 2, "indexed"), Format("I2", 0x08, 2, 4, "indexed"),
    Format("I4", 0x09, 4, 16, "indexed"), Format("I8", 0x0A, 8, 256, "indexed"),
    Format("A1", 0x0B, 1, kind="alpha"), Format("A2", 0x0C, 2, kind="alpha"), Format("A4", 0x0D, 4, kind="alpha"),
    Format("A8", 0x0E, 8, kind="alpha"), Format("RGB888", 0x0F, 24), Format("ARGB8888", 0x10, 32),
    Format("XRGB8888", 0x11, 32), Format("RGB565", 0x12, 16), Format("RGB565A8", 0x14, 16, kind="plane"),
    Format("AL88", 0x15, 16), Format("ARGB8888_PREMULTIPLIED", 0x1A, 32), Format("RGB565_SWAPPED", 0x1B, 16))

# LVGL 8.3's LV_IMG_CF_*, as its built-in decoder opens them.
FORMATS_8 = _formats(
    Format("TRUE_COLOR", 4, None), Format("TRUE_COLOR_ALPHA", 5, None), Format("TRUE_COLOR_CHROMA_KEYED", 6, None),
    Format("INDEXED_1BIT", 7, 1, 2, "indexed"), Format("INDEXED_2BIT", 8, 2, 4, "indexed"),
    Format("INDEXED_4BIT", 9, 4, 16, "indexed"), Format("INDEXED_8BIT", 10, 8, 256, "indexed"),
    Format("ALPHA_1BIT", 11, 1, kind="alpha"), Format("ALPHA_2BIT", 12, 2, kind="alpha"),
    Format("ALPHA_4BIT", 13, 4, kind="alpha"), Format("ALPHA_8BIT", 14, 8, kind="alpha"),
    Format("RGB565A8", 20, 16, kind="plane"))


def bits_8(name, depth):
    """Bits a pixel of an LVGL 8 format at LV_COLOR_DEPTH `depth`."""
    if name in ("TRUE_COLOR", "TRUE_COLOR_CHROMA_KEYED"):
        return depth
    if name == "TRUE_COLOR_ALPHA":
        return 32 if depth == 32 else depth + 8
    return FORMATS_8[name].bpp


def least_stride(width, bpp):
    return (width * bpp + 7) // 8


class Image:
    """An image of format `name` (a key of FORMATS_9 or FORMATS_8), its
    bytes as the descriptor's data or the file after its header hold them."""

    def __init__(self, name, width, height, data, stride=None):
        self.name = name
        self.width = width
        self.height = height
        self.data = bytes(data)
        self.stride = stride

    def format(self, release):
        return (FORMATS_9 if release == 9 else FORMATS_8)[self.name]

    def row_bytes(self, release, depth=16):
        """The stride: LVGL 9's given one, or the least."""
        bpp = FORMATS_9[self.name].bpp if release == 9 else bits_8(self.name, depth)
        least = least_stride(self.width, bpp)
        if release == 8 or self.stride is None:
            return least
        if self.stride < least:
            raise ValueError("a stride of %d is less than a row of %s holds" % (self.stride, self.name))
        return self.stride

    def size(self, release, depth=16):
        """The data's length in bytes: palette, rows and alpha plane."""
        f = self.format(release)
        stride = self.row_bytes(release, depth)
        if f.kind == "plane":
            plane = stride // 2 if release == 9 else self.width
            return stride * self.height + plane * self.height
        return 4 * f.palette + stride * self.height

    def checked(self, release, depth=16):
        if len(self.data) != self.size(release, depth):
            raise ValueError("%s %d x %d holds %d bytes, not %d" % (self.name, self.width, self.height,
                                                                   len(self.data), self.size(release, depth)))

    def rows(self, release, depth=16):
        """Each row's bytes (without padding), after any palette."""
        f = self.format(release)
        stride = self.row_bytes(release, depth)
        start = 4 * f.palette
        bpp = f.bpp if release == 9 or f.bpp else bits_8(self.name, depth)
        used = least_stride(self.width, bpp)
        return [self.data[start + y * stride: start + y * stride + used] for y in range(self.height)]

    def palette(self):
        """The palette's entries as (b, g, r, a)."""
        count = (FORMATS_9.get(self.name) or FORMATS_8[self.name]).palette
        return [tuple(self.data[4 * i: 4 * i + 4]) for i in range(count)]

    def plane(self, release):
        """RGB565A8's alpha plane, a list of rows of w values."""
        stride = self.row_bytes(release)
        start = stride * self.height
        step = stride // 2 if release == 9 else self.width
        return [self.data[start + y * step: start + y * step + self.width] for y in range(self.height)]


def sub_byte_values(row, bpp, width):
    """The `width` values of `bpp` bits of a row, from each byte's most
    significant bit."""
    per_byte = 8 // bpp
    mask = (1 << bpp) - 1
    return [(row[x // per_byte] >> (8 - bpp * (x % per_byte + 1))) & mask for x in range(width)]


def level(value, bits):
    """A channel of `bits` bits as an 8-bit level on the display: k * 255 /
    (2^bits - 1), rounded to the nearest."""
    top = (1 << bits) - 1
    return (value * 255 + top // 2) // top


def replicate(value, bpp):
    """LVGL's alpha of A1/A2/A4 (and ALPHA_1/2/4BIT): the bits repeated to
    eight (bit_extend in 9.5's lv_bin_decoder.c, the tables of 8.3's
    lv_img_decoder.c), which is k * 255 / (2^bpp - 1) exactly."""
    return value * 255 // ((1 << bpp) - 1)


# LVGL 9.5: lv_color.c, draw/sw/blend/lv_draw_sw_blend_to_rgb565.c and _to_rgb888.c.

LV_OPA_MAX = 253


def rgb565(r, g, b):
    """lv_color_to_u16: the top bits of each channel."""
    return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3


def mix_16_16(c1, c2, mix):
    """lv_color_16_16_mix: both colours RGB565, mix in 32 steps ((mix + 4)
    >> 3), each field (c1 - c2) * steps / 32 rounded down, plus c2's, by
    LVGL's packed arithmetic on the three fields at once."""
    if mix == 255 or c1 == c2:
        return c1
    if mix == 0:
        return c2
    mix = (mix + 4) >> 3
    bg = (c2 | c2 << 16) & 0x7E0F81F
    fg = (c1 | c1 << 16) & 0x7E0F81F
    result = ((((((fg - bg) & 0xFFFFFFFF) * mix) & 0xFFFFFFFF) >> 5) + bg) & 0x7E0F81F
    return ((result >> 16) | result) & 0xFFFF


def mix_24_16(b, g, r, c2, mix):
    """lv_color_24_16_mix (and lv_color_8_16_mix with b = g = r): the
    source's top bits against the RGB565 destination's, >> 8."""
    if mix == 0:
        return c2
    if mix == 255:
        return rgb565(r, g, b)
    inv = 255 - mix
    return (((((r >> 3) * mix + ((c2 >> 11) & 0x1F) * inv) << 3) & 0xF800)
            + ((((g >> 2) * mix + ((c2 >> 5) & 0x3F) * inv) >> 3) & 0x07E0)
            + (((b >> 3) * mix + (c2 & 0x1F) * inv) >> 8))


def mix_24_16_premultiplied(b, g, r, c2, mix):
    """lv_color_24_16_mix_premult: the premultiplied colour's top bits plus
    the destination's share; a channel that overflows its field carries
    into the next, as LVGL's uint8_t sums do."""
    if mix == 0:
        return c2
    if mix == 255:
        return rgb565(r, g, b)
    inv = 255 - mix
    red = ((r >> 3) + ((((c2 >> 11) & 0x1F) * inv) >> 8)) & 0xFF
    green = ((g >> 2) + ((((c2 >> 5) & 0x3F) * inv) >> 8)) & 0xFF
    blue = ((b >> 3) + (((c2 & 0x1F) * inv) >> 8)) & 0xFF
    return ((red << 11) + (green << 5) + blue) & 0xFFFF


def mix_24_24(src, dest, mix, premultiplied=False):
    """lv_color_24_24_mix (and lv_color_8_24_mix), or with `premultiplied`
    lv_color_24_24_mix_premult: B, G, R of `dest` in place; 253 and 254
    count as opaque."""
    if mix == 0:
        return
    if mix >= LV_OPA_MAX:
        dest[0:3] = src[0:3]
        return
    inv = 255 - mix
    for i in range(3):
        if premultiplied:
            dest[i] = (src[i] + ((dest[i] * inv) >> 8)) & 0xFF
        else:
            dest[i] = (src[i] * mix + dest[i] * inv) >> 8


def rgb565_to_888(value):
    """An RGB565 source on a 24-bit display: B, G, R by LVGL's rounded
    scaling (* 2106 >> 8, * 1037 >> 8)."""
    return [((value & 0x1F) * 2106) >> 8, (((value >> 5) & 0x3F) * 1037) >> 8, ((value >> 11) * 2106) >> 8]


def swap16(value):
    return (value >> 8 | value << 8) & 0xFFFF


class Screen9:
    """LVGL 9.5's display of `display` format (RGB565, RGB888, XRGB8888),
    filled with `background` (R, G, B) as a screen's background draws it."""

    SIZES = {"RGB565": 2, "RGB888": 3, "XRGB8888": 4}

    def __init__(self, width, height, background, display="RGB565"):
        if display not in self.SIZES:
            raise ValueError("no model of an LVGL 9 display of %s" % display)
        self.width = width
        self.height = height
        self.display = display
        r, g, b = background
        if display == "RGB565":
            self.px = [rgb565(r, g, b)] * (width * height)
        else:
            self.px = [[b, g, r, 0xFF][:self.SIZES[display]] for _ in range(width * height)]

    def sources(self, image, recolor):
        """Each pixel of the image as LVGL's blending takes it: (how, value,
        mix), by the path lv_draw_sw_img.c and the decoder take."""
        f = FORMATS_9[image.name]
        image.checked(9)
        rows = image.rows(9)
        w = image.width
        for y, row in enumerate(rows):
            if f.kind == "indexed":
                # Decoded to ARGB8888 through the palette.
                palette = image.palette()
                yield [("argb", palette[i], palette[i][3]) for i in sub_byte_values(row, f.bpp, w)]
            elif f.kind == "alpha":
                values = sub_byte_values(row, f.bpp, w) if f.bpp < 8 else list(row)
                alphas = [replicate(v, f.bpp) if f.bpp < 8 else v for v in values]
                yield [("fill", recolor, a) for a in alphas]
            elif image.name == "RGB565A8":
                plane = image.plane(9)[y]
                yield [("rgb565", row[2 * x] | row[2 * x + 1] << 8, plane[x]) for x in range(w)]
            elif image.name in ("RGB565", "RGB565_SWAPPED"):
                values = [row[2 * x] | row[2 * x + 1] << 8 for x in range(w)]
                yield [(image.name.lower(), v, 255) for v in values]
            elif image.name in ("RGB888", "XRGB8888"):
                size = f.bpp // 8
                yield [("copy", tuple(row[size * x: size * x + size]), 255) for x in range(w)]
            elif image.name in ("ARGB8888", "ARGB8888_PREMULTIPLIED"):
                how = "argb" if image.name == "ARGB8888" else "premultiplied"
                yield [(how, tuple(row[4 * x: 4 * x + 4]), row[4 * x + 3]) for x in range(w)]
            elif image.name == "L8":
                yield [("l8", v, 255) for v in row]
            elif image.name == "AL88":
                yield [("l8", row[2 * x], row[2 * x + 1]) for x in range(w)]
            else:
                raise ValueError("no model of LVGL 9's %s" % image.name)

    def draw(self, image, x0, y0, recolor=(0, 0, 0)):
        """Draws `image` with its top left corner at (x0, y0), clipped to
        the screen."""
        if image.name == "RGB565_SWAPPED" and self.display != "RGB565":
            raise Unsupported("LVGL 9.5 blends RGB565_SWAPPED images onto RGB565 displays only")
        r, g, b = recolor
        recolor = (b, g, r)
        for y, row in enumerate(self.sources(image, recolor)):
            for x, (how, value, mix) in enumerate(row):
                if 0 <= x0 + x < self.width and 0 <= y0 + y < self.height:
                    at = (y0 + y) * self.width + x0 + x
                    if self.display == "RGB565":
                        self.px[at] = self.onto_565(how, value, mix, self.px[at])
                    else:
                        self.onto_888(how, value, mix, self.px[at])

    @staticmethod
    def onto_565(how, value, mix, dest):
        if how == "rgb565":
            return mix_16_16(value, dest, mix)
        if how == "rgb565_swapped":
            return swap16(value)
        if how == "copy":
            return rgb565(value[2], value[1], value[0])
        if how == "argb":
            return mix_24_16(value[0], value[1], value[2], dest, mix)
        if how == "premultiplied":
            return mix_24_16_premultiplied(value[0], value[1], value[2], dest, mix)
        if how == "l8":
            return mix_24_16(value, value, value, dest, mix)
        if how == "fill":
            return mix_16_16(rgb565(value[2], value[1], value[0]), dest, mix)
        raise ValueError(how)

    @staticmethod
    def onto_888(how, value, mix, dest):
        if how == "rgb565":
            mix_24_24(rgb565_to_888(value), dest, mix)
        elif how == "copy":
            # The same size as the display's pixel: copied whole, X byte too.
            size = min(len(value), len(dest))
            dest[0:size] = value[0:size]
        elif how in ("argb", "fill"):
            mix_24_24(value, dest, mix)
        elif how == "premultiplied":
            mix_24_24(value, dest, mix, premultiplied=True)
        elif how == "l8":
            mix_24_24([value] * 3, dest, mix)
        else:
            raise ValueError(how)

    @property
    def pixels(self):
        if self.display == "RGB565":
            return b"".join(v.to_bytes(2, "little") for v in self.px)
        return b"".join(bytes(p) for p in self.px)

    def shown(self):
        """Each pixel's R, G, B at its level on the display, row by row."""
        if self.display == "RGB565":
            flat = [(level(v >> 11, 5), level(v >> 5 & 0x3F, 6), level(v & 0x1F, 5)) for v in self.px]
        else:
            flat = [(p[2], p[1], p[0]) for p in self.px]
        return [flat[y * self.width: (y + 1) * self.width] for y in range(self.height)]


# LVGL 8.3: misc/lv_color.h (lv_color_mix), draw/sw/lv_draw_sw_img.c and
# lv_draw_sw_blend.c, draw/lv_img_decoder.c.

def udiv255(x):
    """LV_UDIV255."""
    return (x * 0x8081) >> 23


class Screen8:
    """LVGL 8.3 at LV_COLOR_DEPTH `depth` (8, 16, 32; at 16 with
    LV_COLOR_16_SWAP `swap`), filled with `background`. `chroma_key` is
    LV_COLOR_CHROMA_KEY as 0xRRGGBB. `antialias` is the display driver's:
    LVGL's default is on above 8-bit colour; off, every alpha above 128 is
    drawn opaque and the others not at all."""

    def __init__(self, width, height, background, depth=16, swap=0, chroma_key=0x00FF00, antialias=None):
        if depth not in (8, 16, 32):
            raise ValueError("no model of LVGL 8 at LV_COLOR_DEPTH %d" % depth)
        self.width = width
        self.height = height
        self.depth = depth
        self.swap = swap if depth == 16 else 0
        self.chroma_key = self.colour(chroma_key >> 16, chroma_key >> 8 & 0xFF, chroma_key & 0xFF)
        self.antialias = depth > 8 if antialias is None else antialias
        self.px = [self.colour(*background)] * (width * height)

    def colour(self, r, g, b):
        """lv_color_make at the depth: the canonical value (RGB332, RGB565
        unswapped) or, at 32, the tuple B, G, R, 0xFF."""
        if self.depth == 8:
            return (r >> 5) << 5 | (g >> 5) << 2 | b >> 6
        if self.depth == 16:
            return rgb565(r, g, b)
        return (b, g, r, 0xFF)

    def native(self, data, at):
        """The lv_color_t at `at` of an image's bytes, canonical."""
        if self.depth == 8:
            return data[at]
        if self.depth == 16:
            value = data[at] | data[at + 1] << 8
            return swap16(value) if self.swap else value
        return tuple(data[at: at + 4])

    def mix(self, c1, c2, mix):
        """lv_color_mix."""
        if self.depth == 16:
            # The packed mix of 9.5's lv_color_16_16_mix, without its shortcuts.
            mix = (mix + 4) >> 3
            bg = (c2 | c2 << 16) & 0x7E0F81F
            fg = (c1 | c1 << 16) & 0x7E0F81F
            result = ((((((fg - bg) & 0xFFFFFFFF) * mix) & 0xFFFFFFFF) >> 5) + bg) & 0x7E0F81F
            return ((result >> 16) | result) & 0xFFFF
        if self.depth == 8:
            def channel(shift, top):
                a, b = c1 >> shift & top, c2 >> shift & top
                return udiv255(a * mix + b * (255 - mix)) << shift
            return channel(5, 7) | channel(2, 7) | channel(0, 3)
        return tuple(udiv255(c1[i] * mix + c2[i] * (255 - mix)) for i in range(3)) + (0xFF,)

    def sources(self, image, recolor):
        """Each pixel as (colour, alpha, masked): the colour in lv_color_t,
        the alpha LVGL blends it with, and whether it goes through a mask
        (every format but TRUE_COLOR)."""
        f = FORMATS_8[image.name]
        if image.name == "RGB565A8" and self.depth != 16:
            raise Unsupported("LVGL 8.3 draws RGB565A8 at LV_COLOR_DEPTH 16 only")
        image.checked(8, self.depth)
        rows = image.rows(8, self.depth)
        w = image.width
        size = bits_8(image.name, self.depth) // 8 if f.kind == "colour" else 0
        colour_size = {8: 1, 16: 2, 32: 4}[self.depth]
        for y, row in enumerate(rows):
            if image.name == "TRUE_COLOR":
                yield [(self.native(row, size * x), 255, False) for x in range(w)]
            elif image.name == "TRUE_COLOR_CHROMA_KEYED":
                values = [self.native(row, size * x) for x in range(w)]
                yield [(v, 0 if v == self.chroma_key else 255, True) for v in values]
            elif image.name == "TRUE_COLOR_ALPHA":
                values = [self.native(row, size * x) for x in range(w)]
                if self.depth == 32:
                    values = [v[:3] + (0xFF,) for v in values]
                yield [(values[x], row[size * x + size - 1], True) for x in range(w)]
            elif f.kind == "indexed":
                palette = [(self.colour(r, g, b), a) for b, g, r, a in image.palette()]
                yield [palette[i] + (True,) for i in sub_byte_values(row, f.bpp, w)]
            elif f.kind == "alpha":
                values = sub_byte_values(row, f.bpp, w) if f.bpp < 8 else list(row)
                alphas = [replicate(v, f.bpp) if f.bpp < 8 else v for v in values]
                yield [(recolor, a, True) for a in alphas]
            else:
                plane = image.plane(8)[y]
                yield [(self.native(row, colour_size * x), plane[x], True) for x in range(w)]

    def draw(self, image, x0, y0, recolor=(0, 0, 0)):
        recolor = self.colour(*recolor)
        for y, row in enumerate(self.sources(image, recolor)):
            for x, (colour, alpha, masked) in enumerate(row):
                if not (0 <= x0 + x < self.width and 0 <= y0 + y < self.height):
                    continue
                at = (y0 + y) * self.width + x0 + x
                if masked and not self.antialias:
                    alpha = 255 if alpha > 128 else 0
                if alpha == 255:
                    self.px[at] = colour
                elif alpha:
                    self.px[at] = self.mix(colour, self.px[at], alpha)

    @property
    def pixels(self):
        if self.depth == 8:
            return bytes(self.px)
        if self.depth == 16:
            return b"".join((swap16(v) if self.swap else v).to_bytes(2, "little") for v in self.px)
        return b"".join(bytes(p) for p in self.px)

    def shown(self):
        if self.depth == 8:
            flat = [(level(v >> 5, 3), level(v >> 2 & 7, 3), level(v & 3, 2)) for v in self.px]
        elif self.depth == 16:
            flat = [(level(v >> 11, 5), level(v >> 5 & 0x3F, 6), level(v & 0x1F, 5)) for v in self.px]
        else:
            flat = [(p[2], p[1], p[0]) for p in self.px]
        return [flat[y * self.width: (y + 1) * self.width] for y in range(self.height)]


def animimg_frame(release, time, count, duration):
    """The index of the frame that an lv_animimg of `count` frames playing
    in `duration` ms, over and over, shows `time` ms after it starts: its
    animation's linear path (lv_anim_path_linear: lv_map to 1024 steps,
    times the count, >> 10). At the end of a cycle LVGL 9 still shows the
    last frame (its index is capped at count - 1), LVGL 8 the first (its
    index is taken modulo the count)."""
    phase = time - (time - 1) // duration * duration if time > 0 else 0
    step = phase * 1024 // duration
    index = step * count >> 10
    return min(index, count - 1) if release == 9 else index % count
