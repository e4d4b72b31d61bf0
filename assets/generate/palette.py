"""The one palette and the fonts every picture is drawn with.

Flat colours with a dark plum ink for outlines; white captions with an ink stroke on
coloured buttons; black text only on light panels (the game draws it there).
"""

INK = (43, 33, 64)            # outlines and dark text
WHITE = (255, 255, 255)
CREAM = (255, 248, 232)

YELLOW = (255, 200, 61)
GOLD = (247, 167, 32)
ORANGE = (255, 138, 61)
CORAL = (255, 93, 108)
RED = (224, 60, 74)
TEAL = (46, 196, 182)
TEAL_DARK = (25, 140, 140)
SKY = (74, 168, 255)
BLUE = (61, 108, 222)
MINT = (123, 224, 160)
GREEN = (64, 196, 96)
GREEN_DARK = (36, 150, 72)
PURPLE = (138, 108, 255)
VIOLET = (96, 62, 170)
PINK = (255, 130, 190)
SLATE = (85, 100, 143)
SLATE_LIGHT = (122, 138, 186)
SLATE_DARK = (58, 68, 108)
NAVY = (38, 47, 90)
NAVY_DARK = (27, 33, 66)
WOOD = (201, 138, 75)
WOOD_DARK = (150, 95, 50)
ROOF = (229, 83, 61)
STEEL = (196, 206, 222)
STEEL_DARK = (120, 132, 156)

# Dialog panels: dark enough for the game's white labels, with a light rim.
PANEL_TOP = (58, 72, 132)
PANEL_BOTTOM = (36, 44, 92)
PANEL_RIM = (120, 140, 220)

FONT_DIR_DEJAVU = "/usr/share/fonts/truetype/dejavu/"
FONT_DIR_LIBERATION = "/usr/share/fonts/truetype/liberation/"
FONT_BOLD = FONT_DIR_DEJAVU + "DejaVuSans-Bold.ttf"
FONT_REGULAR = FONT_DIR_DEJAVU + "DejaVuSans.ttf"
# What the game's "Arial Bold" resolves to; used to measure the titles it draws.
FONT_GAME_LABEL = FONT_DIR_LIBERATION + "LiberationSans-Bold.ttf"


def mix(a, b, t):
    """Colour between a (t = 0) and b (t = 1), alpha kept when both have one."""
    n = min(len(a), len(b))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(n))


def shade(c, f):
    """Darker (f < 1) or lighter (f > 1, towards white) version of a colour."""
    if f <= 1:
        return tuple(int(round(v * f)) for v in c[:3]) + tuple(c[3:])
    t = min(1.0, f - 1)
    return mix(c[:3], WHITE, t) + tuple(c[3:])


def luminance(c):
    """Relative luminance (sRGB) of a colour, for text-contrast checks."""
    def lin(v):
        v = v / 255
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(v) for v in c[:3])
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    hi, lo = max(la, lb), min(la, lb)
    return (hi + 0.05) / (lo + 0.05)
