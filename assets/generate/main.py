"""Makes every picture, the font and the music of Zorbolt under assets/.

Run with Debian's Python (it has Pillow and numpy):  /usr/bin/python3 assets/generate/main.py
Deterministic: fixed seeds everywhere, so a second run writes the same bytes.
After writing, every name in manifest.txt must exist and the pictures whose size the game's
layout fixes are checked against it. The file list in README.md is rewritten.
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import backgrounds  # noqa: E402
import characters  # noqa: E402
import music  # noqa: E402
import palette as P  # noqa: E402
import promo  # noqa: E402
import screens  # noqa: E402
import ui  # noqa: E402
import world  # noqa: E402

ROOT = os.path.dirname(HERE)           # assets/
FONT_SOURCE = P.FONT_DIR_DEJAVU + "DejaVuSans.ttf"
FONT_LICENCE = "/usr/share/doc/fonts-dejavu-core/copyright"

# Sizes the game's layout relies on (width, height); None leaves a side free.
EXPECTED = {
    "bg1.png": (800, 1280), "bg2.png": (800, 1280), "bg3.png": (800, 1280), "bg4.png": (800, 1280),
    "zorbohelp.png": (800, 1280), "loadingbg.png": (800, 1280), "zorbopath.png": (800, 1441),
    "hut1.png": (176, 200), "hut2.png": (176, 200), "runn(1).png": (185, 200),
    "Run_1.png": (190, 190), "flip (1).png": (190, 190), "die_1.png": (190, 190),
    "stand.png": (190, 150), "text-box.png": (162, None), "play.png": (276, None),
    "option.png": (276, None), "again.png": (276, None), "zorbo-text.png": (444, None),
    "pop-bg.png": (560, 720), "leaderboard/button1.png": (160, 85),
    "leaderboard/button3.png": (160, 85), "leaderboard/buttonfocus1.png": (160, 85),
    "leaderboard/buttondisabled1.png": (160, 85), "leaderboard/liststripe1.png": (730, 65),
    "leaderboard/liststripe2.png": (730, 65), "leaderboard/popupheader.png": (730, None),
    "leaderboard/loginbg.png": (574, 720), "leaderboard/button4.png": (160, 69),
    "leaderboard/buttonfocus4.png": (160, 69), "loading1.png": (278, None),
    "games/gamebase.png": (190, None), "games/g01.png": (72, 72),
    "crossad1.png": (300, 400), "crossadmain1.png": (800, 1280), "adbar1.png": (800, 40),
    "theme1.png": (112, 150), "buttheme.png": (112, 150), "menu.png": (180, None),
    "exit.png": (180, None),
}


def location(name):
    """Where a name the game asks for lives, relative to assets/ (the game searches its files
    directory, "ads1", "gfx", "fonts" and then the asset root)."""
    if name.startswith(("fonts/", "sfx/")):
        return name
    if name.startswith(("crossad", "adbar", "adclose")):
        return "ads1/" + name
    return "gfx/" + name


def pictures():
    """Every picture, by the name the game uses for it."""
    out = {}
    runs = characters.runner_frames()
    for i, im in enumerate(runs):
        out["Run_%d.png" % (i + 1)] = im
    for i, im in enumerate(characters.flip_frames()):
        out["flip (%d).png" % (i + 1)] = im
    for i, im in enumerate(characters.die_frames()):
        out["die_%d.png" % (i + 1)] = im
    for i, im in enumerate(characters.enemy_frames()):
        out["runn(%d).png" % (i + 1)] = im
    out["stand.png"] = characters.stand_picture()
    out["zorbo.png"] = characters.cheer_picture()

    out["zorbopath.png"] = world.shaft()
    out["hut1.png"] = world.hut()
    out["hut2.png"] = world.hut(mirror=True)
    out["star.png"] = world.star(1)
    out["star1.png"] = world.star(2)
    out["life.png"] = world.life()
    out["blade.png"] = world.blade(0)
    out["blade1.png"] = world.blade(1)
    out["boost.png"] = world.boost_flame()
    out["text-box.png"] = world.text_box()
    out["live-score.png"] = world.live_score()
    out["pause.png"] = world.pause_button()

    themes = [backgrounds.theme(n) for n in range(1, 5)]
    for n, bg in enumerate(themes, 1):
        out["bg%d.png" % n] = bg
        out["theme%d.png" % n] = backgrounds.thumbnail(bg)
    plain, selected, locked = backgrounds.theme_frames()
    out["buttheme.png"], out["buttheme1.png"], out["buttheme2.png"] = plain, selected, locked

    out["play.png"] = ui.pill(276, 100, P.GREEN, "PLAY", icon=ui.icon_play)
    out["option.png"] = ui.pill(276, 100, P.BLUE, "OPTIONS", icon=ui.icon_gear)
    out["again.png"] = ui.pill(276, 100, P.GREEN, "AGAIN", icon=ui.icon_again)
    out["menu.png"] = ui.pill(180, 64, P.ORANGE, "MENU")
    out["exit.png"] = ui.pill(180, 64, P.CORAL, "EXIT")
    out.update(ui.small_buttons())
    out["close.png"] = ui.close_button(100)
    out["pop-bg.png"] = ui.panel(560, 720)
    out["zorbo-text.png"] = ui.title()
    out["GamePaused.png"] = ui.caption(360, 90, "PAUSED", 64)
    out["height.png"] = ui.caption(240, 60, "HEIGHT", 40, icon=ui.icon_arrow_up)
    out["best.png"] = ui.caption(250, 60, "BEST", 40, icon=ui.icon_crown)
    out["total.png"] = ui.caption(240, 60, "TOTAL", 40, icon=ui.icon_sum)
    for i, im in enumerate(ui.loading_frames()):
        out["loading%d.png" % (i + 1)] = im
    out["gui/chekbox.png"] = ui.checkbox(False)
    out["gui/chekboxnonfocus.png"] = ui.checkbox(True)
    track, progress, thumb = ui.slider_parts()
    out["gui/Trackslider.png"], out["gui/Progressslider.png"], out["gui/Thumbslider.png"] = \
        track, progress, thumb

    lb = "leaderboard/"
    out[lb + "bg21.png"] = ui.lb_background()
    out[lb + "header.png"] = ui.lb_header()
    out[lb + "board.png"] = ui.lb_board()
    out[lb + "popupheader.png"] = ui.lb_popup_header()
    out[lb + "liststripe1.png"] = ui.lb_stripe(True)
    out[lb + "liststripe2.png"] = ui.lb_stripe(False)
    # The faces keep 14 columns clear at each side: the tab row starts 10 units left of the
    # screen, and its first tab's face still shows whole.
    out[lb + "button1.png"] = ui.plain_button(160, 85, P.YELLOW, side=14)
    out[lb + "buttonfocus1.png"] = ui.plain_button(160, 85, P.ORANGE, pressed=True, side=14)
    out[lb + "buttondisabled1.png"] = ui.plain_button(160, 85, (170, 176, 196), side=14)
    out[lb + "button3.png"] = ui.plain_button(160, 85, (186, 206, 246), side=14)
    # Buttons 170 apart on the account dialogs: a 10-column margin leaves a clear gap between
    # neighbours, and the game wraps a caption ("Forgot Password") that would reach the edge.
    out[lb + "button4.png"] = ui.plain_button(160, 69, P.YELLOW, side=10)
    out[lb + "buttonfocus4.png"] = ui.plain_button(160, 69, P.ORANGE, pressed=True, side=10)
    out[lb + "editbox1.png"] = ui.edit_box()
    out[lb + "loginbg.png"] = ui.login_panel()
    out[lb + "leaderlogo.png"] = ui.leader_logo()
    out[lb + "pause.png"] = ui.dim_overlay()
    out[lb + "btexit.png"] = ui.pill(150, 100, P.CORAL, "EXIT", 34, icon=ui.icon_door)
    out[lb + "btcancel.png"] = ui.pill(150, 100, P.BLUE, "BACK", 34)

    icons, rows = promo.game_icons()
    out.update(icons)
    out["games/gamebase.png"] = promo.game_card()
    for k in range(4):
        out["crossad%d.png" % (k + 1)] = promo.promo_tile(k)
    out["crossadmain1.png"] = promo.promo_main(themes[3])
    out["adbar1.png"] = promo.promo_bar()
    out["adclose1.png"] = promo.promo_close()

    out["zorbohelp.png"] = screens.help_picture(out)
    out["loadingbg.png"] = screens.splash_background(themes[0], out)
    return out, rows, themes


def save_png(im, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if im.mode == "RGBA" and im.getchannel("A").getextrema() == (255, 255):
        im = im.convert("RGB")
    im.save(path, optimize=True)


def check_sizes(pics):
    for name, (w, h) in EXPECTED.items():
        size = pics[name].size
        assert (w is None or size[0] == w) and (h is None or size[1] == h), \
            "%s is %dx%d, the layout needs %sx%s" % (name, size[0], size[1], w, h)


def check_themes(themes):
    for n, bg in enumerate(themes, 1):
        white, black = backgrounds.top_strip_contrast(bg)
        assert white >= 3.5 and black >= 3.5, "bg%d.png: top strip contrast %.1f/%.1f" % (n, white, black)


def read_manifest():
    names = []
    with open(os.path.join(ROOT, "manifest.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            name, path = line.split("\t")
            assert path == location(name), "manifest: %s should live at %s" % (name, location(name))
            names.append((name, path))
    return names


def write_games(rows):
    with open(os.path.join(ROOT, "games.txt"), "w", encoding="utf-8") as f:
        f.write("# The more-games list: title<TAB>icon name (as the game asks for it), one game a line.\n")
        for title, icon in rows:
            f.write("%s\t%s\n" % (title, icon))


def copy_font():
    os.makedirs(os.path.join(ROOT, "fonts"), exist_ok=True)
    shutil.copyfile(FONT_SOURCE, os.path.join(ROOT, "fonts", "advertregular.ttf"))
    with open(FONT_LICENCE, encoding="utf-8") as src, \
            open(os.path.join(ROOT, "fonts", "LICENSE-advertregular.txt"), "w", encoding="utf-8") as out:
        out.write("fonts/advertregular.ttf is an unmodified copy of DejaVu Sans (Book), file\n"
                  "DejaVuSans.ttf of the Debian package fonts-dejavu-core. Its licence follows.\n\n")
        out.write(src.read())


def write_readme_files():
    """Rewrites the file list between the markers of README.md."""
    path = os.path.join(ROOT, "README.md")
    text = open(path, encoding="utf-8").read()
    begin, end = "<!-- files -->\n", "<!-- /files -->"
    head, rest = text.split(begin)
    _, tail = rest.split(end)
    rows, total = [], 0
    for d, _, files in sorted(os.walk(ROOT)):
        rel = os.path.relpath(d, ROOT)
        if rel.startswith("generate") or rel == ".":
            continue
        for fn in sorted(files):
            p = os.path.join(d, fn)
            size = os.path.getsize(p)
            total += size
            dims = ""
            if fn.endswith(".png"):
                from PIL import Image
                with Image.open(p) as im:
                    dims = "%d × %d" % im.size
            rows.append("| %s | %s | %s |" % (os.path.join(rel, fn), dims, _kb(size)))
    table = ["| file | pixels | bytes |", "|---|---|---|"] + rows + \
            ["", "%d files, %s in all." % (len(rows), _kb(total)), ""]
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + begin + "\n".join(table) + end + tail)


def _kb(n):
    return "%.1f KB" % (n / 1024) if n < 1024 * 1024 else "%.2f MB" % (n / 1024 / 1024)


def main():
    pics, rows, themes = pictures()
    check_sizes(pics)
    check_themes(themes)
    for name, im in pics.items():
        save_png(im, os.path.join(ROOT, location(name)))
    write_games(rows)
    for n, im in promo.app_icons().items():
        save_png(im, os.path.join(ROOT, "icons", "zorbolt-%d.png" % n))
    copy_font()
    os.makedirs(os.path.join(ROOT, "sfx"), exist_ok=True)
    music.make(os.path.join(ROOT, "sfx", "bgmusic.mp3"))
    missing = [n for n, p in read_manifest() if not os.path.isfile(os.path.join(ROOT, p))]
    assert not missing, "manifest names without a file: %s" % missing
    listed = {n for n, _ in read_manifest()}
    extra = sorted(n for n in pics if n not in listed)
    assert not extra, "pictures made but not in the manifest: %s" % extra
    write_readme_files()
    print("wrote %d pictures, the font and the music under %s" % (len(pics), ROOT))


if __name__ == "__main__":
    main()
