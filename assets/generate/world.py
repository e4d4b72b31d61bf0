"""The shaft and what comes down it: walls, huts, stars, extra lives, blades, the boost
flame, and the pictures of the game's head-up display.

Sizes follow the game's layout: walls 90 units thick (inner faces at x 90 and 710), huts
176 × 200, stars 80, lives 70, blades 150. Depends on canvas and palette.
"""
import math
import random

import numpy as np
from PIL import Image

from canvas import Canvas, Gradient, drop_shadow, star_points
import palette as P

SHAFT_W = 800
SHAFT_PERIOD = 1440           # the picture repeats every 1440 rows
WALL = 90


def _wall(cv, seed, x0, mirrored):
    """One wall of stone blocks with a metal rail along its inner face."""
    rnd = random.Random(seed)
    inner = WALL - 12
    # blocks of varied height that add up to one period, so the strip tiles seamlessly
    heights = []
    while sum(heights) < SHAFT_PERIOD:
        heights.append(rnd.choice((60, 72, 90, 90, 108, 120)))
    heights[-1] -= sum(heights) - SHAFT_PERIOD
    if heights[-1] < 40:
        heights[-2] += heights.pop()

    def X(x):
        return x0 + (WALL - x if mirrored else x)

    def span(a, b):
        xa, xb = X(a), X(b)
        return min(xa, xb), max(xa, xb)
    base_l, base_r = span(0, WALL)
    cv.polygon([(base_l, -10), (base_r, -10), (base_r, SHAFT_PERIOD + 10), (base_l, SHAFT_PERIOD + 10)],
               P.SLATE_DARK)
    y = 0
    for h in heights:
        split = rnd.random() < 0.35
        parts = [(0, inner)] if not split else [(0, inner * 0.55), (inner * 0.55, inner)]
        for a, b in parts:
            f = 0.94 + rnd.random() * 0.12
            col = P.shade(P.SLATE, f) if f <= 1 else P.shade(P.SLATE, 1 + (f - 1) * 0.6)
            for off in (-SHAFT_PERIOD, 0, SHAFT_PERIOD):
                l, r = span(a + 3, b - 3)
                top, bot = y + 3 + off, y + h - 3 + off
                if bot < -20 or top > SHAFT_PERIOD + 20:
                    continue
                cv.rrect((l, top, r, bot), 9, col)
                # a lighter bevel on the top and inner side of every block
                cv.rrect((l + 3, top + 3, r - 3, top + 9), 3, P.shade(col, 1.18))
                if rnd.random() < 0.25:
                    # a few specks of moss
                    mx = (l + r) / 2 + rnd.uniform(-14, 14)
                    cv.circle((mx, bot - 4), rnd.uniform(3, 6), (110, 170, 110))
                    cv.circle((mx + 6, bot - 3), rnd.uniform(2, 4), (130, 190, 120))
        y += h
    # the rail the runner runs on
    l, r = span(inner, WALL)
    cv.polygon([(l, -10), (r, -10), (r, SHAFT_PERIOD + 10), (l, SHAFT_PERIOD + 10)], P.STEEL)
    el, er = span(WALL - 2.5, WALL)
    cv.polygon([(el, -10), (er, -10), (er, SHAFT_PERIOD + 10), (el, SHAFT_PERIOD + 10)], P.INK)
    sl, sr = span(inner, inner + 2.5)
    cv.polygon([(sl, -10), (sr, -10), (sr, SHAFT_PERIOD + 10), (sl, SHAFT_PERIOD + 10)], P.STEEL_DARK)
    for i in range(SHAFT_PERIOD // 60 + 1):
        cx = X(inner + 6)
        cv.circle((cx, i * 60 + 30), 2.8, P.STEEL_DARK)


def shaft():
    """zorbopath.png: two walls with a clear middle; the last row repeats the first, so two
    copies chained with a one-unit overlap (as the scroller lays them) join seamlessly."""
    cv = Canvas(SHAFT_W, SHAFT_PERIOD, ss=2)
    _wall(cv, 11, 0, False)
    _wall(cv, 23, SHAFT_W - WALL, True)
    im = cv.image()
    # a soft shadow cast by each wall into the shaft
    a = np.zeros((SHAFT_PERIOD, SHAFT_W), dtype=np.float64)
    xs = np.arange(SHAFT_W)
    fall = np.clip(1 - (xs - WALL) / 26, 0, 1) ** 2 * (xs >= WALL)
    fall = np.maximum(fall, np.clip(1 - (SHAFT_W - WALL - 1 - xs) / 26, 0, 1) ** 2 * (xs < SHAFT_W - WALL))
    a[:] = fall * 70
    shadow = np.zeros((SHAFT_PERIOD, SHAFT_W, 4), dtype=np.uint8)
    shadow[..., :3] = P.INK
    shadow[..., 3] = a.astype(np.uint8)
    out = Image.fromarray(shadow, "RGBA")
    out.alpha_composite(im)
    full = Image.new("RGBA", (SHAFT_W, SHAFT_PERIOD + 1))
    full.paste(out, (0, 0))
    full.paste(out.crop((0, 0, SHAFT_W, 1)), (0, SHAFT_PERIOD))
    return full


def hut(mirror=False):
    """A little wooden hut built out from the left wall: its floor against the wall, its roof
    pointing into the shaft (the runner treats the wall as the ground). 176 × 200."""
    W, H = 176, 200
    cv = Canvas(W, H)
    # brackets fixing the hut to the wall
    for y in (38, 162):
        cv.capsule((4, y), (46, y), 10, P.WOOD_DARK, P.INK, 2.4)
        cv.capsule((6, y + (26 if y < 100 else -26)), (40, y), 8, P.WOOD_DARK, P.INK, 2.4)
        cv.circle((10, y), 4, P.STEEL, P.INK, 1.6)
    # floor beam
    cv.rrect((38, 14, 56, 186), 5, P.shade(P.WOOD_DARK, 0.9), P.INK, 2.6)
    # the body: planks running across
    body = (54, 24, 128, 176)
    cv.rrect(body, 6, P.WOOD, P.INK, 2.6)
    for i in range(1, 5):
        x = body[0] + i * (body[2] - body[0]) / 5
        cv.line([(x, body[1] + 4), (x, body[3] - 4)], 2, P.WOOD_DARK)
    # window with warm light, and a round porthole
    cv.rrect((70, 52, 112, 96), 6, (255, 222, 120), P.INK, 2.4)
    cv.line([(91, 54), (91, 94)], 3, P.WOOD_DARK)
    cv.line([(72, 74), (110, 74)], 3, P.WOOD_DARK)
    # the door stands on the floor beam, so it lies across the hut
    cv.rrect((54, 116, 100, 152), 6, P.WOOD_DARK, P.INK, 2.2)
    cv.circle((92, 146), 3, P.YELLOW)
    # chimney, pointing "up" (into the shaft) out of the roof
    cv.rrect((132, 148, 166, 166), 3, (150, 90, 80), P.INK, 2.2)
    cv.rrect((160, 145, 170, 169), 2, (120, 70, 64), P.INK, 2.2)
    # roof: a red gable pointing into the shaft, with an overhang
    roof = [(124, 4), (174, 100), (124, 196)]
    cv.polygon(roof, P.ROOF, P.INK, 2.8)
    cv.polygon([(128, 14), (166, 100), (150, 100), (128, 58)], P.shade(P.ROOF, 1.22))
    for i in range(1, 4):
        t = i / 4
        cv.line([(124 + 50 * t * 0.95, 4 + 96 * t), (124 + 50 * t * 0.95, 196 - 96 * t)], 2,
                P.shade(P.ROOF, 0.8))
    im = cv.image()
    return im.transpose(Image.FLIP_LEFT_RIGHT) if mirror else im


def star(kind):
    """star.png (gold) and star1.png (a pink gem star), 80 × 80."""
    cv = Canvas(80, 80)
    cv.circle((40, 41), 34, (255, 255, 255, 50))
    if kind == 1:
        body = Gradient.vertical(8, 72, (255, 232, 110), P.GOLD)
        rim = P.shade(P.GOLD, 0.85)
    else:
        body = Gradient.vertical(8, 72, (255, 170, 220), (226, 70, 160))
        rim = (190, 50, 130)
    pts = star_points(40, 43, 35, 16, 5)
    cv.polygon(pts, body, P.INK, 3)
    # facets: light on the upper-left arms, rim on the lower
    inner = star_points(40, 43, 20, 9, 5)
    cv.polygon(inner, P.shade(rim, 1.25) if kind == 2 else (255, 240, 150))
    cv.ellipse((24, 20, 36, 28), (255, 255, 255, 200))
    cv.circle((58, 22), 3, P.WHITE)
    return cv.image()


def heart_points(cx, cy, size, n=80):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * size / 34, cy - y * size / 34))
    return pts


def life():
    """life.png: an extra life, a shiny heart with a plus. 70 × 70."""
    cv = Canvas(70, 70)
    cv.polygon(heart_points(35, 37, 60), Gradient.vertical(8, 64, (255, 120, 130), P.RED), P.INK, 3)
    cv.ellipse((16, 18, 30, 28), (255, 255, 255, 190))
    cv.rrect((31, 26, 39, 50), 3, P.WHITE)
    cv.rrect((23, 34, 47, 42), 3, P.WHITE)
    return cv.image()


def blade(kind):
    """blade.png: a four-pointed throwing star; blade1.png: a saw disc. 150 × 150."""
    cv = Canvas(150, 150)
    c = (75, 75)
    steel = Gradient.radial(c, 70, (240, 246, 255), P.STEEL, P.STEEL_DARK)
    if kind == 0:
        for i in range(4):
            a = math.radians(i * 90)
            tip = (c[0] + math.cos(a) * 72, c[1] + math.sin(a) * 72)
            l = (c[0] + math.cos(a + 1.15) * 26, c[1] + math.sin(a + 1.15) * 26)
            r = (c[0] + math.cos(a - 0.35) * 20, c[1] + math.sin(a - 0.35) * 20)
            cv.polygon([c, r, tip, l], steel, P.INK, 3)
            edge = (c[0] + math.cos(a + 0.5) * 14, c[1] + math.sin(a + 0.5) * 14)
            cv.polygon([edge, tip, l], (255, 255, 255, 110))
        cv.circle(c, 22, (90, 100, 130), P.INK, 3)
        cv.circle(c, 14, P.RED, P.INK, 2)
        cv.circle(c, 6, P.INK)
    else:
        teeth = []
        for i in range(28):
            a = math.radians(i * 360 / 28)
            r = 72 if i % 2 == 0 else 56
            da = 0.09 if i % 2 == 0 else 0
            teeth.append((c[0] + math.cos(a + da) * r, c[1] + math.sin(a + da) * r))
        cv.polygon(teeth, steel, P.INK, 3)
        cv.circle(c, 46, P.shade(P.STEEL, 1.1), P.INK, 2)
        for i in range(6):
            a = math.radians(i * 60 + 15)
            p = (c[0] + math.cos(a) * 30, c[1] + math.sin(a) * 30)
            cv.circle(p, 6, P.STEEL_DARK)
        cv.circle(c, 18, P.ORANGE, P.INK, 3)
        cv.circle(c, 7, P.INK)
    return cv.image()


def boost_flame():
    """boost.png: the jet under the boosting runner, hanging down from its top edge."""
    W, H = 110, 230
    cv = Canvas(W, H)

    def flame(width, length, top):
        pts = []
        for i in range(41):
            t = i / 40
            y = top + length * t
            w = width / 2 * math.sin(math.pi * (0.5 + 0.5 * t)) ** 0.7 * (1 - t) ** 0.35
            w += math.sin(t * 14) * 2.5 * (1 - t)
            pts.append((55 + w, y))
        # over the rounded top from right to left, down the left side, up the right side
        cap = [(55 + width / 2 * math.cos(a), top - width * 0.32 * math.sin(a))
               for a in (math.radians(v) for v in range(0, 181, 15))]
        left = [(110 - x, y) for x, y in pts]
        return cap + left + pts[::-1]

    cv.polygon(flame(96, 194, 34), (255, 90, 60, 210))
    cv.polygon(flame(72, 156, 34), (255, 160, 50, 235))
    cv.polygon(flame(46, 110, 35), (255, 232, 120))
    cv.polygon(flame(22, 60, 36), (255, 255, 235))
    return cv.image()


def text_box():
    """text-box.png: the plate behind the height counter (the game draws it at 1.6×)."""
    cv = Canvas(162, 56)
    cv.rrect((3, 4, 159, 52), 22, Gradient.vertical(4, 52, (255, 252, 240), (255, 228, 178)),
             P.INK, 2.5)
    cv.rrect((8, 8, 154, 18), 6, (255, 255, 255, 150))
    return cv.image()


def live_score():
    """live-score.png: the dark tab behind the lives counter; its left 80 units hang off
    the screen. The game puts the life icon at x 30–100 and the count at x 180."""
    W, H = 320, 100
    cv = Canvas(W, H)
    cv.rrect((0, 12, 312, 92), 40, (27, 33, 66, 200), P.WHITE, 3)
    cv.text((196, 52), "×", P.FONT_BOLD, 30, P.WHITE)
    return drop_shadow(cv.image(), offset=(0, 4), blur=4, opacity=0.3)


def round_button(size, colour, icon, margin=6):
    """A round button with a soft shadow; `icon(cv, cx, cy, r)` draws its symbol in white."""
    cv = Canvas(size, size)
    r = size / 2 - margin
    c = (size / 2, size / 2 - 2)
    cv.circle((c[0], c[1] + 4), r, P.shade(colour, 0.65), P.INK, 3)
    cv.circle(c, r, Gradient.vertical(c[1] - r, c[1] + r, P.shade(colour, 1.25), colour), P.INK, 3)
    cv.ellipse((c[0] - r * 0.6, c[1] - r * 0.82, c[0] + r * 0.6, c[1] - r * 0.35), (255, 255, 255, 80))
    icon(cv, c[0], c[1], r)
    return drop_shadow(cv.image(), offset=(0, 3), blur=3, opacity=0.3)


def pause_button():
    def icon(cv, cx, cy, r):
        for dx in (-0.28, 0.28):
            cv.rrect((cx + dx * r - r * 0.13, cy - r * 0.42, cx + dx * r + r * 0.13, cy + r * 0.42),
                     r * 0.08, P.WHITE, P.INK, 2)
    return round_button(100, P.PURPLE, icon)
