"""The maker's other games: 21 icons for the more-games list with the card behind each, and
the cross-promotion screen's pictures (main picture, bar, close button, four tiles).

Icons are 72 × 72 (the list draws them at 1.6×); the card "games/gamebase.png" is 190 × 200
and holds the icon at its top and the title the game writes at y 175. The tiles are drawn
turned a quarter to the left, because the promotion screen turns them a quarter to the right.
Depends on canvas, palette, world and ui.
"""
import math

from canvas import Canvas, Gradient, drop_shadow, fit_text_size, star_points, text_width
import palette as P
import ui
import world

from PIL import Image

ICON = 72
TITLE_MAX = 166          # inside the 190-wide card's face; the game draws titles at 26 × 1.1 points
TITLE_POINTS = 26 * 1.1


def _bg(cv, top, bottom):
    cv.rrect((3, 3, ICON - 3, ICON - 3), 15, Gradient.vertical(3, ICON - 3, top, bottom), P.INK, 2)
    cv.rrect((8, 6, ICON - 8, 16), 5, (255, 255, 255, 60))


def _zorbolt(cv):
    _bg(cv, P.shade(P.TEAL, 1.3), P.TEAL_DARK)
    cv.polygon([(44, 8), (60, 8), (50, 30), (62, 30), (34, 66), (42, 40), (30, 40)], P.YELLOW, P.INK, 1.6)
    cv.circle((30, 38), 17, (255, 214, 170), P.INK, 2)
    cv.polygon([(13, 30), (47, 30), (47, 37), (13, 37)], P.ORANGE)
    cv.ellipse((31, 37, 40, 48), P.WHITE, P.INK, 1.2)
    cv.circle((37, 43), 2.6, P.INK)


def _sky_hop(cv):
    _bg(cv, (150, 214, 255), P.SKY)
    cv.circle((20, 52), 10, (255, 255, 255, 220))
    cv.circle((32, 54), 8, (255, 255, 255, 220))
    cv.circle((38, 34), 17, P.YELLOW, P.INK, 2)
    cv.polygon([(24, 36), (36, 32), (30, 46)], P.GOLD, P.INK, 1.5)
    cv.polygon([(54, 33), (64, 37), (54, 41)], P.ORANGE, P.INK, 1.5)
    cv.circle((45, 29), 4, P.WHITE, P.INK, 1.2)
    cv.circle((46, 29), 1.8, P.INK)


def _gem_dash(cv):
    _bg(cv, (190, 150, 255), P.VIOLET)
    top, mid, bot = 16, 30, 60
    cv.polygon([(20, mid), (28, top), (44, top), (52, mid), (36, bot)], (255, 120, 190), P.INK, 2)
    cv.polygon([(20, mid), (52, mid), (36, bot)], (230, 70, 160))
    cv.polygon([(28, top), (36, mid), (44, top)], (255, 190, 230))
    cv.line([(20, mid), (52, mid)], 1.5, P.INK)


def _tiny_tank(cv):
    _bg(cv, (250, 226, 160), (226, 180, 100))
    cv.rrect((14, 40, 58, 56), 8, (60, 70, 60), P.INK, 2)
    for x in (21, 29, 37, 45, 52):
        cv.circle((x, 48), 3, (140, 150, 140))
    cv.rrect((18, 28, 52, 42), 5, (110, 170, 90), P.INK, 2)
    cv.rrect((32, 22, 44, 32), 4, (110, 170, 90), P.INK, 2)
    cv.capsule((42, 27), (62, 22), 5, (90, 140, 76), P.INK, 1.6)


def _bubble_pop(cv):
    _bg(cv, (140, 220, 255), (60, 140, 230))
    for x, y, r in ((28, 40, 16), (50, 26, 10), (50, 52, 8), (18, 20, 6)):
        cv.circle((x, y), r, (255, 255, 255, 70))
        rim = [(x + r * math.cos(a / 24 * 2 * math.pi), y + r * math.sin(a / 24 * 2 * math.pi))
               for a in range(25)]
        cv.line(rim, 2.2, P.WHITE)
        cv.circle((x - r * 0.35, y - r * 0.35), r * 0.22, P.WHITE)


def _star_drift(cv):
    _bg(cv, (70, 70, 150), (28, 24, 70))
    for x, y in ((14, 18), (58, 14), (56, 50), (20, 56), (40, 12)):
        cv.circle((x, y), 1.6, P.WHITE)
    cv.polygon([(36, 10), (46, 26), (46, 46), (26, 46), (26, 26)], P.WHITE, P.INK, 2)
    cv.circle((36, 30), 5, P.SKY, P.INK, 1.5)
    cv.polygon([(26, 36), (18, 48), (26, 46)], P.CORAL, P.INK, 1.5)
    cv.polygon([(46, 36), (54, 48), (46, 46)], P.CORAL, P.INK, 1.5)
    cv.polygon([(30, 46), (36, 62), (42, 46)], P.YELLOW)


def _juice_jam(cv):
    _bg(cv, (255, 240, 150), P.YELLOW)
    cv.circle((36, 38), 22, P.ORANGE, P.INK, 2)
    cv.circle((36, 38), 17, (255, 200, 110))
    for i in range(8):
        a = math.radians(i * 45)
        cv.line([(36, 38), (36 + 16 * math.cos(a), 38 + 16 * math.sin(a))], 1.5, P.ORANGE)
    cv.polygon([(38, 16), (50, 8), (46, 18)], P.GREEN, P.INK, 1.5)


def _cube_fold(cv):
    _bg(cv, (255, 180, 120), P.ORANGE)
    c = (36, 38)
    top = [(c[0], c[1] - 20), (c[0] + 18, c[1] - 10), (c[0], c[1]), (c[0] - 18, c[1] - 10)]
    left = [(c[0] - 18, c[1] - 10), (c[0], c[1]), (c[0], c[1] + 22), (c[0] - 18, c[1] + 12)]
    right = [(c[0] + 18, c[1] - 10), (c[0], c[1]), (c[0], c[1] + 22), (c[0] + 18, c[1] + 12)]
    cv.polygon(top, (255, 250, 230), P.INK, 2)
    cv.polygon(left, (120, 200, 255), P.INK, 2)
    cv.polygon(right, (80, 150, 230), P.INK, 2)


def _deep_dive(cv):
    _bg(cv, (60, 170, 190), (20, 80, 120))
    cv.ellipse((14, 26, 50, 50), P.CORAL, P.INK, 2)
    cv.polygon([(48, 38), (62, 26), (62, 50)], P.CORAL, P.INK, 2)
    cv.circle((24, 35), 3, P.WHITE)
    cv.circle((24, 35), 1.5, P.INK)
    for x, y, r in ((20, 16, 3), (28, 10, 2)):
        cv.circle((x, y), r, (255, 255, 255, 160))


def _moon_miner(cv):
    _bg(cv, (130, 110, 200), (54, 40, 110))
    cv.circle((34, 38), 20, (250, 240, 210), P.INK, 2)
    for x, y, r in ((28, 32, 4), (40, 46, 5), (40, 30, 2.5)):
        cv.circle((x, y), r, (220, 206, 170))
    cv.capsule((46, 14), (62, 30), 4, P.WOOD, P.INK, 1.5)
    cv.polygon([(52, 10), (64, 16), (58, 20)], P.STEEL, P.INK, 1.5)


def _snow_slide(cv):
    _bg(cv, (220, 244, 255), (150, 200, 240))
    cv.ellipse((22, 18, 50, 60), P.NAVY, P.INK, 2)
    cv.ellipse((28, 28, 44, 58), P.WHITE)
    cv.circle((32, 27), 2.5, P.INK)
    cv.circle((40, 27), 2.5, P.INK)
    cv.polygon([(33, 32), (39, 32), (36, 37)], P.ORANGE)
    cv.capsule((14, 62), (58, 58), 4, P.CORAL, P.INK, 1.5)


def _word_owl(cv):
    _bg(cv, (200, 230, 150), (120, 170, 80))
    cv.ellipse((16, 16, 56, 62), P.WOOD, P.INK, 2)
    cv.polygon([(18, 22), (22, 10), (30, 18)], P.WOOD, P.INK, 1.5)
    cv.polygon([(54, 22), (50, 10), (42, 18)], P.WOOD, P.INK, 1.5)
    for x in (28, 44):
        cv.circle((x, 32), 8, P.WHITE, P.INK, 1.5)
        cv.circle((x, 32), 3.5, P.INK)
    cv.polygon([(33, 40), (39, 40), (36, 46)], P.ORANGE)
    cv.rrect((24, 48, 48, 58), 2, P.CREAM, P.INK, 1.2)
    cv.text((36, 53), "ABC", P.FONT_BOLD, 7, P.INK)


def _turbo_kart(cv):
    _bg(cv, (255, 140, 140), P.RED)
    cv.polygon([(10, 44), (18, 32), (40, 30), (54, 38), (62, 44), (62, 50), (10, 50)], P.YELLOW, P.INK, 2)
    cv.circle((22, 52), 7, P.INK)
    cv.circle((50, 52), 7, P.INK)
    cv.circle((22, 52), 3, P.STEEL)
    cv.circle((50, 52), 3, P.STEEL)
    cv.circle((34, 28), 6, P.SKY, P.INK, 1.5)


def _hex_link(cv):
    _bg(cv, (130, 230, 210), P.TEAL_DARK)
    for (x, y, c) in ((26, 28, P.YELLOW), (46, 28, P.CORAL), (36, 46, P.WHITE)):
        pts = [(x + 10 * math.cos(math.radians(60 * i + 30)), y + 10 * math.sin(math.radians(60 * i + 30)))
               for i in range(6)]
        cv.polygon(pts, c, P.INK, 2)


def _pixel_pet(cv):
    _bg(cv, (255, 190, 220), P.PINK)
    cv.polygon([(18, 30), (20, 12), (32, 22)], (255, 200, 120), P.INK, 2)
    cv.polygon([(54, 30), (52, 12), (40, 22)], (255, 200, 120), P.INK, 2)
    cv.circle((36, 38), 20, (255, 200, 120), P.INK, 2)
    cv.circle((29, 36), 3, P.INK)
    cv.circle((43, 36), 3, P.INK)
    cv.polygon([(33, 43), (39, 43), (36, 46)], P.CORAL)
    for s in (-1, 1):
        cv.line([(36 + s * 8, 45), (36 + s * 20, 43)], 1.2, P.INK)


def _golf_isle(cv):
    _bg(cv, (160, 230, 140), (70, 160, 80))
    cv.ellipse((12, 46, 60, 62), (120, 200, 110), P.INK, 1.5)
    cv.ellipse((30, 52, 40, 56), P.INK)
    cv.line([(36, 54), (36, 14)], 2.5, P.INK)
    cv.polygon([(37, 14), (56, 20), (37, 27)], P.CORAL, P.INK, 1.5)
    cv.circle((20, 50), 4, P.WHITE, P.INK, 1.2)


def _brick_bash(cv):
    _bg(cv, (90, 100, 180), (30, 36, 80))
    for row in range(3):
        for col in range(3):
            x = 12 + col * 17 + (6 if row % 2 else 0)
            cv.rrect((x, 12 + row * 10, x + 14, 20 + row * 10), 2,
                     [P.CORAL, P.YELLOW, P.MINT][row], P.INK, 1.2)
    cv.circle((30, 48), 4.5, P.WHITE, P.INK, 1.2)
    cv.rrect((20, 58, 52, 63), 2.5, P.SKY, P.INK, 1.2)


def _tower_up(cv):
    _bg(cv, (180, 220, 255), (110, 170, 240))
    cv.rrect((24, 26, 48, 62), 2, (200, 200, 214), P.INK, 2)
    for x in (24, 32, 40):
        cv.rrect((x, 18, x + 8, 28), 1, (200, 200, 214), P.INK, 1.5)
    cv.rrect((32, 44, 40, 62), 4, P.WOOD_DARK, P.INK, 1.5)
    cv.line([(36, 18), (36, 6)], 1.5, P.INK)
    cv.polygon([(37, 6), (48, 9), (37, 12)], P.CORAL)


def _zen_grid(cv):
    _bg(cv, (200, 250, 220), (120, 210, 170))
    cv.rrect((14, 14, 58, 58), 4, P.WHITE, P.INK, 2)
    for i in (1, 2):
        cv.line([(14 + i * 44 / 3, 15), (14 + i * 44 / 3, 57)], 1.2, P.INK)
        cv.line([(15, 14 + i * 44 / 3), (57, 14 + i * 44 / 3)], 1.2, P.INK)
    cv.text((21, 22), "7", P.FONT_BOLD, 10, P.BLUE)
    cv.text((51, 36), "3", P.FONT_BOLD, 10, P.BLUE)
    cv.text((36, 51), "9", P.FONT_BOLD, 10, P.BLUE)


def _dino_jump(cv):
    _bg(cv, (255, 236, 190), (240, 200, 130))
    cv.polygon([(14, 58), (20, 30), (34, 18), (54, 18), (60, 28), (60, 36), (42, 38), (40, 58)],
               P.GREEN, P.INK, 2)
    cv.circle((50, 25), 2.5, P.INK)
    cv.line([(46, 33), (58, 33)], 1.5, P.INK)
    for x in (22, 30):
        cv.polygon([(x, 28), (x + 4, 20), (x + 8, 27)], P.GREEN_DARK)


def _color_flow(cv):
    _bg(cv, (255, 255, 255), (230, 234, 246))
    for x, y, c in ((24, 30, P.CORAL), (46, 28, P.SKY), (35, 48, P.YELLOW)):
        pts = [(x + 11 * math.sin(t) * (1 - math.cos(t)) * 0.6, y - 12 + 12 * (1 - math.cos(t)) * 0.9)
               for t in (i * 2 * math.pi / 40 for i in range(40))]
        cv.polygon(pts, c, P.INK, 1.6)


GAMES = [
    ("Zorbolt", _zorbolt), ("Sky Hop", _sky_hop), ("Gem Dash", _gem_dash),
    ("Tiny Tank", _tiny_tank), ("Bubbles", _bubble_pop), ("Star Drift", _star_drift),
    ("Juice Jam", _juice_jam), ("Cube Fold", _cube_fold), ("Deep Dive", _deep_dive),
    ("Moon Dig", _moon_miner), ("Ice Slide", _snow_slide), ("Word Owl", _word_owl),
    ("Turbo Kart", _turbo_kart), ("Hex Link", _hex_link), ("Pixel Pet", _pixel_pet),
    ("Golf Isle", _golf_isle), ("Bricks", _brick_bash), ("Tower Up", _tower_up),
    ("Zen Grid", _zen_grid), ("Dino Jump", _dino_jump), ("Color Flow", _color_flow),
]


def app_icons(sizes=(48, 128, 192, 256, 512)):
    """The desktop icon at each size: the Zorbolt tile of the list, drawn at 1024 and averaged
    down, so that every size is sharp."""
    big = _big_icon()
    return {n: big.resize((n, n), Image.LANCZOS) for n in sizes}


def _big_icon():
    cv = Canvas(ICON, ICON, ss=16)
    _zorbolt(cv)
    return cv.img.resize((1024, 1024), Image.LANCZOS)


def maskable_icon(size=512):
    """The web app's icon for launchers that cut their own shape: the tile inside the middle
    four fifths (the part every mask keeps) on a full square of the tile's edge colour."""
    big = _big_icon().convert("RGBA")
    inner = int(size * 0.8)
    edge = big.getpixel((512, 40))
    out = Image.new("RGBA", (size, size), edge[:3] + (255,))
    tile = big.resize((inner, inner), Image.LANCZOS)
    out.alpha_composite(tile, ((size - inner) // 2, (size - inner) // 2))
    return out


def icon_name(i):
    return "games/g%02d.png" % (i + 1)


def game_icons():
    """{name: picture} for the 21 icons, and the (title, icon name) rows of the list."""
    pics, rows = {}, []
    for i, (title, draw) in enumerate(GAMES):
        width = text_width(title, P.FONT_GAME_LABEL, TITLE_POINTS)
        assert width <= TITLE_MAX, "title %r is %d wide, wider than its card" % (title, width)
        cv = Canvas(ICON, ICON)
        draw(cv)
        pics[icon_name(i)] = cv.image()
        rows.append((title, icon_name(i)))
    return pics, rows


def game_card():
    """games/gamebase.png: the card of one game in the list, 190 × 200, centred under its title."""
    w, h = 190, 200
    cv = Canvas(w, h)
    cv.rrect((3, 3, w - 3, h - 5), 24, (255, 255, 255), P.INK, 2.5)
    band = Canvas(w, h)
    band.rrect((3, 3, w - 3, 92), 24, Gradient.vertical(3, 60, (214, 222, 255), (236, 240, 255)))
    band.rrect((3, 60, w - 3, 92), 0, (236, 240, 255))
    cv.img.alpha_composite(band.img)
    cv.ring((0.5, 0.5, w - 0.5, h - 2.5), 26.5, 2.5, P.INK)
    cv.rrect((20, 148, w - 20, 150), 1, (220, 226, 244))
    return drop_shadow(cv.image(), (0, 3), 3, opacity=0.3)


# ---- cross-promotion screen ---------------------------------------------------------------
TILE_GAMES = [1, 2, 3, 5]          # Sky Hop, Gem Dash, Tiny Tank, Star Drift
TILE_COLOURS = [((150, 214, 255), P.BLUE), ((200, 160, 255), P.VIOLET),
                ((255, 226, 150), (230, 150, 60)), ((90, 90, 170), (30, 28, 80))]


def promo_tile(k):
    """crossadK.png: a 400 × 300 advert for one game, stored turned a quarter to the left."""
    w, h = 400, 300
    title, draw = GAMES[TILE_GAMES[k]]
    top, bottom = TILE_COLOURS[k]
    cv = Canvas(w, h)
    cv.rrect((6, 6, w - 6, h - 6), 30, Gradient.vertical(6, h - 6, top, bottom), P.INK, 4)
    for i in range(6):
        cv.circle((40 + i * 70, 250 - (i % 2) * 30), 24 + (i % 3) * 8, (255, 255, 255, 30))
    icon = Canvas(ICON, ICON)
    draw(icon)
    cv.paste(icon.image(), (20, 58), scale=2.2)
    cv.text((284, 98), title, P.FONT_BOLD, fit_size(title, 44, 200), P.WHITE, 4, P.INK)
    cv.text((284, 146), "FREE GAME", P.FONT_BOLD, 20, P.YELLOW, 2.5, P.INK)
    btn = ui.pill(170, 70, P.GREEN, "PLAY", 30)
    cv.paste(btn, (199, 188))
    return cv.image().rotate(90, expand=True)


def fit_size(text, size, width):
    return fit_text_size(text, P.FONT_BOLD, size, width)


def promo_main(bg):
    """crossadmain1.png: the whole promotion screen behind the tiles (800 × 1280)."""
    w, h = 800, 1280
    cv = Canvas(w, h, ss=2)
    cv.paste(bg, (0, 0))
    cv.rrect((0, 0, w, h), 0, (27, 33, 66, 110))
    cv.rrect((0, 680, w, h), 0, Gradient.vertical(680, h, (40, 44, 96), (24, 26, 60)))
    cv.text((400, 120), "ZENTU GAMES", P.FONT_BOLD, 64,
            Gradient.vertical(90, 150, (255, 246, 190), P.YELLOW), 6, P.INK)
    cv.text((400, 186), "more fun from the makers of Zorbolt", P.FONT_BOLD, 28, P.WHITE, 3, P.INK)
    title, draw = GAMES[9]            # the featured game
    card = Canvas(560, 360)
    card.rrect((6, 6, 554, 354), 40, Gradient.vertical(6, 354, (150, 130, 230), (60, 44, 130)), P.INK, 4)
    for i in range(30):
        card.circle(((i * 97) % 540 + 10, (i * 53) % 330 + 15), 1.8 + (i % 3), (255, 255, 255, 150))
    icon = Canvas(ICON, ICON)
    draw(icon)
    card.paste(icon.image(), (40, 60), scale=3.3)
    card.text((400, 110), "NEW!", P.FONT_BOLD, 34, P.YELLOW, 3, P.INK)
    card.text((400, 170), title, P.FONT_BOLD, 44, P.WHITE, 4, P.INK)
    card.text((400, 230), "dig deep into", P.FONT_BOLD, 22, P.WHITE)
    card.text((400, 262), "the moon for gold", P.FONT_BOLD, 22, P.WHITE)
    cv.paste(drop_shadow(card.image(), (0, 6), 6), (120, 236))
    cv.text((400, 626), "tap here to continue  ›", P.FONT_BOLD, 24, (255, 255, 255, 220), 2, P.INK)
    return cv.image()


def promo_bar():
    """adbar1.png: the dark bar behind "More Games" (the game writes the words)."""
    cv = Canvas(800, 40)
    cv.rrect((0, 0, 800, 40), 0, Gradient.vertical(0, 40, P.PANEL_TOP, P.NAVY_DARK))
    cv.rrect((0, 0, 800, 3), 0, P.PANEL_RIM)
    cv.rrect((0, 37, 800, 40), 0, P.PANEL_RIM)
    for x in (230, 570):
        cv.polygon(star_points(x, 20, 9, 4), P.YELLOW, P.INK, 1.5)
    return cv.image()


def promo_close():
    """adclose1.png: the promotion screen's close button (drawn at 0.6×)."""
    return world.round_button(80, P.CORAL, ui.icon_cross, margin=5)
