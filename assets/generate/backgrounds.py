"""The four theme backgrounds (800 × 1280), their option-screen thumbnails, the splash
background and the leaderboard's backdrop. A background does not move while the runner
climbs, so none shows a ground, a horizon or a roof.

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


def _towers(cv, rnd, tone, window, n_windows=0.5, widths=(70, 120), xs=(60, 250, 470, 650)):
    """Distant towers that run past the top and the bottom of the picture: the runner climbs
    among them at any height, so no ground and no roof ever shows."""
    for x in xs:
        w = rnd.uniform(*widths)
        x0 = x + rnd.uniform(-30, 30)
        cv.rrect((x0, -10, x0 + w, H + 10), 0, tone)
        cv.rrect((x0 + w * 0.72, -10, x0 + w, H + 10), 0, P.shade(tone[:3], 0.93) + tuple(tone[3:]))
        # ledges every few storeys, and lit or dark windows between them
        for y in range(int(rnd.uniform(0, 160)), H, 160):
            cv.rrect((x0 - 4, y, x0 + w + 4, y + 7), 2, P.shade(tone[:3], 0.9) + tuple(tone[3:]))
        if window:
            cols = max(2, int(w // 26))
            for y in range(30, H, 44):
                for c in range(cols):
                    if rnd.random() < n_windows:
                        wx = x0 + 10 + c * (w - 20) / max(1, cols - 1) - 5
                        cv.rrect((wx, y, wx + 10, y + 16), 2, window)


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
    """bgN.png. The picture stays put while the shaft scrolls past it, so it shows only what
    reads right at any height: sky, weather and distant towers with neither foot nor top."""
    rnd = random.Random(100 + n)
    cv = Canvas(W, H, ss=2)
    if n == 1:      # clear day among pale towers
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (69, 128, 192), (110, 176, 232), (178, 226, 246)))
        _towers(cv, rnd, (58, 110, 178, 110), (200, 230, 255, 90))
        cv.circle((620, 250), 70, (255, 246, 200, 120))
        cv.circle((620, 250), 52, (255, 240, 170))
        for (x, y, s) in ((170, 330, 1.2), (560, 520, 0.9), (260, 700, 1.0), (640, 860, 0.8), (140, 980, 0.7),
                          (470, 1130, 1.1), (700, 1230, 0.9)):
            _cloud(cv, x, y, s)
    elif n == 2:    # sunset behind warm towers
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (134, 82, 160), (222, 104, 124),
                                                     (255, 160, 96), (255, 214, 130)))
        cv.circle((400, 900), 170, (255, 236, 160, 90))
        cv.circle((400, 900), 120, (255, 226, 130))
        _towers(cv, rnd, (120, 62, 120, 170), (255, 214, 140, 170), 0.35)
        for x, y, w, a in ((120, 300, 260, 110), (520, 380, 220, 100), (60, 560, 300, 90),
                           (480, 640, 280, 80), (250, 760, 200, 70), (90, 1080, 300, 90), (470, 1190, 260, 80)):
            cv.rrect((x, y, x + w, y + 14), 7, (255, 214, 180, a))
            cv.rrect((x + w * 0.25, y - 10, x + w * 0.8, y + 4), 7, (255, 214, 180, a))
    elif n == 3:    # snowfall between icy towers
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (52, 128, 150), (120, 196, 214), (220, 244, 250)))
        _towers(cv, rnd, (40, 104, 128, 110), None)
        for x in (60, 250, 470, 650):
            for y in range(40, H, 160):   # icicles under every ledge
                for k in range(4):
                    ix = x + 10 + k * 22 + rnd.uniform(-4, 4)
                    cv.polygon([(ix, y), (ix + 8, y), (ix + 4, y + rnd.uniform(14, 26))], (240, 250, 255, 120))
        for i in range(110):
            x, y = rnd.uniform(0, W), rnd.uniform(0, H)
            cv.circle((x, y), rnd.choice((2, 3, 4)), (255, 255, 255, rnd.randint(120, 220)))
    else:           # twilight with an aurora, a moon, stars and lit windows
        cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (120, 94, 188), (70, 56, 150), (30, 28, 84)))
        _sky_stars(cv, rnd, 160, H)
        for k, (c, y0) in enumerate((((110, 240, 200, 70), 300), ((160, 120, 255, 70), 420))):
            pts = [(x, y0 + 60 * math.sin(x / 150 + k) + 20 * math.sin(x / 47)) for x in range(-20, W + 40, 20)]
            cv.line(pts, 46, c)
        cv.circle((590, 620), 64, (255, 250, 220, 60))
        cv.circle((590, 620), 48, (250, 244, 214))
        cv.circle((610, 606), 44, (70, 56, 150))
        _towers(cv, rnd, (146, 120, 206, 130), (255, 220, 120, 200), 0.3)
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
