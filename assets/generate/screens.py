"""Full-screen pictures composed from the other pieces: the help picture that explains the
game (800 × 1280, the close button sits over its top-right corner) and the splash background.
Depends on canvas, palette and the already generated sprites passed in by name.
"""
import math

from canvas import Canvas, Gradient, drop_shadow, font, star_points
import palette as P
import ui

W, H = 800, 1280


def wrap(text, font_path, size, width):
    """Lines of `text` that fit `width` pixels at `size`."""
    f = font(font_path, size)
    lines, line = [], ""
    for word in text.split():
        trial = (line + " " + word).strip()
        if f.getlength(trial) <= width or not line:
            line = trial
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    return lines


def _card(cv, y, h, heading, body, draw_picture):
    """One rule of the game: a drawing on the left, a heading and a sentence on the right."""
    card = Canvas(740, h)
    card.rrect((4, 4, 736, h - 8), 28, (255, 255, 255), P.INK, 3)
    card.rrect((4, 4, 228, h - 8), 28, Gradient.vertical(4, h, (222, 232, 255), (200, 214, 250)))
    card.rrect((200, 4, 228, h - 8), 0, (255, 255, 255))
    card.ring((0.5, 0.5, 739.5, h - 4.5), 31.5, 3, P.INK)
    draw_picture(card, 116, (h - 4) / 2)
    card.text((252, 40), heading, P.FONT_BOLD, 30, P.INK, anchor="lm")
    for i, line in enumerate(wrap(body, P.FONT_REGULAR, 25, 460)):
        card.text((252, 82 + i * 33), line, P.FONT_REGULAR, 25, (70, 62, 96), anchor="lm")
    cv.paste(drop_shadow(card.image(), (0, 4), 4, opacity=0.3), (30, y))


def help_picture(sprites):
    cv = Canvas(W, H, ss=2)
    cv.rrect((0, 0, W, H), 0, Gradient.vertical(0, H, (110, 150, 232), (160, 120, 220)))
    for i in range(-6, 14):
        x = i * 120
        cv.polygon([(x, H), (x + 50, H), (x + 50 + H * 0.5, 0), (x + H * 0.5, 0)], (255, 255, 255, 16))
    cv.paste(ui.caption(520, 110, "HOW TO PLAY", 70), (120, 20))

    run = sprites["Run_3.png"]
    flip = sprites["flip (3).png"]

    def tap(c, x, y):
        # two walls, the runner on the left one, a dotted leap to the right one, a tap
        for wx in (x - 100, x + 84):
            c.rrect((wx, y - 70, wx + 16, y + 70), 5, P.SLATE, P.INK, 2)
        c.paste(run, (x - 58, y + 34), scale=0.46, rotate=-60, mirror=True, center=True)
        pts = [(x - 50 + 118 * t, y + 20 - 76 * math.sin(math.pi * t)) for t in (i / 12 for i in range(13))]
        for p in pts[2:-1]:
            c.circle(p, 3, P.ORANGE)
        c.paste(flip, (x + 8, y - 36), scale=0.36, center=True)
        for r, a in ((22, 90), (14, 160)):
            ring = [(x + 30 + r * math.cos(t * math.pi / 12), y + 44 + r * math.sin(t * math.pi / 12))
                    for t in range(25)]
            c.line(ring, 3, (255, 138, 61, a))
        c.text((x + 30, y + 44), "TAP", P.FONT_BOLD, 13, P.ORANGE)

    def hut(c, x, y):
        c.rrect((x - 100, y - 62, x - 84, y + 62), 5, P.SLATE, P.INK, 2)
        c.paste(sprites["hut1.png"], (x - 100, y - 62), scale=0.56)
        c.paste(sprites["die_2.png"], (x + 36, y + 10), scale=0.5, center=True)
        c.polygon(star_points(x + 10, y - 14, 16, 7, 8), (255, 244, 170), P.INK, 2)
        c.text((x + 70, y - 40), "-1", P.FONT_BOLD, 26, P.RED, 3, P.WHITE)

    def blade(c, x, y):
        # the enemy on its wall throws a spinning blade across the shaft
        c.rrect((x - 104, y - 70, x - 88, y + 70), 5, P.SLATE, P.INK, 2)
        c.paste(sprites["runn(2).png"], (x - 48, y - 26), scale=0.42, rotate=-90, center=True)
        for k in range(3):
            arc = [(x + 8 + 34 * math.cos(t), y + 22 + 34 * math.sin(t)) for t in
                   (math.radians(v + k * 40) for v in range(130, 200, 10))]
            c.line(arc, 3, (255, 255, 255, 200))
        c.paste(sprites["blade.png"], (x + 44, y + 22), scale=0.5, center=True)
        c.text((x + 20, y + 66), "GAME OVER", P.FONT_BOLD, 16, P.RED, 2, P.WHITE)

    def boost(c, x, y):
        for i in range(3):
            c.paste(sprites["star.png"], (x - 78 + i * 34, y - 44), scale=0.42, center=True)
        c.paste(sprites["boost.png"], (x + 30, y + 38), scale=0.42, center=True)
        c.paste(sprites["Run_5.png"], (x + 30, y + 4), scale=0.42, rotate=90, center=True)
        c.text((x - 44, y + 30), "+500", P.FONT_BOLD, 24, P.GREEN_DARK, 3, P.WHITE)

    def lives(c, x, y):
        c.paste(sprites["life.png"], (x - 20, y - 4), scale=1.2, center=True)
        c.text((x + 52, y - 4), "+1", P.FONT_BOLD, 38, P.RED, 4, P.WHITE)

    def height(c, x, y):
        c.paste(sprites["text-box.png"], (x, y + 22), scale=1.05, center=True)
        c.text((x, y + 23), "1234", P.FONT_BOLD, 30, P.RED)
        c.polygon([(x, y - 58), (x + 26, y - 24), (x + 10, y - 24), (x + 10, y - 6), (x - 10, y - 6),
                   (x - 10, y - 24), (x - 26, y - 24)], P.MINT, P.INK, 2.5)

    rules = [
        ("Tap to leap", "Tap anywhere and Zorbo leaps across the shaft to the other wall.", tap),
        ("Huts cost a life", "A hut sticking out of your wall knocks you off: you lose a life.", hut),
        ("Blades end the run", "The enemy runner throws a spinning blade. If it hits you, the run is over.", blade),
        ("Three stars: boost!", "Catch three stars in a row for a two-second boost worth 500 height.", boost),
        ("Extra lives", "Grab the hearts coming down the walls. A new life starts 1000 lower.", lives),
        ("Height is your score", "You climb all the time: the higher you get, the better. Beat your best!", height),
    ]
    y = 150
    for heading, body, pic in rules:
        _card(cv, y, 176, heading, body, pic)
        y += 186
    return cv.image()


def splash_background(bg, sprites):
    """loadingbg.png: the first theme with the title and the runner; the game puts the
    loading dots at y 865."""
    cv = Canvas(W, H, ss=2)
    cv.paste(bg, (0, 0))
    cv.paste(sprites["zorbo-text.png"], (400, 300), scale=1.45, center=True)
    cv.circle((400, 640), 150, (255, 255, 255, 60))
    cv.paste(sprites["Run_2.png"], (400, 630), scale=1.45, center=True)
    cv.text((400, 826), "LOADING", P.FONT_BOLD, 34, P.WHITE, 4, P.INK)
    cv.text((400, 1236), "a Zentu game", P.FONT_BOLD, 26, P.WHITE, 3, P.INK)
    return cv.image()
