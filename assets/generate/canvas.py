"""Supersampled drawing surface with the shape primitives every picture is built from.

Coordinates are in final pixels (floats allowed); the canvas draws at `ss` times the size
and averages down, which gives clean anti-aliased edges. Depends on Pillow and numpy.
"""
import math

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

_fonts = {}


def font(path, size):
    key = (path, int(round(size)))
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, key[1])
    return _fonts[key]


class Gradient:
    """Colour ramp along a line (linear) or out from a centre (radial), in final pixels."""

    def __init__(self, stops, p0=None, p1=None, center=None, radius=None):
        self.stops = [(t, tuple(c) + ((255,) if len(c) == 3 else ())) for t, c in stops]
        self.p0, self.p1, self.center, self.radius = p0, p1, center, radius

    @staticmethod
    def vertical(y0, y1, *colours):
        n = len(colours) - 1
        return Gradient([(i / n, c) for i, c in enumerate(colours)], p0=(0, y0), p1=(0, y1))

    @staticmethod
    def radial(center, radius, *colours):
        n = len(colours) - 1
        return Gradient([(i / n, c) for i, c in enumerate(colours)], center=center, radius=radius)

    def render(self, x0, y0, w, h, ss):
        """RGBA array for the region whose top-left supersampled pixel is (x0, y0)."""
        xs = (np.arange(w) + x0 + 0.5) / ss
        ys = (np.arange(h) + y0 + 0.5) / ss
        gx, gy = np.meshgrid(xs, ys)
        if self.center is not None:
            t = np.hypot(gx - self.center[0], gy - self.center[1]) / self.radius
        else:
            dx, dy = self.p1[0] - self.p0[0], self.p1[1] - self.p0[1]
            t = ((gx - self.p0[0]) * dx + (gy - self.p0[1]) * dy) / (dx * dx + dy * dy)
        t = np.clip(t, 0, 1)
        ts = np.array([s[0] for s in self.stops])
        cs = np.array([s[1] for s in self.stops], dtype=np.float64)
        out = np.empty((h, w, 4))
        for ch in range(4):
            out[..., ch] = np.interp(t, ts, cs[:, ch])
        return out


def _is_solid(fill):
    return not isinstance(fill, Gradient)


class Canvas:
    def __init__(self, w, h, ss=4, bg=(0, 0, 0, 0)):
        self.w, self.h, self.ss = w, h, ss
        self.img = Image.new("RGBA", (w * ss, h * ss), bg)

    # ---- low level -------------------------------------------------------------------
    def s(self, v):
        return v * self.ss

    def _paint(self, draw_fn, bbox, fill):
        """Draw a shape (draw_fn(draw, ox, oy) in supersampled px) with any fill."""
        if fill is None:
            return
        if _is_solid(fill) and (len(fill) == 3 or fill[3] == 255):
            draw_fn(ImageDraw.Draw(self.img), 0, 0, tuple(fill[:3]) + (255,))
            return
        x0 = max(0, int(math.floor(bbox[0])) - 2)
        y0 = max(0, int(math.floor(bbox[1])) - 2)
        x1 = min(self.img.width, int(math.ceil(bbox[2])) + 2)
        y1 = min(self.img.height, int(math.ceil(bbox[3])) + 2)
        if x1 <= x0 or y1 <= y0:
            return
        mask = Image.new("L", (x1 - x0, y1 - y0), 0)
        draw_fn(ImageDraw.Draw(mask), -x0, -y0, 255)
        self.composite_mask(mask, fill, (x0, y0))

    def composite_mask(self, mask, fill, at=(0, 0)):
        """Paint `fill` through an L mask whose top-left sits at supersampled `at`."""
        w, h = mask.size
        if _is_solid(fill):
            c = tuple(fill) + ((255,) if len(fill) == 3 else ())
            rgba = np.empty((h, w, 4))
            rgba[..., :] = c
        else:
            rgba = fill.render(at[0], at[1], w, h, self.ss)
        rgba[..., 3] *= np.asarray(mask, dtype=np.float64) / 255
        layer = Image.fromarray(np.clip(rgba + 0.5, 0, 255).astype(np.uint8), "RGBA")
        self.img.alpha_composite(layer, dest=(int(at[0]), int(at[1])))

    def _stroked(self, draw_fn, bbox_fn, fill, outline, stroke):
        if outline is not None and stroke > 0:
            g = self.s(stroke)
            self._paint(lambda d, ox, oy, c: draw_fn(d, ox, oy, c, g), bbox_fn(g), outline)
        self._paint(lambda d, ox, oy, c: draw_fn(d, ox, oy, c, 0), bbox_fn(0), fill)

    # ---- primitives (final-pixel coordinates) ---------------------------------------
    def ellipse(self, box, fill, outline=None, stroke=0):
        b = [self.s(v) for v in box]

        def draw(d, ox, oy, c, g):
            d.ellipse([b[0] - g + ox, b[1] - g + oy, b[2] + g + ox, b[3] + g + oy], fill=c)
        self._stroked(draw, lambda g: (b[0] - g, b[1] - g, b[2] + g, b[3] + g), fill, outline, stroke)

    def circle(self, c, r, fill, outline=None, stroke=0):
        self.ellipse((c[0] - r, c[1] - r, c[0] + r, c[1] + r), fill, outline, stroke)

    def rrect(self, box, radius, fill, outline=None, stroke=0):
        b = [self.s(v) for v in box]
        r = self.s(radius)

        def draw(d, ox, oy, c, g):
            d.rounded_rectangle([b[0] - g + ox, b[1] - g + oy, b[2] + g + ox, b[3] + g + oy],
                                radius=max(0, r + g), fill=c)
        self._stroked(draw, lambda g: (b[0] - g, b[1] - g, b[2] + g, b[3] + g), fill, outline, stroke)

    def ring(self, box, radius, width, fill, outline=None, stroke=0):
        """A rounded-rectangle frame `width` thick with a clear middle."""
        b = [self.s(v) for v in box]
        r, wd, g = self.s(radius), self.s(width), self.s(stroke) if outline is not None else 0
        x0, y0 = int(b[0] - g) - 2, int(b[1] - g) - 2
        size = (int(b[2] - b[0] + 2 * g) + 5, int(b[3] - b[1] + 2 * g) + 5)

        def mask(grow_out, shrink_in):
            m = Image.new("L", size, 0)
            d = ImageDraw.Draw(m)
            d.rounded_rectangle([b[0] - grow_out - x0, b[1] - grow_out - y0, b[2] + grow_out - x0,
                                 b[3] + grow_out - y0], radius=r + grow_out, fill=255)
            ins = wd + shrink_in
            d.rounded_rectangle([b[0] + ins - x0, b[1] + ins - y0, b[2] - ins - x0, b[3] - ins - y0],
                                radius=max(0, r - ins), fill=0)
            return m
        if g:
            self.composite_mask(mask(g, -g), outline, (x0, y0))
        self.composite_mask(mask(0, 0), fill, (x0, y0))

    def polygon(self, pts, fill, outline=None, stroke=0):
        p = [(self.s(x), self.s(y)) for x, y in pts]

        def draw(d, ox, oy, c, g):
            q = [(x + ox, y + oy) for x, y in p]
            d.polygon(q, fill=c)
            if g > 0:
                d.line(q + [q[0]], fill=c, width=int(round(2 * g)))
                for x, y in q:
                    d.ellipse([x - g, y - g, x + g, y + g], fill=c)
        xs, ys = [x for x, _ in p], [y for _, y in p]
        self._stroked(draw, lambda g: (min(xs) - g, min(ys) - g, max(xs) + g, max(ys) + g),
                      fill, outline, stroke)

    def line(self, pts, width, fill, outline=None, stroke=0):
        """Polyline with round caps and joins (a capsule for two points)."""
        p = [(self.s(x), self.s(y)) for x, y in pts]
        hw = self.s(width) / 2

        def draw(d, ox, oy, c, g):
            q = [(x + ox, y + oy) for x, y in p]
            r = hw + g
            if len(q) > 1:
                d.line(q, fill=c, width=max(1, int(round(2 * r))))
            for x, y in q:
                d.ellipse([x - r, y - r, x + r, y + r], fill=c)
        xs, ys = [x for x, _ in p], [y for _, y in p]
        self._stroked(draw, lambda g: (min(xs) - hw - g, min(ys) - hw - g, max(xs) + hw + g,
                                       max(ys) + hw + g), fill, outline, stroke)

    def capsule(self, a, b, width, fill, outline=None, stroke=0):
        self.line([a, b], width, fill, outline, stroke)

    def text(self, xy, s, font_path, size, fill, stroke=0, stroke_fill=None, anchor="mm",
             spacing=0.15):
        """Text with an optional stroke; a Gradient fill colours the glyphs only."""
        f = font(font_path, self.s(size))
        x, y = self.s(xy[0]), self.s(xy[1])
        sw = int(round(self.s(stroke)))
        if stroke > 0 and stroke_fill is not None:
            d = ImageDraw.Draw(self.img)
            d.multiline_text((x, y), s, font=f, fill=stroke_fill, anchor=anchor, align="center",
                             stroke_width=sw, stroke_fill=stroke_fill,
                             spacing=self.s(size) * spacing)
        mask = Image.new("L", self.img.size, 0)
        ImageDraw.Draw(mask).multiline_text((x, y), s, font=f, fill=255, anchor=anchor,
                                            align="center", spacing=self.s(size) * spacing)
        bb = mask.getbbox()
        if bb:
            self.composite_mask(mask.crop(bb), fill, (bb[0], bb[1]))

    # ---- whole-image operations -------------------------------------------------------
    def paste(self, im, xy, scale=1.0, rotate=0.0, center=False, mirror=False):
        """Composite a final-resolution RGBA picture (scaled to the canvas' supersampling);
        `rotate` is in degrees counter-clockwise, applied after the optional mirror."""
        if mirror:
            im = im.transpose(Image.FLIP_LEFT_RIGHT)
        w = max(1, int(round(im.width * scale * self.ss)))
        h = max(1, int(round(im.height * scale * self.ss)))
        big = im.resize((w, h), Image.LANCZOS)
        if rotate:
            big = big.rotate(rotate, resample=Image.BICUBIC, expand=True)
        x, y = self.s(xy[0]), self.s(xy[1])
        if center:
            x, y = x - big.width / 2, y - big.height / 2
        self.img.alpha_composite(big, dest=(int(round(x)), int(round(y))))

    def paste_layer(self, other, rotate=0.0, pivot=None, offset=(0, 0)):
        """Composite another canvas of the same supersampling, rotated about a pivot."""
        im = other.img
        if rotate:
            px = self.s(pivot[0]) if pivot else im.width / 2
            py = self.s(pivot[1]) if pivot else im.height / 2
            im = im.rotate(rotate, resample=Image.BICUBIC, center=(px, py))
        self.img.alpha_composite(im, dest=(int(self.s(offset[0])), int(self.s(offset[1]))))

    def image(self):
        if self.ss == 1:
            return self.img.copy()
        return self.img.resize((self.w, self.h), Image.BOX)


# ---- effects on final-resolution pictures ---------------------------------------------
def drop_shadow(im, offset=(0, 6), blur=6, colour=(43, 33, 64), opacity=0.35):
    """The picture over a soft shadow of itself (same size; keep margins for the shadow)."""
    a = im.getchannel("A")
    sh = Image.new("L", im.size, 0)
    sh.paste(a, (int(offset[0]), int(offset[1])))
    sh = sh.filter(ImageFilter.GaussianBlur(blur))
    sh = sh.point(lambda v: int(v * opacity))
    base = Image.new("RGBA", im.size, tuple(colour[:3]) + (0,))
    base.putalpha(sh)
    base.alpha_composite(im)
    return base


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def text_width(s, font_path, size):
    f = font(font_path, size)
    b = f.getbbox(s)
    return b[2] - b[0]


def fit_text_size(s, font_path, size, max_width):
    while size > 8 and text_width(s, font_path, size) > max_width:
        size -= 1
    return size
