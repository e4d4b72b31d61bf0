"""The four theme backgrounds (800 × 1280), their option-screen thumbnails, the splash
background and the leaderboard's backdrop.

The top strip of every theme is a mid tone: the game writes white text there during a run
(the tap hint) and black text on the more-games list ("Exit Game"), and both must read.
Depends on canvas, palette and characters (the splash shows the runner).
"""
import math
import random

from PIL import Image

from canvas import Canvas, Gradient, star_points
import palette as P

W, H = 800, 1280


def _ridge(rnd, y_base, amp, step, jag=0.5):
    """A mountain ridge as a closed polygon down to the bottom of the picture."""
    pts = []
    x = -40
    y = y_base
    while x < W + 80:
        y = y_base - amp * (0.5 + 0.5 * math.sin(x / 130 + rnd.random())) - rnd.random() * amp * jag
        pts.append((x, y))
        x += step * (0.6 + rnd.random() * 0.8)
    return [(-40, H + 10)] + pts + [(W + 80, H + 10)]


def _hills(y_base, amp, period, phase):
    pts = [(x, y_base - amp * (0.5 + 0.5 * math.sin(x / period * 2 * math.pi + phase)))
           for x in range(-20, W + 40, 10)]
    return [(-20, H + 10)] + pts + [(W + 40, H + 10)]


def _cloud(cv, cx, cy, s, colour=(255, 255, 255, 235)):
    shadow = P.shade(colour[:3], 0.9) + (colour[3],)
    for dx, dy, r in ((-40, 6, 26), (0, -10, 36), (42, 4, 28), (18, 12, 26), (-18, 14, 24)):
        cv.circle((cx + dx * s, cy + (dy + 5) * s), r * s, shadow)
    for dx, dy, r in ((-40, 6, 26), (0, -10, 36), (42, 4, 28), (18, 12, 26), (-18, 14, 24)):
        cv.circle((cx + dx * s, cy + dy * s), r * s, colour)


def _sky_stars(cv, rnd, n, y1, colour=(255, 255, 255)):
    for _ in range(n):
        x, y = rnd.uniform(0, W), rnd.uniform(0, y1)
        r = rnd.choice((1.2, 1.6, 2.2))
        cv.circle((x, y), r, colour + (rnd.randint(120, 230),))
    for _ in range(n // 12):
        x, y = rnd.uniform(0, W), rnd.uniform(0, y1)
        cv.polygon(star_points(x, y, 7, 2, 4, rot=0), colour + (220,))


def theme(n):
    rnd = random.Random(100 + n)
    cv = Canvas(W, H, ss=2)
    if n == 1:      # clear day over green hills
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (69, 128, 192), (110, 176, 232), (178, 226, 246)))
        cv.circle((620, 250), 70, (255, 246, 200, 120))
        cv.circle((620, 250), 52, (255, 240, 170))
        for (x, y, s) in ((170, 330, 1.2), (560, 520, 0.9), (260, 700, 1.0), (640, 860, 0.8), (140, 980, 0.7)):
            _cloud(cv, x, y, s)
        cv.polygon(_ridge(rnd, 1030, 120, 70), (140, 190, 220))
        cv.polygon(_hills(1110, 60, 520, 0.5), (120, 200, 120))
        cv.polygon(_hills(1170, 50, 380, 2.0), (86, 172, 96))
        cv.polygon(_hills(1230, 36, 300, 4.0), (62, 146, 80))
    elif n == 2:    # sunset over purple mountains
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (134, 82, 160), (222, 104, 124),
                                                     (255, 160, 96), (255, 214, 130)))
        cv.circle((400, 900), 170, (255, 236, 160, 90))
        cv.circle((400, 900), 120, (255, 226, 130))
        for x, y, w, a in ((120, 300, 260, 110), (520, 380, 220, 100), (60, 560, 300, 90),
                           (480, 640, 280, 80), (250, 760, 200, 70)):
            cv.rrect((x, y, x + w, y + 14), 7, (255, 214, 180, a))
            cv.rrect((x + w * 0.25, y - 10, x + w * 0.8, y + 4), 7, (255, 214, 180, a))
        cv.polygon(_ridge(rnd, 1000, 160, 90, 0.7), (170, 90, 140))
        cv.polygon(_ridge(rnd, 1100, 120, 70, 0.6), (120, 62, 120))
        cv.polygon(_hills(1210, 40, 420, 1.0), (80, 42, 96))
    elif n == 3:    # snowy peaks
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (52, 128, 150), (120, 196, 214), (220, 244, 250)))
        for i in range(70):
            x, y = rnd.uniform(0, W), rnd.uniform(0, H * 0.8)
            cv.circle((x, y), rnd.choice((2, 3, 4)), (255, 255, 255, rnd.randint(120, 220)))
        for base, tone, peaks in ((1040, (150, 180, 214), ((90, 300), (330, 380), (600, 330), (800, 280))),
                                  (1110, (110, 150, 196), ((-20, 220), (220, 260), (470, 230), (720, 270)))):
            for x, h in peaks:
                half = h * 0.95
                top = (x, base - h)
                cv.polygon([(x - half, base + 200), top, (x + half, base + 200)], tone)
                # a snow cap with a zig-zag lower edge
                t = 0.3
                l, r = (x - half * t * 1.2, base - h + h * t * 1.2), (x + half * t * 1.2, base - h + h * t * 1.2)
                cap = [l, top, r]
                for k in range(1, 5):
                    f = k / 5
                    cap.append((r[0] + (l[0] - r[0]) * f, r[1] + (8 if k % 2 else -10)))
                cv.polygon(cap, (246, 250, 255))
                # the shaded flank
                cv.polygon([top, (x + half, base + 200), (x + half * 0.35, base + 200)],
                           P.shade(tone, 0.9))
        cv.polygon(_hills(1150, 60, 460, 1.2), (200, 226, 240))
        cv.polygon(_hills(1220, 40, 340, 3.0), (235, 246, 252))
    else:           # twilight with an aurora, a moon and stars
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (120, 94, 188), (70, 56, 150), (30, 28, 84)))
        _sky_stars(cv, rnd, 160, H * 0.85)
        for k, (c, y0) in enumerate((((110, 240, 200, 70), 300), ((160, 120, 255, 70), 420))):
            pts = [(x, y0 + 60 * math.sin(x / 150 + k) + 20 * math.sin(x / 47)) for x in range(-20, W + 40, 20)]
            cv.line(pts, 46, c)
        cv.circle((590, 620), 64, (255, 250, 220, 60))
        cv.circle((590, 620), 48, (250, 244, 214))
        cv.circle((610, 606), 44, (70, 56, 150))
        cv.polygon(_ridge(rnd, 1100, 110, 80, 0.5), (44, 36, 104))
        cv.polygon(_hills(1210, 40, 360, 0.7), (28, 24, 70))
    return cv.image()


def top_strip_contrast(im):
    """Contrast of white and of black text against the average of the top 200 rows."""
    avg = im.convert("RGB").crop((0, 0, W, 200)).resize((1, 1), Image.BOX).getpixel((0, 0))
    return P.contrast(avg, P.WHITE), P.contrast(avg, (0, 0, 0))


def thumbnail(bg):
    """themeN.png: the theme's background in small (112 × 150) with rounded corners."""
    small = bg.resize((112, 179), Image.LANCZOS).crop((0, 20, 112, 170))
    mask = Canvas(112, 150)
    mask.rrect((3, 3, 109, 147), 12, P.WHITE)
    out = Image.new("RGBA", (112, 150), (0, 0, 0, 0))
    out.paste(small, (0, 0), mask.image().getchannel("A"))
    return out


def theme_frames():
    """The frame laid over a theme thumbnail: plain, selected (gold, ticked) and locked."""
    frames = []
    for kind in ("plain", "selected", "locked"):
        cv = Canvas(112, 150)
        if kind == "locked":
            cv.rrect((3, 3, 109, 147), 12, (27, 33, 66, 165))
            shackle = [(44, 66)] + [(56 - 12 * math.cos(math.radians(a)), 54 - 12 * math.sin(math.radians(a)))
                                    for a in range(0, 181, 15)] + [(68, 66)]
            cv.line(shackle, 8, P.INK)
            cv.line(shackle, 4, P.STEEL)
            cv.rrect((38, 64, 74, 98), 6, Gradient.vertical(64, 98, (255, 222, 120), P.GOLD), P.INK, 2.5)
            cv.circle((56, 78), 4.5, P.INK)
            cv.rrect((54, 78, 58, 90), 1.5, P.INK)
        ring = {"plain": P.WHITE, "selected": P.YELLOW, "locked": (150, 160, 190)}[kind]
        cv.ring((3, 3, 109, 147), 12, 7 if kind == "selected" else 5, ring, P.INK, 1.8)
        if kind == "selected":
            cv.circle((92, 20), 14, P.GREEN, P.INK, 2.5)
            cv.line([(85, 20), (90, 26), (99, 14)], 4, P.WHITE)
        frames.append(cv.image())
    return frames
