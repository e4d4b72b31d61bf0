"""Buttons, captions, icons, dialog panels, the title and the option-screen widgets, and the
pictures of the leaderboard and account screens.

Buttons are rounded "candy" pills with a darker lip, a gloss and an ink outline; captions
are white with an ink stroke. Where the game draws a black caption over a button itself
(leaderboard and account buttons) the button is light and carries no text.
Depends on canvas, palette and world (the round-button style).
"""
import math
import random

from canvas import Canvas, Gradient, drop_shadow, fit_text_size, font, star_points, text_width
import palette as P
from world import round_button


# ---- icons: each draws in white (with an ink edge) centred on (cx, cy) within radius r ----
def icon_play(cv, cx, cy, r):
    pts = [(cx - r * 0.55, cy - r * 0.75), (cx + r * 0.8, cy), (cx - r * 0.55, cy + r * 0.75)]
    cv.polygon(pts, P.WHITE, P.INK, 2.5)


def icon_gear(cv, cx, cy, r):
    teeth = []
    for i in range(32):
        a = 2 * math.pi * i / 32
        rr = r if (i // 2) % 2 == 0 else r * 0.74
        teeth.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    cv.polygon(teeth, P.WHITE, P.INK, 2.5)
    cv.circle((cx, cy), r * 0.34, P.INK)


def icon_again(cv, cx, cy, r):
    arc = [(cx + r * 0.72 * math.cos(math.radians(a)), cy + r * 0.72 * math.sin(math.radians(a)))
           for a in range(-60, 231, 10)]
    cv.line(arc, r * 0.34, P.WHITE, P.INK, 2.5)
    end = arc[0]
    cv.polygon([(end[0] - r * 0.42, end[1] - r * 0.05), (end[0] + r * 0.4, end[1] - r * 0.38),
                (end[0] + r * 0.3, end[1] + r * 0.42)], P.WHITE, P.INK, 2.5)


def icon_trophy(cv, cx, cy, r):
    gold = Gradient.vertical(cy - r, cy + r, (255, 236, 140), P.GOLD)
    for side in (-1, 1):
        cv.line([(cx + side * r * 0.62, cy - r * 0.5), (cx + side * r * 0.92, cy - r * 0.35),
                 (cx + side * r * 0.7, cy + r * 0.05), (cx + side * r * 0.3, cy + r * 0.12)],
                r * 0.14, P.YELLOW, P.INK, 2.2)
    cup = [(cx - r * 0.66, cy - r * 0.72), (cx + r * 0.66, cy - r * 0.72)] + [
        (cx + r * 0.66 * math.cos(math.radians(a)), cy - r * 0.3 + r * 0.62 * math.sin(math.radians(a)))
        for a in range(0, 181, 15)]
    cv.polygon(cup, gold, P.INK, 2.5)
    cv.rrect((cx - r * 0.14, cy + r * 0.28, cx + r * 0.14, cy + r * 0.56), 2, P.GOLD, P.INK, 2)
    cv.rrect((cx - r * 0.5, cy + r * 0.54, cx + r * 0.5, cy + r * 0.8), r * 0.08, gold, P.INK, 2.5)
    cv.polygon(star_points(cx, cy - r * 0.3, r * 0.28, r * 0.12), P.WHITE)


def icon_help(cv, cx, cy, r):
    cv.text((cx, cy + r * 0.06), "?", P.FONT_BOLD, r * 1.6, P.WHITE, 2.5, P.INK)


def icon_share(cv, cx, cy, r):
    a, b, c = (cx + r * 0.5, cy - r * 0.55), (cx - r * 0.55, cy), (cx + r * 0.5, cy + r * 0.55)
    cv.line([a, b, c], r * 0.14, P.WHITE, P.INK, 2.2)
    for p in (a, b, c):
        cv.circle(p, r * 0.26, P.WHITE, P.INK, 2.5)


def icon_people(cv, cx, cy, r):
    for dx, s, col in ((-0.36, 0.8, P.shade(P.WHITE, 0.88)), (0.2, 1.0, P.WHITE)):
        x = cx + dx * r
        cv.ellipse((x - r * 0.5 * s, cy + r * 0.05, x + r * 0.5 * s, cy + r * 0.95 * s), col, P.INK, 2.5)
        cv.circle((x, cy - r * 0.3 * s), r * 0.3 * s, col, P.INK, 2.5)


def icon_cross(cv, cx, cy, r):
    for a, b in (((-1, -1), (1, 1)), ((-1, 1), (1, -1))):
        cv.capsule((cx + a[0] * r * 0.42, cy + a[1] * r * 0.42), (cx + b[0] * r * 0.42, cy + b[1] * r * 0.42),
                   r * 0.26, P.WHITE, P.INK, 2.5)


def icon_door(cv, cx, cy, r):
    cv.rrect((cx - r * 0.45, cy - r * 0.7, cx + r * 0.35, cy + r * 0.7), r * 0.08, P.WHITE, P.INK, 2.5)
    cv.circle((cx + r * 0.15, cy + r * 0.05), r * 0.1, P.INK)
    cv.polygon([(cx + r * 0.45, cy - r * 0.28), (cx + r * 0.85, cy), (cx + r * 0.45, cy + r * 0.28)],
               P.WHITE, P.INK, 2.2)


# ---- buttons --------------------------------------------------------------------------
def pill(w, h, colour, caption=None, size=None, icon=None, radius=None, lip=6):
    """A rounded button with a darker lip under it, a gloss and an optional white caption."""
    cv = Canvas(w, h)
    r = radius if radius is not None else (h - 14) / 2
    top, bottom = 3, h - 5 - lip
    cv.rrect((4, top + lip, w - 4, bottom + lip), r, P.shade(colour, 0.62), P.INK, 3)
    cv.rrect((4, top, w - 4, bottom), r, Gradient.vertical(top, bottom, P.shade(colour, 1.3), colour),
             P.INK, 3)
    cv.rrect((4 + r * 0.5, top + 5, w - 4 - r * 0.5, top + (bottom - top) * 0.4), r * 0.4,
             (255, 255, 255, 70))
    if caption:
        cy = (top + bottom) / 2
        text_w = w - 28 - (h * 0.62 if icon else 0)
        s = fit_text_size(caption, P.FONT_BOLD, size or (bottom - top) * 0.52, text_w)
        if icon:
            tw = text_width(caption, P.FONT_BOLD, s)
            ir = (bottom - top) * 0.27
            total = tw + ir * 2 + 12
            x0 = w / 2 - total / 2
            icon(cv, x0 + ir, cy, ir)
            cv.text((x0 + ir * 2 + 12 + tw / 2, cy + 1), caption, P.FONT_BOLD, s, P.WHITE, 3, P.INK)
        else:
            cv.text((w / 2, cy + 1), caption, P.FONT_BOLD, s, P.WHITE, 3, P.INK)
    return drop_shadow(cv.image(), offset=(0, 3), blur=3, opacity=0.35)


def plain_button(w, h, colour, pressed=False, lip=5, radius=None, side=4):
    """A light button without a caption (the game writes a black caption over it); side is
    the clear margin left and right of the face. Rounded nearly to a capsule, like the menu's
    pills."""
    cv = Canvas(w, h)
    r = radius if radius is not None else (h - 12) * 0.42
    shift = lip - 2 if pressed else 0
    top, bottom = 3 + shift, h - 4 - lip + shift
    cv.rrect((side, 3 + lip, w - side, h - 4), r, P.shade(colour, 0.7), P.INK, 2.5)
    cv.rrect((side, top, w - side, bottom), r,
             Gradient.vertical(top, bottom, P.shade(colour, 1.35), colour), P.INK, 2.5)
    if not pressed:
        cv.rrect((side + r * 0.6, top + 4, w - side - r * 0.6, top + (bottom - top) * 0.36), r * 0.4,
                 (255, 255, 255, 90))
    # The soft shadow of the menu's buttons, so these sit on their panels the same way.
    return drop_shadow(cv.image(), offset=(0, 2), blur=2.5, opacity=0.3)


def small_buttons():
    """1.png leaderboard, 2.png help, 3.png share, 4.png social page: 110 × 110 rounds."""
    return {
        "1.png": round_button(110, P.ORANGE, icon_trophy),
        "2.png": round_button(110, P.TEAL, icon_help),
        "3.png": round_button(110, P.BLUE, icon_share),
        "4.png": round_button(110, P.PINK, icon_people),
    }


def close_button(size):
    return round_button(size, P.CORAL, icon_cross, margin=max(4, size // 16))


# ---- captions and panels ----------------------------------------------------------------
def caption(w, h, text, size, top=(255, 240, 150), bottom=P.GOLD, icon=None):
    """A picture of a word in gold letters with an ink stroke (titles of dialogs)."""
    cv = Canvas(w, h)
    s = fit_text_size(text, P.FONT_BOLD, size, w - 16 - (h if icon else 0))
    cx = w / 2
    if icon:
        from canvas import text_width
        tw = text_width(text, P.FONT_BOLD, s)
        ir = h * 0.3
        x0 = w / 2 - (tw + ir * 2 + 10) / 2
        icon(cv, x0 + ir, h / 2, ir)
        cx = x0 + ir * 2 + 10 + tw / 2
    cv.text((cx, h / 2 + 2), text, P.FONT_BOLD, s, Gradient.vertical(h * 0.2, h * 0.8, top, bottom),
            max(3, s * 0.09), P.INK)
    return drop_shadow(cv.image(), offset=(0, 3), blur=2.5, opacity=0.4)


def icon_arrow_up(cv, cx, cy, r):
    cv.polygon([(cx, cy - r), (cx + r * 0.8, cy), (cx + r * 0.32, cy), (cx + r * 0.32, cy + r),
                (cx - r * 0.32, cy + r), (cx - r * 0.32, cy), (cx - r * 0.8, cy)], P.MINT, P.INK, 2.5)


def icon_crown(cv, cx, cy, r):
    cv.polygon([(cx - r, cy + r * 0.6), (cx - r, cy - r * 0.5), (cx - r * 0.45, cy), (cx, cy - r * 0.8),
                (cx + r * 0.45, cy), (cx + r, cy - r * 0.5), (cx + r, cy + r * 0.6)], P.YELLOW, P.INK, 2.5)
    for x in (-0.5, 0, 0.5):
        cv.circle((cx + x * r, cy + r * 0.3), r * 0.12, P.CORAL)


def icon_sum(cv, cx, cy, r):
    cv.polygon(star_points(cx, cy, r, r * 0.45), P.YELLOW, P.INK, 2.5)


def panel(w, h, margin=14, radius=44):
    """pop-bg.png: the dark dialog panel (white labels read on it) with a light rim. The top
    rim is 12 units down (the menu's runner stands on it); the bottom reaches down to 714 so
    the game-over screen's row of round buttons (600–710) sits inside."""
    cv = Canvas(w, h)
    box = (margin, margin - 2, w - margin, h - 6)
    cv.rrect(box, radius, P.PANEL_RIM, P.INK, 3.5)
    inner = (box[0] + 9, box[1] + 9, box[2] - 9, box[3] - 9)
    cv.rrect(inner, radius - 9, Gradient.vertical(inner[1], inner[3], P.PANEL_TOP, P.PANEL_BOTTOM),
             P.shade(P.PANEL_RIM, 0.7), 2)
    cv.rrect((inner[0] + 20, inner[1] + 8, inner[2] - 20, inner[1] + 70), 28, (255, 255, 255, 22))
    # a scatter of faint stars for texture
    rnd = random.Random(5)
    for _ in range(16):
        x, y = rnd.uniform(inner[0] + 30, inner[2] - 30), rnd.uniform(inner[1] + 30, inner[3] - 30)
        cv.polygon(star_points(x, y, rnd.uniform(4, 8), 2, 4, rot=0), (255, 255, 255, 28))
    return drop_shadow(cv.image(), offset=(0, 3), blur=4, opacity=0.45)


def title():
    """zorbo-text.png: the game's name in bouncy gold letters with a lightning bolt."""
    W, H = 444, 220
    cv = Canvas(W, H)
    word = "Zorbolt"
    gap = -2
    size = 120
    while True:
        f = font(P.FONT_BOLD, size)
        widths = [f.getbbox(ch)[2] - f.getbbox(ch)[0] for ch in word]
        total = sum(widths) + gap * (len(word) - 1)
        if total <= W - 44:
            break
        size -= 2
    x = W / 2 - total / 2
    # the bolt behind the letters
    bolt = [(250, 10), (330, 10), (290, 80), (342, 80), (200, 208), (240, 112), (188, 112)]
    cv.polygon([(px + 8, py) for px, py in bolt], P.shade(P.ORANGE, 1.1), P.INK, 4)
    cv.polygon([(262, 20), (312, 20), (282, 72), (256, 72)], (255, 255, 255, 70))
    for i, ch in enumerate(word):
        layer = Canvas(W, H)
        cx = x + widths[i] / 2
        cy = 100 + (-10 if i % 2 else 6) + (4 if ch in "bl" else 0)
        fill = Gradient.vertical(cy - 45, cy + 45, (255, 250, 190), P.YELLOW, P.ORANGE)
        layer.text((cx, cy + 6), ch, P.FONT_BOLD, size, P.shade(P.ORANGE, 0.6), 9, P.INK)
        layer.text((cx, cy), ch, P.FONT_BOLD, size, fill, 9, P.INK)
        rot = (-5 if i % 2 else 4)
        cv.paste_layer(layer, rotate=rot, pivot=(cx, cy))
        x += widths[i] + gap
    # a ribbon under the word
    cv.rrect((96, 178, 348, 212), 17, P.TEAL, P.INK, 3)
    cv.text((222, 195), "CLIMB · LEAP · DODGE", P.FONT_BOLD, 17, P.WHITE)
    return drop_shadow(cv.image(), offset=(0, 5), blur=4, opacity=0.45)


# ---- option-screen widgets ------------------------------------------------------------------
def checkbox(ticked):
    """gui/chekbox.png (empty: sound off) and gui/chekboxnonfocus.png (ticked: sound on)."""
    cv = Canvas(80, 80)
    cv.rrect((8, 12, 72, 76), 16, P.shade(P.SLATE_DARK, 0.8), P.INK, 3)
    cv.rrect((8, 8, 72, 72), 16, Gradient.vertical(8, 72, (255, 255, 255), (222, 230, 246)), P.INK, 3)
    if ticked:
        cv.rrect((14, 14, 66, 66), 12, Gradient.vertical(14, 66, P.shade(P.GREEN, 1.25), P.GREEN))
        cv.line([(24, 40), (36, 53), (58, 26)], 10, P.WHITE, P.INK, 2.5)
    return cv.image()


def slider_parts():
    """gui/Trackslider.png, gui/Progressslider.png (both 240 × 28) and gui/Thumbslider.png."""
    track = Canvas(240, 28)
    track.rrect((2, 3, 238, 25), 11, (20, 24, 52), P.INK, 2.5)
    track.rrect((8, 6, 232, 11), 3, (255, 255, 255, 30))
    prog = Canvas(240, 28)
    prog.rrect((2, 3, 238, 25), 11, Gradient.vertical(3, 25, (255, 236, 140), P.ORANGE), P.INK, 2.5)
    prog.rrect((10, 6, 230, 11), 3, (255, 255, 255, 110))
    thumb = Canvas(52, 52)
    thumb.circle((26, 28), 21, P.shade(P.SLATE, 0.8), P.INK, 3)
    thumb.circle((26, 25), 21, Gradient.vertical(4, 46, (255, 255, 255), (214, 224, 244)), P.INK, 3)
    thumb.circle((26, 25), 8, P.ORANGE, P.INK, 2)
    return track.image(), prog.image(), drop_shadow(thumb.image(), (0, 2), 2, opacity=0.3)


# ---- leaderboard and account ----------------------------------------------------------------
def _starry(cv, box, n, seed, colour):
    """A scatter of faint stars inside box, the texture of the game's panels."""
    rnd = random.Random(seed)
    for _ in range(n):
        x, y = rnd.uniform(box[0] + 20, box[2] - 20), rnd.uniform(box[1] + 20, box[3] - 20)
        cv.polygon(star_points(x, y, rnd.uniform(4, 8), 2, 4, rot=0), colour)


def framed_panel(cv, box, radius, band=None):
    """The game's dialog panel with a cream face, for screens where the game writes black
    text: the light rim and ink outline of pop-bg.png around a warm light face, faint gold
    stars, and optionally a navy band (band = its bottom y) across the top."""
    cv.rrect(box, radius, P.PANEL_RIM, P.INK, 3.5)
    inner = (box[0] + 9, box[1] + 9, box[2] - 9, box[3] - 9)
    cv.rrect(inner, radius - 9, Gradient.vertical(inner[1], inner[3], P.CREAM, (250, 236, 206)),
             P.shade(P.PANEL_RIM, 0.7), 2)
    _starry(cv, inner, int((inner[2] - inner[0]) * (inner[3] - inner[1]) / 16000), 11, (247, 167, 32, 40))
    if band is not None:
        cv.rrect((inner[0], inner[1], inner[2], band), radius - 9,
                 Gradient.vertical(inner[1], band, P.PANEL_TOP, P.PANEL_BOTTOM))
        cv.rrect((inner[0], inner[1] + radius, inner[2], band), 0,
                 Gradient.vertical(inner[1], band, P.PANEL_TOP, P.PANEL_BOTTOM))
        cv.rrect((inner[0], band - 3, inner[2], band + 3), 0, P.PANEL_RIM)
        _starry(cv, (inner[0], inner[1], inner[2], band), 6, 12, (255, 255, 255, 40))
    cv.rrect((inner[0] + 24, inner[1] + 6, inner[2] - 24, inner[1] + 22), 8, (255, 255, 255, 40))


def lb_background(w=800, h=1280):
    """leaderboard/bg21.png: the night shaft behind the leaderboard, navy with faint stars."""
    cv = Canvas(w, h, ss=2)
    cv.rrect((0, 0, w, h), 0, Gradient.vertical(0, h, P.PANEL_TOP, P.NAVY_DARK))
    _starry(cv, (0, 0, w, h), 40, 21, (255, 255, 255, 36))
    return cv.image()


def lb_header(w=800, h=130):
    """leaderboard/header.png: the navy band the tabs sit on, rimmed like the dialogs."""
    cv = Canvas(w, h)
    cv.rrect((0, 0, w, h - 8), 0, Gradient.vertical(0, h, P.PANEL_TOP, P.NAVY_DARK))
    _starry(cv, (0, 0, w, h - 8), 12, 22, (255, 255, 255, 40))
    cv.rrect((0, h - 13, w, h - 4), 0, P.PANEL_RIM, P.INK, 2)
    cv.rrect((0, h - 4, w, h), 0, (43, 33, 64, 120))
    return cv.image()


def lb_board(w=900, h=1155):
    """leaderboard/board.png: the panel behind the submit and list screens. The game draws it
    50 units left of the screen, so its frame is drawn within the 800 columns that show."""
    cv = Canvas(w, h, ss=2)
    framed_panel(cv, (56, 4, w - 56, h - 4), 40)
    return cv.image()


def lb_popup_header():
    """leaderboard/popupheader.png: the navy strip under the white column titles (730 × 70)."""
    cv = Canvas(730, 70)
    cv.rrect((2, 2, 728, 66), 20, Gradient.vertical(2, 66, P.PANEL_TOP, P.NAVY), P.INK, 2.5)
    _starry(cv, (2, 2, 728, 66), 8, 23, (255, 255, 255, 40))
    cv.rrect((20, 6, 710, 20), 7, (255, 255, 255, 30))
    return cv.image()


def lb_stripe(odd):
    """leaderboard/liststripe1.png (odd rows) and liststripe2.png (even rows), 730 × 65: light
    rows (black text) with a gold badge behind the rank."""
    cv = Canvas(730, 65)
    col = (255, 252, 242) if not odd else (255, 238, 210)
    cv.rrect((4, 3, 726, 62), 16, col, P.INK, 2)
    cv.rrect((6, 5, 44, 60), 14, Gradient.vertical(5, 60, (255, 232, 150), (255, 205, 90)))
    cv.rrect((44, 8, 46, 57), 1, (43, 33, 64, 60))
    return cv.image()


def edit_box():
    """leaderboard/editbox1.png: drawn stretched to 375 × 55 and 570 × 103. A mid tone, so
    the black text and the white placeholder of the leaderboard both read on it."""
    cv = Canvas(120, 60)
    cv.rrect((3, 3, 117, 57), 14, Gradient.vertical(3, 57, (96, 120, 156), (106, 132, 168)), P.INK, 2.5)
    return cv.image()


def login_panel():
    """leaderboard/loginbg.png: the account dialog (574 × 720), the game's panel with a navy
    band at the top for the logo and a cream face under it for the black texts."""
    w, h = 574, 720
    cv = Canvas(w, h)
    framed_panel(cv, (4, 4, w - 4, h - 4), 40, band=110)
    return cv.image()


def leader_logo():
    """leaderboard/leaderlogo.png: the "Zentu" account badge, a trophy on a ribbon."""
    w, h = 258, 130
    cv = Canvas(w, h)
    cv.polygon([(6, 62), (40, 52), (40, 104), (6, 112), (22, 84)], P.shade(P.CORAL, 0.8), P.INK, 3)
    cv.polygon([(252, 62), (218, 52), (218, 104), (252, 112), (236, 84)], P.shade(P.CORAL, 0.8), P.INK, 3)
    cv.rrect((30, 50, 228, 106), 14, Gradient.vertical(50, 106, P.shade(P.CORAL, 1.2), P.RED), P.INK, 3)
    cv.text((129, 79), "ZENTU", P.FONT_BOLD, 34, P.WHITE, 3, P.INK)
    cv.circle((129, 34), 30, Gradient.vertical(4, 64, P.shade(P.PURPLE, 1.2), P.VIOLET), P.INK, 3)
    icon_trophy(cv, 129, 34, 22)
    return drop_shadow(cv.image(), (0, 3), 3, opacity=0.35)


def dim_overlay(w=800, h=1280):
    """leaderboard/pause.png: the navy shade laid over a screen behind the login dialog."""
    cv = Canvas(w, h, ss=1)
    cv.rrect((0, 0, w, h), 0, (20, 16, 40, 150))
    return cv.image()


def loading_frames():
    """loading1.png … loading4.png (278 × 80): four dots filling in turn on a dark pill."""
    frames = []
    for i in range(4):
        cv = Canvas(278, 80)
        cv.rrect((4, 8, 274, 74), 33, (27, 33, 66, 210), P.WHITE, 3)
        for j in range(4):
            x = 64 + j * 50
            lit = j <= i
            r = 15 if j == i else 12
            col = [P.YELLOW, P.ORANGE, P.CORAL, P.TEAL][j] if lit else (80, 90, 140)
            cv.circle((x, 41), r, col, P.INK, 2.5)
            if lit:
                cv.circle((x - r * 0.3, 41 - r * 0.35), r * 0.28, (255, 255, 255, 160))
        frames.append(cv.image())
    return frames

