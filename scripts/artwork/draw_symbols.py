"""Draws our symbol outlines and writes them as SVG sources into resources/artwork/symbols/.

Run by hand after changing a shape here; the build reads only the SVG files. Each file holds one glyph on a
1000-unit em: y points down, the baseline is y = 0, and the viewBox width is the advance. Icons are centred
on y = -364, the middle of the text line of our number face, so that a button that centres its text line
centres the icon too. Filled contours run clockwise on screen and holes counter-clockwise; the fonts fill by
the non-zero rule, so overlapping pieces of one stroke simply merge.
"""
import math
import os
import sys

C = -364.0      # optical centre line of the icons
STROKE = 96.0   # line weight of the outline icons
K = 0.5522847498  # cubic handle length of a quarter circle


class Shape:
    """A set of closed contours, each a start point and a list of segments ('L', p) or ('C', c1, c2, p)."""

    def __init__(self):
        self.contours = []

    def add(self, other):
        self.contours.extend(other.contours)
        return self

    def contour(self, start, segments, hole=False):
        c = (start, segments)
        if (area(c) < 0) != hole:
            c = reverse(c)
        self.contours.append(c)
        return self

    def transformed(self, fn):
        s = Shape()
        for start, segs in self.contours:
            s.contours.append((fn(start), [(seg[0],) + tuple(fn(p) for p in seg[1:]) for seg in segs]))
        return s

    def svg(self):
        parts = []
        for start, segs in self.contours:
            parts.append("M%s" % pt(start))
            for seg in segs:
                parts.append(("L%s" if seg[0] == "L" else "C%s %s %s") % tuple(pt(p) for p in seg[1:]))
            parts.append("Z")
        return " ".join(parts)


def pt(p):
    def num(v):
        v = round(v, 1)
        return ("%d" % v) if v == int(v) else ("%.1f" % v)
    return "%s %s" % (num(p[0]), num(p[1]))


def flatten(contour, steps=16):
    start, segs = contour
    pts = [start]
    cur = start
    for seg in segs:
        if seg[0] == "L":
            pts.append(seg[1])
        else:
            c1, c2, p = seg[1:]
            for i in range(1, steps + 1):
                t = i / steps
                u = 1 - t
                pts.append((u ** 3 * cur[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t ** 3 * p[0],
                            u ** 3 * cur[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t ** 3 * p[1]))
        cur = pts[-1]
    return pts


def area(contour):
    """Signed area on screen (y down): positive for clockwise."""
    pts = flatten(contour)
    return 0.5 * sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
                     for i in range(len(pts)))


def reverse(contour):
    start, segs = contour
    points = [start] + [seg[-1] for seg in segs]
    out = []
    for i in range(len(segs) - 1, -1, -1):
        seg = segs[i]
        to = points[i]
        out.append(("L", to) if seg[0] == "L" else ("C", seg[2], seg[1], to))
    return (points[-1], out)


def polygon(points, hole=False):
    return Shape().contour(points[0], [("L", p) for p in points[1:]], hole)


def arc_segments(cx, cy, rx, ry, a0, a1):
    """Cubic pieces of an elliptic arc from angle a0 to a1 (degrees, clockwise on screen)."""
    n = max(1, int(math.ceil(abs(a1 - a0) / 90.0 - 1e-9)))
    segs = []
    step = (a1 - a0) / n
    for i in range(n):
        t0 = math.radians(a0 + i * step)
        t1 = math.radians(a0 + (i + 1) * step)
        h = 4.0 / 3.0 * math.tan((t1 - t0) / 4.0)
        p0 = (cx + rx * math.cos(t0), cy + ry * math.sin(t0))
        p1 = (cx + rx * math.cos(t1), cy + ry * math.sin(t1))
        c1 = (p0[0] - h * rx * math.sin(t0), p0[1] + h * ry * math.cos(t0))
        c2 = (p1[0] + h * rx * math.sin(t1), p1[1] - h * ry * math.cos(t1))
        segs.append(("C", c1, c2, p1))
    return segs


def ellipse(cx, cy, rx, ry, hole=False):
    return Shape().contour((cx + rx, cy), arc_segments(cx, cy, rx, ry, 0, 360), hole)


def circle(cx, cy, r, hole=False):
    return ellipse(cx, cy, r, r, hole)


def ring(cx, cy, r, width):
    return circle(cx, cy, r + width / 2).add(circle(cx, cy, r - width / 2, hole=True))


def arc_band(cx, cy, r, width, a0, a1, caps=True):
    """A stroked circular arc with round caps."""
    ro, ri = r + width / 2, r - width / 2
    outer = arc_segments(cx, cy, ro, ro, a0, a1)
    inner = arc_segments(cx, cy, ri, ri, a1, a0)
    end_in = (cx + ri * math.cos(math.radians(a1)), cy + ri * math.sin(math.radians(a1)))
    start = (cx + ro * math.cos(math.radians(a0)), cy + ro * math.sin(math.radians(a0)))
    s = Shape().contour(start, outer + [("L", end_in)] + inner + [("L", start)])
    if caps:
        for a in (a0, a1):
            s.add(circle(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)), width / 2))
    return s


def rounded_rect(x, y, w, h, r, hole=False):
    r = min(r, w / 2, h / 2)
    k = K * r
    segs = [("L", (x + w - r, y)), ("C", (x + w - r + k, y), (x + w, y + r - k), (x + w, y + r)),
            ("L", (x + w, y + h - r)), ("C", (x + w, y + h - r + k), (x + w - r + k, y + h), (x + w - r, y + h)),
            ("L", (x + r, y + h)), ("C", (x + r - k, y + h), (x, y + h - r + k), (x, y + h - r)),
            ("L", (x, y + r)), ("C", (x, y + r - k), (x + r - k, y), (x + r, y))]
    return Shape().contour((x + r, y), segs, hole)


def line(p, q, width=STROKE, caps=True):
    dx, dy = q[0] - p[0], q[1] - p[1]
    n = math.hypot(dx, dy)
    ox, oy = -dy / n * width / 2, dx / n * width / 2
    s = polygon([(p[0] + ox, p[1] + oy), (q[0] + ox, q[1] + oy), (q[0] - ox, q[1] - oy), (p[0] - ox, p[1] - oy)])
    if caps:
        s.add(circle(p[0], p[1], width / 2)).add(circle(q[0], q[1], width / 2))
    return s


def polyline(points, width=STROKE):
    s = Shape()
    for a, b in zip(points, points[1:]):
        s.add(line(a, b, width))
    return s


def rotate(shape, degrees, cx, cy):
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    return shape.transformed(lambda p: (cx + (p[0] - cx) * ca - (p[1] - cy) * sa,
                                        cy + (p[0] - cx) * sa + (p[1] - cy) * ca))


def mirror_x(shape, axis=500.0):
    """Mirrored about a vertical axis; the contours are reversed so that fills stay clockwise."""
    s = Shape()
    s.contours = [reverse(c) for c in shape.transformed(lambda p: (2 * axis - p[0], p[1])).contours]
    return s


def star(cx, cy, ro, ri, n=5):
    pts = []
    for i in range(2 * n):
        r = ro if i % 2 == 0 else ri
        a = math.radians(-90 + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(pts)


# ---- the icons of the number face (font types 3, 4, 5) ----

def gear():
    s = Shape()
    pts = []
    teeth = 8
    r_out, r_root = 372.0, 290.0
    for i in range(teeth):
        t = i * 360.0 / teeth
        for a, r in ((t - 22.5 + 4, r_root), (t - 13, r_root), (t - 9, r_out), (t + 9, r_out), (t + 13, r_root)):
            pts.append((500 + r * math.cos(math.radians(a)), C + r * math.sin(math.radians(a))))
    s.add(polygon(pts))
    s.add(circle(500, C, 128, hole=True))
    return s


def undo_arrow():
    s = Shape()
    # a hook: straight run to the right, a half turn down, back to the left
    s.add(line((330, C - 150), (560, C - 150)))
    s.add(arc_band(560, C + 50, 200, STROKE, -90, 90))
    s.add(line((560, C + 250), (400, C + 250)))
    s.add(polygon([(130, C - 150), (350, C - 330), (350, C + 30)]))
    return s


def triangle_down():
    return polygon([(290, C - 130), (710, C - 130), (500, C + 150)])


def triangle_right():
    return polygon([(380, C - 220), (660, C), (380, C + 220)])


def sliders():
    s = Shape()
    for y, knob in ((C - 230, 640), (C, 360), (C + 230, 560)):
        s.add(line((170, y), (830, y), 80))
        s.add(circle(knob, y, 105))
    return s


def book():
    s = Shape()
    s.add(polygon([(120, C - 300), (300, C - 300), (470, C - 250), (470, C + 330), (300, C + 280), (120, C + 280)]))
    s.add(polygon([(880, C - 300), (700, C - 300), (530, C - 250), (530, C + 330), (700, C + 280), (880, C + 280)]))
    return s


def globe():
    s = ring(500, C, 340, 84)
    s.add(ellipse(500, C, 190, 382)).add(ellipse(500, C, 112, 300, hole=True))
    s.add(line((170, C), (830, C), 76, caps=False))
    return s


def link():
    s = Shape()
    for dx in (-150, 150):
        r = rounded_rect(500 + dx - 210, C - 120, 420, 240, 120)
        r.add(rounded_rect(500 + dx - 210 + 80, C - 120 + 80, 420 - 160, 240 - 160, 40, hole=True))
        s.add(rotate(r, -45, 500, C))
    return s


def pulse():
    return polyline([(130, C + 10), (320, C + 10), (420, C - 290), (580, C + 320), (680, C + 10), (870, C + 10)], 90)


def reset_arrow():
    s = arc_band(500, C, 290, STROKE, -50, 245)
    a = math.radians(-50)
    tip = (500 + 290 * math.cos(a), C + 290 * math.sin(a))
    s.add(polygon([(tip[0] - 170, tip[1] - 110), (tip[0] + 150, tip[1] - 150), (tip[0] + 60, tip[1] + 160)]))
    return s


def midi_socket():
    s = ring(500, C, 338, 84)
    for a in (-180, -135, -90, -45, 0):
        s.add(circle(500 + 205 * math.cos(math.radians(a)), C + 205 * math.sin(math.radians(a)), 56))
    s.add(rounded_rect(440, C + 196, 120, 100, 20))
    return s


def arrow(direction):
    s = line((190, C), (790, C))
    s.add(polyline([(590, C - 210), (800, C), (590, C + 210)]))
    return s if direction > 0 else mirror_x(s)


def chevron(direction, height=230, depth=220, centre=500):
    half = depth / 2
    pts = [(centre - half, C - height), (centre + half, C), (centre - half, C + height)]
    s = polyline(pts, 100)
    return s if direction > 0 else mirror_x(s, centre)


def bar():
    return line((220, C), (780, C), 100)


def plus():
    return bar().add(line((500, C - 280), (500, C + 280), 100))


def choice_arrow(direction):
    s = polygon([(380, C - 250), (680, C), (380, C + 250)])
    return s if direction > 0 else mirror_x(s)


def cross():
    return line((265, C - 235), (735, C + 235), 100).add(line((735, C - 235), (265, C + 235), 100))


def favourite():
    return star(500, C - 10, 392, 168)


def tick():
    return polyline([(180, C + 10), (400, C + 230), (820, C - 270)], 118)


def sharp():
    s = Shape()
    for x in (415, 585):
        s.add(line((x + 16, C - 420), (x - 16, C + 420), 64, caps=False))
    for y in (C - 140, C + 140):
        s.add(polygon([(250, y + 60), (750, y - 40), (750, y - 150), (250, y - 50)]))
    return s


def flat():
    s = line((330, C - 470), (330, C + 300), 68, caps=False)
    outer = ((330, C + 310), [("C", (540, C + 210), (720, C + 60), (675, C - 95)),
                              ("C", (630, C - 235), (440, C - 185), (330, C - 70)), ("L", (330, C + 310))])
    inner = ((364, C + 205), [("C", (500, C + 130), (580, C + 40), (566, C - 45)),
                              ("C", (550, C - 130), (440, C - 100), (364, C - 20)), ("L", (364, C + 205))])
    s.contour(*outer)
    s.contour(*inner, hole=True)
    return s


NUMBER_FACE = [
    (0xE104, "gear", gear(), 1000),
    (0xE110, "undo", undo_arrow(), 1000),
    (0xE111, "redo", mirror_x(undo_arrow()), 1000),
    (0xE113, "section-open", triangle_down(), 1000),
    (0xE114, "section-closed", triangle_right(), 1000),
    (0xE118, "advanced", sliders(), 1000),
    (0xE11B, "manual", book(), 1000),
    (0xE11C, "language", globe(), 1000),
    (0xE11D, "link", link(), 1000),
    (0xE11E, "diagnostics", pulse(), 1000),
    (0xE11F, "reset", reset_arrow(), 1000),
    (0xE120, "midi", midi_socket(), 1000),
    (0xE207, "copy-a-to-b", arrow(1), 1000),
    (0xE208, "copy-b-to-a", arrow(-1), 1000),
    (0xE238, "submenu", chevron(1, 220, 200, 400), 800),
    (0xE23A, "minus", bar(), 1000),
    (0xE23B, "plus", plus(), 1000),
    (0xE80A, "previous", chevron(-1, 260, 240, 450), 900),
    (0xE80B, "next", chevron(1, 260, 240, 450), 900),
    (0xE80C, "left", choice_arrow(-1), 1000),
    (0xE80D, "right", choice_arrow(1), 1000),
    (0xE906, "cross", cross(), 1000),
    (0xE907, "favourite", favourite(), 1000),
    (0x2714, "tick", tick(), 1000),
    (0x266F, "sharp", sharp(), 1000),
    (0x266D, "flat", flat(), 800),
]


# ---- the task-button marks (font type 6) ----

def emblem():
    """The product's mark: a disc with the ripples of a tail that fades to the right."""
    s = circle(330, C, 150)
    for i, (r, w) in enumerate(((280, 70), (400, 56), (510, 42))):
        s.add(arc_band(330, C, r, w, -52 + i * 6, 52 - i * 6))
    return s


def options():
    s = Shape()
    for x in (230, 500, 770):
        s.add(circle(x, C, 88))
    return s


def prerelease():
    s = Shape()
    s.add(polygon([(400, C - 380), (600, C - 380), (600, C - 110), (800, C + 300), (780, C + 360),
                   (220, C + 360), (200, C + 300), (400, C - 110)]))
    s.add(polygon([(466, C - 320), (534, C - 320), (534, C - 90), (690, C + 220), (310, C + 220),
                   (466, C - 90)], hole=True))
    s.add(polygon([(330, C + 80), (670, C + 80), (720, C + 220), (280, C + 220)]))
    return s


PLUGIN_SYMBOLS = [
    (ord("A"), "mark-emblem", emblem(), 1000),
    (ord("D"), "mark-options", options(), 1000),
    (ord("G"), "mark-prerelease", prerelease(), 1000),
]


# ---- the reverb display's mode letters (font type 12): monoline capitals, cap height 700 ----

W = 112.0


def letter_a():
    return polyline([(70, 0), (320, -700), (570, 0)], W).add(line((165, -235), (475, -235), W, caps=False))


def letter_b():
    s = polyline([(100, 0), (100, -700), (330, -700)], W)
    s.add(arc_band(330, -525, 175, W, -90, 90, caps=False))
    s.add(line((100, -350), (350, -350), W, caps=False))
    s.add(arc_band(350, -175, 175, W, -90, 90, caps=False))
    s.add(polyline([(350, 0), (100, 0)], W))
    return s


def letter_c():
    return arc_band(370, -350, 300, W, 45, 315)


def letter_d():
    s = polyline([(260, 0), (100, 0), (100, -700), (260, -700)], W)
    s.add(arc_band(260, -350, 350, W, -90, 90, caps=False))
    return s


MODE_LETTERS = [
    (ord("A"), "mode-a", letter_a(), 640),
    (ord("B"), "mode-b", letter_b(), 620),
    (ord("C"), "mode-c", letter_c(), 680),
    (ord("D"), "mode-d", letter_d(), 720),
]


def write(folder, face, glyphs):
    for code, name, shape, advance in glyphs:
        path = os.path.join(folder, "%s-%04X-%s.svg" % (face, code, name))
        with open(path, "w", encoding="utf-8") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 -1000 %d 1300" width="%d" '
                    'data-codepoint="%04X" data-advance="%d">\n' % (advance, advance, code, advance))
            f.write('  <path d="%s"/>\n</svg>\n' % shape.svg())


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "resources",
                                                            "artwork", "symbols")
    for name in os.listdir(out):
        if name.endswith(".svg"):
            os.remove(os.path.join(out, name))
    write(out, "numbers", NUMBER_FACE)
    write(out, "plugin", PLUGIN_SYMBOLS)
    write(out, "mode", MODE_LETTERS)
