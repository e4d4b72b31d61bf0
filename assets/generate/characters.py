"""The runner "Zorbo" and the enemy runner: one jointed figure drawn from poses.

A pose gives the lean of the body and the angles of thighs, knees, arms and elbows; the
figure faces right with its feet down (the game rotates and mirrors it onto the walls).
Depends on canvas and palette.
"""
import math
from dataclasses import dataclass, replace

from PIL import Image

from canvas import Canvas, star_points
import palette as P


@dataclass
class Costume:
    suit: tuple
    suit_far: tuple
    pants: tuple
    pants_far: tuple
    skin: tuple
    band: tuple
    shoes: tuple
    gloves: tuple
    masked: bool = False      # the enemy wears a mask with a glowing eye
    spikes: bool = False      # the enemy's spiky hair
    emblem: tuple = P.YELLOW


ZORBO = Costume(suit=P.TEAL, suit_far=P.TEAL_DARK, pants=(52, 86, 160), pants_far=(36, 62, 120),
                skin=(255, 214, 170), band=P.ORANGE, shoes=P.CORAL, gloves=P.WHITE)
ENEMY = Costume(suit=(199, 54, 90), suit_far=(140, 34, 64), pants=(74, 42, 106),
                pants_far=(52, 28, 78), skin=(182, 160, 214), band=(110, 40, 150),
                shoes=(60, 40, 80), gloves=(74, 42, 106), masked=True, spikes=True,
                emblem=(255, 220, 60))


@dataclass
class Pose:
    lean: float = 0.0                 # body lean, degrees forward
    hip: tuple = (0.0, 0.0)           # hip offset (bob)
    thigh_n: float = 0.0              # leg angles from straight down, forward positive
    knee_n: float = 0.0               # knee bend (the shin swings back)
    thigh_f: float = 0.0
    knee_f: float = 0.0
    toe_n: float = 0.0                # foot tilt, toes down positive
    toe_f: float = 0.0
    arm_n: float = 0.0                # upper arms from straight down, forward positive
    elbow_n: float = 0.0              # elbow bend (the forearm swings forward)
    arm_f: float = 0.0
    elbow_f: float = 0.0
    head_tilt: float = 0.0
    eyes: str = "open"                # open, closed, x, squint, happy
    mouth: str = "smile"              # smile, open, grit, o, flat
    scarf: float = 0.0                # phase of the headband tails' wave
    scarf_lift: float = 0.0           # how far the tails stream upward (degrees)


# Lengths at scale 1.
HEAD_R = 27
TORSO = 36
TORSO_W = 34
THIGH = 25
SHIN = 25
LEG_W = 15
UPPER_ARM = 20
FOREARM = 19
ARM_W = 12
HAND_R = 7.5
STROKE = 2.4


def _dir(deg):
    """Unit vector of a limb angle: 0 points down, positive swings forward (+x)."""
    a = math.radians(deg)
    return math.sin(a), math.cos(a)


def _up(deg):
    """Unit vector of a body axis leaning `deg` forward from straight up."""
    a = math.radians(deg)
    return math.sin(a), -math.cos(a)


def _fwd(deg):
    """Unit vector facing forward across a body axis that leans `deg` forward."""
    a = math.radians(deg)
    return math.cos(a), math.sin(a)


def _add(p, d, k):
    return p[0] + d[0] * k, p[1] + d[1] * k


def clip_polygon(poly, a, b, c):
    """Sutherland-Hodgman: the part of poly with a*x + b*y <= c."""
    out = []
    n = len(poly)
    for i in range(n):
        p, q = poly[i], poly[(i + 1) % n]
        fp, fq = a * p[0] + b * p[1] - c, a * q[0] + b * q[1] - c
        if fp <= 0:
            out.append(p)
        if (fp < 0 < fq) or (fq < 0 < fp):
            t = fp / (fp - fq)
            out.append((p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t))
    return out


def capsule_poly(a, b, r, n=24):
    """Outline of a capsule from a to b with radius r, as a polygon."""
    ang = math.atan2(b[1] - a[1], b[0] - a[0])
    pts = []
    for i in range(n + 1):
        t = ang + math.pi / 2 + math.pi * i / n
        pts.append((a[0] + r * math.cos(t), a[1] + r * math.sin(t)))
    for i in range(n + 1):
        t = ang - math.pi / 2 + math.pi * i / n
        pts.append((b[0] + r * math.cos(t), b[1] + r * math.sin(t)))
    return pts


def circle_poly(cx, cy, r, n=72):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n))
            for i in range(n)]


class Figure:
    """Draws one pose of a costume at a hip position and scale onto a canvas."""

    def __init__(self, cv: Canvas, costume: Costume, hip, scale):
        self.cv, self.c, self.origin, self.k = cv, costume, hip, scale
        self.sw = STROKE * scale

    def L(self, v):
        return v * self.k

    def limb(self, a, b, w, col):
        self.cv.capsule(a, b, self.L(w), col, P.INK, self.sw)

    def leg(self, hip, thigh, knee, toe, pants, far):
        k = self.L
        kn = _add(hip, _dir(thigh), k(THIGH))
        shin = thigh - knee
        an = _add(kn, _dir(shin), k(SHIN))
        # the shoe points forward across the shin, toes tilted down by `toe`
        a = math.radians(shin - toe)
        fwd = (math.cos(a), -math.sin(a))
        sole = (math.sin(a), math.cos(a))
        heel, toe_p = _add(an, fwd, -k(4)), _add(an, fwd, k(13))
        shoes = P.shade(self.c.shoes, 0.8) if far else self.c.shoes
        self.limb(hip, kn, LEG_W, pants)
        self.limb(kn, an, LEG_W - 1, pants)
        self.cv.capsule(heel, toe_p, k(13), shoes, P.INK, self.sw)
        s0 = _add(_add(heel, sole, k(4.2)), fwd, k(1))
        s1 = _add(_add(toe_p, sole, k(4.2)), fwd, -k(1))
        self.cv.capsule(s0, s1, k(2.6), P.shade(shoes, 1.55))

    def arm(self, shoulder, upper, elbow, suit, far):
        k = self.L
        el = _add(shoulder, _dir(upper), k(UPPER_ARM))
        d2 = _dir(upper + elbow)
        wr = _add(el, d2, k(FOREARM))
        self.limb(shoulder, el, ARM_W, suit)
        self.limb(el, wr, ARM_W - 1, suit)
        gl = P.shade(self.c.gloves, 0.85) if far else self.c.gloves
        self.cv.circle(_add(wr, d2, k(2)), k(HAND_R), gl, P.INK, self.sw)

    def band_range(self):
        """The headband (or mask) as a range of heights across the head, in radii."""
        return (-0.24, 0.3) if self.c.masked else (0.36, 0.7)

    def knot(self, center, tilt):
        up, fwd = _up(tilt), _fwd(tilt)
        lo, hi = self.band_range()
        r = self.L(HEAD_R)
        return _add(_add(center, fwd, -r * 0.93), up, r * (lo + hi) / 2)

    def scarf(self, start, pose):
        """Two ribbon tails streaming back from the band's knot, waving with the phase."""
        for j, (length, width, ph) in enumerate(((46, 9, 0.0), (36, 7, 1.7))):
            lift = math.radians(pose.scarf_lift - 10 * j)
            d = (-math.cos(lift), -math.sin(lift))
            n = (-d[1], d[0])
            centre = []
            for i in range(9):
                t = i / 8
                wave = math.sin(pose.scarf * 2 * math.pi + ph + t * 4.2) * 6 * t
                p = _add(start, d, self.L(length) * t)
                centre.append(_add(p, n, self.L(wave)))
            left, right = [], []
            for i, (x, y) in enumerate(centre):
                w = self.L(width) * (1 - i / 9) / 2 + self.L(1)
                q = centre[min(i + 1, 8)] if i < 8 else (2 * x - centre[7][0], 2 * y - centre[7][1])
                dx, dy = q[0] - x, q[1] - y
                m = math.hypot(dx, dy) or 1
                nx, ny = -dy / m, dx / m
                left.append((x + nx * w, y + ny * w))
                right.append((x - nx * w, y - ny * w))
            col = self.c.band if j == 0 else P.shade(self.c.band, 0.82)
            self.cv.polygon(left + right[::-1], col, P.INK, self.sw * 0.9)

    def head(self, center, tilt, pose):
        k = self.L
        cx, cy = center
        r = k(HEAD_R)
        up, fwd = _up(tilt), _fwd(tilt)
        if self.c.spikes:
            for a in (-160, -128, -98):
                base = math.radians(a + tilt)
                tip = (cx + math.cos(base) * r * 1.42, cy + math.sin(base) * r * 1.42)
                b1 = (cx + math.cos(base - 0.45) * r * 0.8, cy + math.sin(base - 0.45) * r * 0.8)
                b2 = (cx + math.cos(base + 0.45) * r * 0.8, cy + math.sin(base + 0.45) * r * 0.8)
                self.cv.polygon([b1, tip, b2], P.shade(self.c.pants, 0.9), P.INK, self.sw)
        self.cv.circle(center, r, self.c.skin, P.INK, self.sw)
        poly = circle_poly(cx, cy, r - 0.2)
        lo, hi = self.band_range()
        c0 = up[0] * cx + up[1] * cy
        strip = clip_polygon(poly, -up[0], -up[1], -(c0 + lo * r))
        strip = clip_polygon(strip, up[0], up[1], c0 + hi * r)
        if len(strip) > 2:
            self.cv.polygon(strip, (40, 26, 56) if self.c.masked else self.c.band)
            # the band's two edges as thin ink lines across the head
            for h in (lo, hi):
                w = math.sqrt(max(0.0, 1 - h * h)) * r - self.sw * 0.6
                mid = _add(center, up, h * r)
                self.cv.line([_add(mid, fwd, -w), _add(mid, fwd, w)], self.sw * 0.7, P.INK)
        # a soft highlight on the upper front of the head
        hl = _add(_add(center, fwd, r * 0.1), up, r * (0.86 if not self.c.masked else 0.6))
        self.cv.ellipse((hl[0] - k(6), hl[1] - k(2.5), hl[0] + k(6), hl[1] + k(2.5)),
                        (255, 255, 255, 90))
        pts = circle_poly(cx, cy, r, 96)
        self.cv.line(pts + [pts[0]], self.sw, P.INK)
        self.cv.circle(self.knot(center, tilt), k(5.5), P.shade(self.c.band, 0.85), P.INK,
                       self.sw * 0.8)
        self.face(center, r, up, fwd, pose)

    def face(self, center, r, up, fwd, pose):
        k = self.L

        def at(f, u):
            # f along the facing direction, u towards the top of the head, in radii
            return (center[0] + (fwd[0] * f + up[0] * u) * r, center[1] + (fwd[1] * f + up[1] * u) * r)
        if self.c.masked:
            e = at(0.52, 0.04)
            if pose.eyes in ("x", "closed"):
                self._x_eye(e, k(5))
            else:
                self.cv.ellipse((e[0] - k(8), e[1] - k(3.8), e[0] + k(8), e[1] + k(3.8)),
                                (255, 226, 70), P.INK, self.sw * 0.6)
                self.cv.circle(_add(e, fwd, k(3)), k(2), (255, 255, 220))
            m = at(0.6, -0.5)
            self.cv.line([_add(m, fwd, -k(5)), _add(_add(m, fwd, k(3)), up, -k(1))], k(2.2), P.INK)
            return
        e = at(0.45, 0.02)
        ew, eh = k(7.5), k(9.5)
        if pose.eyes == "open":
            self.cv.ellipse((e[0] - ew, e[1] - eh, e[0] + ew, e[1] + eh), P.WHITE, P.INK, self.sw * 0.8)
            pp = _add(_add(e, fwd, k(2.8)), up, -k(0.8))
            self.cv.circle(pp, k(4.6), P.INK)
            self.cv.circle(_add(_add(pp, fwd, k(1.6)), up, k(1.8)), k(1.6), P.WHITE)
        elif pose.eyes == "happy":
            self.cv.line([_add(_add(e, fwd, -ew), up, -k(2)), _add(e, up, k(4)),
                          _add(_add(e, fwd, ew), up, -k(2))], k(3), P.INK)
        elif pose.eyes in ("closed", "squint"):
            self.cv.line([_add(_add(e, fwd, -ew * 0.8), up, k(4)), _add(_add(e, fwd, ew * 0.8), up, 0),
                          _add(_add(e, fwd, -ew * 0.8), up, -k(4))], k(3), P.INK)
        elif pose.eyes == "x":
            self._x_eye(e, k(6))
        m = at(0.56, -0.52)
        if pose.mouth == "smile":
            arc = [_add(_add(m, fwd, -k(7) * math.cos(math.radians(v))), up,
                        -k(4.5) * math.sin(math.radians(v))) for v in range(20, 161, 20)]
            self.cv.line(arc, k(2.6), P.INK)
        elif pose.mouth in ("open", "o"):
            rr = k(4.5 if pose.mouth == "open" else 3.5)
            self.cv.ellipse((m[0] - rr, m[1] - rr * 0.85, m[0] + rr, m[1] + rr), (150, 40, 60),
                            P.INK, self.sw * 0.7)
        elif pose.mouth == "grit":
            self.cv.rrect((m[0] - k(6), m[1] - k(3), m[0] + k(5), m[1] + k(3)), k(2), P.WHITE,
                          P.INK, self.sw * 0.7)
        elif pose.mouth == "flat":
            self.cv.line([_add(m, fwd, -k(5)), _add(m, fwd, k(4))], k(2.4), P.INK)

    def _x_eye(self, e, s):
        self.cv.line([(e[0] - s, e[1] - s), (e[0] + s, e[1] + s)], self.L(3), P.INK)
        self.cv.line([(e[0] - s, e[1] + s), (e[0] + s, e[1] - s)], self.L(3), P.INK)

    def torso(self, hip, lean):
        k = self.L
        d = _up(lean)
        fw = _fwd(lean)
        neck = _add(hip, d, k(TORSO))
        self.cv.capsule(hip, neck, k(TORSO_W), self.c.suit, P.INK, self.sw)
        # the lower part of the body is the trousers' colour (shorts over the hips)
        body = capsule_poly(hip, neck, k(TORSO_W) / 2)
        c0 = d[0] * hip[0] + d[1] * hip[1]
        shorts = clip_polygon(body, d[0], d[1], c0 + k(5))
        if len(shorts) > 2:
            self.cv.polygon(shorts, self.c.pants)
            w = k(TORSO_W) / 2 - self.sw * 0.9
            m = _add(hip, d, k(5))
            self.cv.line([_add(m, fw, -w), _add(m, fw, w)], self.sw * 0.8, P.INK)
        # chest emblem: a little lightning bolt, turned with the body
        c = _add(_add(hip, d, k(TORSO * 0.6)), fw, k(5))
        down = (-d[0], -d[1])
        bolt = [(0, -9), (5, -9), (2, -2), (6, -2), (-2, 9), (0, 1), (-4, 1)]
        pts = [_add(_add(c, fw, x * self.k * 0.8), down, y * self.k * 0.8) for x, y in bolt]
        self.cv.polygon(pts, self.c.emblem, P.INK, self.sw * 0.55)

    def draw(self, pose: Pose):
        k = self.L
        hip = (self.origin[0] + k(pose.hip[0]), self.origin[1] + k(pose.hip[1]))
        lean = pose.lean
        up = _up(lean)
        neck = _add(hip, up, k(TORSO))
        shoulder = _add(hip, up, k(TORSO * 0.86))
        tilt = lean + pose.head_tilt
        head_c = _add(neck, _up(tilt), k(HEAD_R * 0.8))
        back = (-k(2), 0)
        # far side first, darker
        self.arm(_add(shoulder, back, 1), pose.arm_f + lean, pose.elbow_f, self.c.suit_far, True)
        self.leg(_add(hip, back, 1), pose.thigh_f + lean * 0.3, pose.knee_f, pose.toe_f,
                 self.c.pants_far, True)
        self.scarf(self.knot(head_c, tilt), pose)
        # the near leg comes out from under the bean-shaped body
        self.leg(hip, pose.thigh_n + lean * 0.3, pose.knee_n, pose.toe_n, self.c.pants, False)
        self.torso(hip, lean)
        self.head(head_c, tilt, pose)
        self.arm(shoulder, pose.arm_n + lean, pose.elbow_n, self.c.suit, False)


def drawn_bbox(costume, pose, scale, size=(400, 400)):
    """Bounding box of a pose drawn with the hip at the middle of a scratch canvas."""
    cv = Canvas(*size, ss=1)
    Figure(cv, costume, (size[0] / 2, size[1] / 2), scale).draw(pose)
    return cv.img.getchannel("A").getbbox(), size


# ---- poses ------------------------------------------------------------------------------
def run_pose(i, n=8):
    ph = 2 * math.pi * i / n
    s, c = math.sin(ph), math.cos(ph)
    sf, cf = math.sin(ph + math.pi), math.cos(ph + math.pi)

    def knee(swing):
        # the knee folds most while the leg swings forward and straightens for the strike
        return 18 + 78 * max(0.0, swing) ** 1.3

    def toe(reach, swing):
        # toes point down when pushing off behind and while the foot swings through
        return 25 * max(0.0, -reach) + 10 * max(0.0, swing)
    # the body is highest when the legs are furthest apart
    return Pose(lean=16, hip=(0, -3.5 * abs(s) + 1.5),
                thigh_n=12 + 46 * s, knee_n=knee(c), toe_n=toe(s, c),
                thigh_f=12 + 46 * sf, knee_f=knee(cf), toe_f=toe(sf, cf),
                arm_n=-8 - 50 * s, elbow_n=92 - 10 * s, arm_f=-8 - 50 * sf, elbow_f=92 - 10 * sf,
                head_tilt=-6, eyes="open", mouth="smile", scarf=i / n, scarf_lift=14)


def stand_pose():
    return Pose(lean=2, thigh_n=6, knee_n=6, thigh_f=-7, knee_f=4, arm_n=12, elbow_n=28,
                arm_f=-10, elbow_f=24, head_tilt=-4, eyes="open", mouth="smile",
                scarf=0.2, scarf_lift=-28)


def tuck_pose(i):
    return Pose(lean=18, thigh_n=118, knee_n=140, thigh_f=108, knee_f=136, toe_n=10, toe_f=10,
                arm_n=70, elbow_n=60, arm_f=60, elbow_f=70, head_tilt=18, eyes="closed",
                mouth="grit", scarf=i / 7, scarf_lift=30)


def cheer_pose():
    return Pose(lean=-2, thigh_n=10, knee_n=8, thigh_f=-10, knee_f=6, arm_n=80, elbow_n=50,
                arm_f=-25, elbow_f=40, head_tilt=-10, eyes="happy", mouth="open",
                scarf=0.5, scarf_lift=-10)


# Knocked back by a hit: arms fly up, the body tips over backwards, then lies spread out.
DIE_POSES = [
    Pose(lean=-22, thigh_n=22, knee_n=30, thigh_f=-8, knee_f=20, arm_n=150, elbow_n=30,
         arm_f=130, elbow_f=40, head_tilt=-14, eyes="squint", mouth="o", scarf_lift=40),
    Pose(lean=-30, thigh_n=40, knee_n=50, thigh_f=10, knee_f=40, arm_n=170, elbow_n=20,
         arm_f=150, elbow_f=30, head_tilt=-10, eyes="x", mouth="o", scarf_lift=60, scarf=0.3),
    Pose(lean=-18, thigh_n=60, knee_n=70, thigh_f=25, knee_f=60, arm_n=120, elbow_n=50,
         arm_f=100, elbow_f=60, head_tilt=4, eyes="x", mouth="o", scarf_lift=80, scarf=0.6),
    Pose(lean=-8, thigh_n=40, knee_n=40, thigh_f=-30, knee_f=30, arm_n=95, elbow_n=20,
         arm_f=-85, elbow_f=20, head_tilt=8, eyes="x", mouth="flat", scarf_lift=20, scarf=0.8),
    Pose(lean=0, thigh_n=32, knee_n=14, thigh_f=-32, knee_f=14, arm_n=110, elbow_n=10,
         arm_f=-110, elbow_f=10, head_tilt=10, eyes="x", mouth="flat", scarf_lift=-30, scarf=0.9),
]
DIE_ROTATION = [8, 30, 62, 96, 112]


def dizzy_stars(cv, center, r, phase, scale=1.0):
    """Three little stars circling over a knocked-out head."""
    for j in range(3):
        a = phase + j * 2 * math.pi / 3
        x = center[0] + math.cos(a) * r
        y = center[1] + math.sin(a) * r * 0.35
        cv.polygon(star_points(x, y, 8 * scale, 3.4 * scale), P.YELLOW, P.INK, 1.6 * scale)


# ---- frames -----------------------------------------------------------------------------
def render(size, costume, pose, scale, hip, rotate=0.0, pivot=None, under=None, over=None):
    """One pose as a picture; `under`/`over` draw extras before/after the figure (unrotated)."""
    out = Canvas(*size)
    if under:
        under(out)
    layer = Canvas(*size)
    Figure(layer, costume, hip, scale).draw(pose)
    if rotate:
        layer.img = layer.img.rotate(rotate, resample=Image.BICUBIC,
                                     center=(layer.s(pivot[0]), layer.s(pivot[1])))
    out.paste_layer(layer)
    if over:
        over(out)
    return out.image()


def ground_hip(costume, poses, scale, size, margin):
    """Hip height that puts the lowest foot of all the poses on the bottom edge."""
    def below_hip(pose):
        bb, scratch = drawn_bbox(costume, pose, scale)
        return bb[3] - scratch[1] / 2
    return size[1] - margin - max(below_hip(p) for p in poses)


RUN_SCALE = 1.16
RUN_SIZE = (190, 190)
RUN_HIP_X = 92


def runner_frames():
    poses = [run_pose(i) for i in range(8)]
    hy = ground_hip(ZORBO, poses, RUN_SCALE, RUN_SIZE, 1)
    return [render(RUN_SIZE, ZORBO, p, RUN_SCALE, (RUN_HIP_X, hy)) for p in poses]


def centred_hip(costume, pose, scale, centre):
    """Hip position that puts the middle of a pose's drawing at `centre`."""
    bb, size = drawn_bbox(costume, pose, scale)
    return (centre[0] - ((bb[0] + bb[2]) / 2 - size[0] / 2),
            centre[1] - ((bb[1] + bb[3]) / 2 - size[1] / 2))


def head_centre(pose, hip, scale):
    """Where Figure.draw puts the head for a pose."""
    neck = _add(hip, _up(pose.lean), TORSO * scale)
    return _add(neck, _up(pose.lean + pose.head_tilt), HEAD_R * 0.8 * scale)


def rotate_point(p, pivot, deg):
    """A point turned like Image.rotate turns the picture (counter-clockwise on screen)."""
    a = math.radians(deg)
    dx, dy = p[0] - pivot[0], p[1] - pivot[1]
    return (pivot[0] + dx * math.cos(a) + dy * math.sin(a),
            pivot[1] - dx * math.sin(a) + dy * math.cos(a))


def flip_frames():
    """A tucked forward somersault in seven steps, spun about the middle of the picture."""
    frames = []
    c = (RUN_SIZE[0] / 2, RUN_SIZE[1] / 2)
    for i in range(7):
        pose = tuck_pose(i)
        ang = -360 * i / 7

        def arcs(cv, ang=ang):
            # two short white speed arcs trailing the spin
            for k in (0, 180):
                a0 = math.radians(-ang + 150 + k)
                pts = [(c[0] + math.cos(a0 + t * 0.11) * 74, c[1] - math.sin(a0 + t * 0.11) * 74)
                       for t in range(9)]
                cv.line(pts, 5, (255, 255, 255, 150))
        frames.append(render(RUN_SIZE, ZORBO, pose, RUN_SCALE,
                             centred_hip(ZORBO, pose, RUN_SCALE, c), rotate=ang, pivot=c,
                             under=arcs))
    return frames


def die_frames():
    """Knocked backwards: recoil, tumble, and a dizzy final picture that the game holds."""
    frames = []
    c = (RUN_SIZE[0] / 2, RUN_SIZE[1] / 2)
    for i, (pose, rot) in enumerate(zip(DIE_POSES, DIE_ROTATION)):
        hip = centred_hip(ZORBO, pose, RUN_SCALE, c)
        body = render(RUN_SIZE, ZORBO, pose, RUN_SCALE, hip, rotate=rot, pivot=c)
        # keep the tumbling body (and the stars over its head) inside the picture
        bb = body.getchannel("A").getbbox()
        dx = c[0] - (bb[0] + bb[2]) / 2
        dy = c[1] + 10 - (bb[1] + bb[3]) / 2
        head = rotate_point(head_centre(pose, hip, RUN_SCALE), c, rot)
        head = (head[0] + dx, head[1] + dy)
        cv = Canvas(*RUN_SIZE)
        cv.paste(body, (dx, dy))
        if i == 0:
            cv.polygon(star_points(head[0] + 30, head[1] - 36, 18, 8, 8, rot=10),
                       (255, 244, 170), P.INK, 2)
        if i >= 2:
            dizzy_stars(cv, (head[0] + 6, head[1] - 36), 30, i * 1.3)
        frames.append(cv.image())
    return frames


def stand_picture():
    size = (190, 150)
    pose = stand_pose()
    return render(size, ZORBO, pose, 1.0, (95, ground_hip(ZORBO, [pose], 1.0, size, 1)))


def cheer_picture():
    """The runner on the game-over screen, cheering."""
    size = (160, 200)
    pose = cheer_pose()
    return render(size, ZORBO, pose, 1.2, (84, ground_hip(ZORBO, [pose], 1.2, size, 4)))


ENEMY_SIZE = (185, 200)
ENEMY_SCALE = 1.14


def enemy_frames():
    poses = [replace(run_pose(i), lean=20, mouth="flat", scarf_lift=10) for i in range(8)]
    hy = ground_hip(ENEMY, poses, ENEMY_SCALE, ENEMY_SIZE, 1)
    return [render(ENEMY_SIZE, ENEMY, p, ENEMY_SCALE, (90, hy)) for p in poses]
