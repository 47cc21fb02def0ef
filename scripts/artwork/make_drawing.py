"""Builds the drawing resource KDDrawing.json.gz and its translation overlay 0417_i18n.gz from our artwork
sources, resources/artwork/palette.json, layout.json and the translation tables i18n/<language>.json.

Usage: make_drawing.py --inter DIR --artwork DIR --out DIR [--arabic FACE --cjk FACES --hb-shape PROGRAM]

Labels in Latin letters are set in Inter. Labels in Arabic, Hangul, kana or Han are set in the faces given by
--arabic and --cjk (a collection holding the Japanese, Korean, Simplified and Traditional Chinese faces),
shaped by HarfBuzz's hb-shape so that Arabic joins and runs right to left; either way the label becomes
outlines, so nothing depends on the faces installed where the plug-in runs.

Every element becomes a path of move, line, quadratic, cubic and close verbs (0, 1, 2, 4, 5) with its light
("default") and dark styles; rounded corners and circles become cubics, and texts become the outlines of the
static Inter faces, placed by advance plus tracking without kerning. The output is the same bytes on every
run. The script stops with an error that names the element (and its language) when the artwork is not
drawable as written: an unknown colour, a glyph the face lacks, a parameter index outside 0 to 33, an
element outside the window or outside its control's box, a group label outside its room or crowding a tile or
its plate's edge, a parameter label over its control's active area or value badge or crowding its tile's edge,
two labels crowding each other, a value label crowding its area, or a dash without a stroke (the graphics
layer dashes strokes only). Every language passes the same checks.
"""
import argparse
import copy
import gzip
import hashlib
import io
import json
import math
import os
import subprocess
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen, RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgpath  # noqa: E402

WINDOW = (0.0, 0.0, 866.0, 396.0)
NUM_PARAMETERS = 34
THEMES = ("default", "dark")
# The product's languages other than English (the language menu's list); the overlay gives each of them its
# labels from its table, and the English label for a string its table lacks.
OVERLAY_LANGUAGES = ["es", "pt", "fr", "it", "ar", "ko", "ja", "zh-Hans", "zh-Hant"]
OVERLAY_KEYS = ["clump-labels", "clump-labels-adv", "param-labels", "param-string-translations", "hud-controls"]
# The face of the collection (--cjk) each language's Han, kana and Hangul are drawn with: the regional forms
# of the ideographs differ between them.
CJK_FACE_NAMES = {"ja": "Noto Sans CJK JP", "ko": "Noto Sans CJK KR", "zh-Hans": "Noto Sans CJK SC",
                  "zh-Hant": "Noto Sans CJK TC"}
# Ideographs and Arabic fill more of the em than Inter's capitals: these sizes, relative to the label's own,
# give them the same visual weight next to the Latin labels. Letter spacing would break Arabic's joins, and
# CJK labels read best set solid.
SCRIPT_SIZE = {"arabic": 1.0, "cjk": 1.05}
# An ideograph set at Inter's capital height is a blot at 100 %, and Arabic sized to those capitals by its tall
# letters has its bodies at half their height: a label in either script is set as large as its room lets it be
# (the checks below), up to this much of the label's own size, centred where the label at its first size is
# (for CJK, on the band of the English label's capitals). Sizes go in steps of SIZE_STEP.
SCRIPT_GROWTH = {"arabic": 1.5, "cjk": 1.8}
SIZE_STEP = 0.05
# How far (in units, up first) a grown label may move off its centre to find its room.
CENTRE_SHIFTS = [0.0] + [sign * 0.5 * n for n in range(1, 9) for sign in (-1, 1)]
# Arabic hangs further below the baseline than Inter's capitals: raised by this much of its size, a label
# keeps to the band the English label takes.
SCRIPT_RAISE = {"arabic": 0.1, "cjk": 0.0}
KAPPA = 0.5522847498
VALUE_MARGIN = 3.0  # the least room on each side of a value or heads-up label, centred in its area
# Across an upright CJK column: the narrow strip that holds one is its tile, and this keeps the column's
# characters EDGE_GAP clear of the tile's sides.
COLUMN_MARGIN = 2.0
TILE_MARGIN = 1.0  # the least room beside a parameter label within its control's tile
# A CJK label grown past the capitals' height keeps this much of its tile's colour between it and the tile's
# edge: closer, a bold ideograph reads as standing on the edge.
EDGE_GAP = 1.5
# A group label keeps this much of its plate between it and a tile beside it, or the plate's own edge: closer,
# it reads as squeezed against them.
GROUP_GAP = 4.0
# The least room between two labels that show together, about a character of theirs: closer, two words on one
# line read as one ("ミックスドライ").
LABEL_GAP = 8.0
# The least room between a label and whatever a control's handle draws over at some value (the layout's
# "badge" box) or its track's marks: closer, at 100 % the badge reads as touching the label.
BADGE_CLEARANCE = 3.0
EPSILON = 0.011  # what rounding to hundredths may move an edge

MOVE, LINE, QUAD, CUBIC, CLOSE = 0, 1, 2, 4, 5
STYLE_KEYS = ("fill", "stroke", "dash", "shadow")
ELEMENT_KEYS = ("blur", "shake", "hideIfParametersVisible", "tag")


class ArtworkError(Exception):
    pass


def rnd(v):
    """Hundredths, written as an integer when whole: keeps the document small and stable."""
    v = round(float(v) + 0.0, 2)
    if v == 0:
        return 0
    return int(v) if v == int(v) else v


# ---- geometry ----

class Path:
    def __init__(self):
        self.verbs = []
        self.points = []

    def move(self, p):
        self.verbs.append(MOVE)
        self.points.append(p)

    def line(self, p):
        self.verbs.append(LINE)
        self.points.append(p)

    def quad(self, c, p):
        self.verbs.append(QUAD)
        self.points += [c, p]

    def cubic(self, c1, c2, p):
        self.verbs.append(CUBIC)
        self.points += [c1, c2, p]

    def close(self):
        self.verbs.append(CLOSE)

    def extend(self, other):
        self.verbs += other.verbs
        self.points += other.points

    def mapped(self, fn):
        p = Path()
        p.verbs = list(self.verbs)
        p.points = [fn(q) for q in self.points]
        return p

    def rounded(self):
        return self.mapped(lambda q: (rnd(q[0]), rnd(q[1])))

    def bounds(self):
        """The tight box of the outline: curve extremes, not control points."""
        xs, ys = [], []
        i = 0
        last = None
        start = None
        for v in self.verbs:
            if v == MOVE:
                last = start = self.points[i]
                xs.append(last[0])
                ys.append(last[1])
                i += 1
            elif v == LINE:
                last = self.points[i]
                xs.append(last[0])
                ys.append(last[1])
                i += 1
            elif v == QUAD:
                c, p = self.points[i], self.points[i + 1]
                for axis, out in ((0, xs), (1, ys)):
                    out.append(p[axis])
                    d = last[axis] - 2 * c[axis] + p[axis]
                    if d != 0:
                        t = (last[axis] - c[axis]) / d
                        if 0 < t < 1:
                            out.append((1 - t) ** 2 * last[axis] + 2 * (1 - t) * t * c[axis] + t * t * p[axis])
                last = p
                i += 2
            elif v == CUBIC:
                c1, c2, p = self.points[i], self.points[i + 1], self.points[i + 2]
                for axis, out in ((0, xs), (1, ys)):
                    out.append(p[axis])
                    for t in cubic_extremes(last[axis], c1[axis], c2[axis], p[axis]):
                        u = 1 - t
                        out.append(u ** 3 * last[axis] + 3 * u * u * t * c1[axis] + 3 * u * t * t * c2[axis]
                                   + t ** 3 * p[axis])
                last = p
                i += 3
            elif v == CLOSE:
                last = start
        if not xs:
            return None
        return (min(xs), min(ys), max(xs), max(ys))


def cubic_extremes(a, b, c, d):
    # derivative / 3: (b - a)(1-t)^2 + 2(c - b)(1-t)t + (d - c)t^2
    qa = (b - a) - 2 * (c - b) + (d - c)
    qb = 2 * ((c - b) - (b - a))
    qc = b - a
    roots = []
    if abs(qa) < 1e-12:
        if abs(qb) > 1e-12:
            roots.append(-qc / qb)
    else:
        disc = qb * qb - 4 * qa * qc
        if disc >= 0:
            s = math.sqrt(disc)
            roots += [(-qb + s) / (2 * qa), (-qb - s) / (2 * qa)]
    return [t for t in roots if 0 < t < 1]


def rect_path(x, y, w, h, r=0.0):
    p = Path()
    r = max(0.0, min(float(r), w / 2.0, h / 2.0))
    if r == 0:
        p.move((x, y))
        p.line((x + w, y))
        p.line((x + w, y + h))
        p.line((x, y + h))
        p.close()
        return p
    k = KAPPA * r
    p.move((x + r, y))
    p.line((x + w - r, y))
    p.cubic((x + w - r + k, y), (x + w, y + r - k), (x + w, y + r))
    p.line((x + w, y + h - r))
    p.cubic((x + w, y + h - r + k), (x + w - r + k, y + h), (x + w - r, y + h))
    p.line((x + r, y + h))
    p.cubic((x + r - k, y + h), (x, y + h - r + k), (x, y + h - r))
    p.line((x, y + r))
    p.cubic((x, y + r - k), (x + r - k, y), (x + r, y))
    p.close()
    return p


def circle_path(cx, cy, r):
    p = Path()
    k = KAPPA * r
    p.move((cx + r, cy))
    p.cubic((cx + r, cy + k), (cx + k, cy + r), (cx, cy + r))
    p.cubic((cx - k, cy + r), (cx - r, cy + k), (cx - r, cy))
    p.cubic((cx - r, cy - k), (cx - k, cy - r), (cx, cy - r))
    p.cubic((cx + k, cy - r), (cx + r, cy - k), (cx + r, cy))
    p.close()
    return p


def svg_path(data):
    p = Path()
    for contour in svgpath.parse(data):
        for cmd, pts in contour:
            if cmd == "M":
                p.move(pts[0])
            elif cmd == "L":
                p.line(pts[0])
            elif cmd == "Q":
                p.quad(pts[0], pts[1])
            elif cmd == "C":
                p.cubic(pts[0], pts[1], pts[2])
            elif cmd == "Z":
                p.close()
    return p


def pen_path(recording):
    """A fontTools recording (already in window units) as our path; TrueType-style implied points are expanded."""
    p = Path()
    last = None
    for op, args in recording:
        if op == "moveTo":
            p.move(args[0])
            last = args[0]
        elif op == "lineTo":
            p.line(args[0])
            last = args[0]
        elif op == "curveTo":
            p.cubic(*args)
            last = args[-1]
        elif op == "qCurveTo":
            pts = list(args)
            for i in range(len(pts) - 1):
                on = pts[i + 1] if i == len(pts) - 2 else ((pts[i][0] + pts[i + 1][0]) / 2,
                                                           (pts[i][1] + pts[i + 1][1]) / 2)
                p.quad(pts[i], on)
            last = pts[-1]
        elif op in ("closePath", "endPath"):
            if op == "closePath":
                p.close()
    del last
    return p


# ---- texts ----

class Faces:
    def __init__(self, folder):
        self.folder = folder
        self.cache = {}

    def get(self, style):
        if style not in self.cache:
            path = os.path.join(self.folder, "Inter-%s.otf" % style)
            if not os.path.isfile(path):
                raise ArtworkError("no Inter face %r (%s)" % (style, path))
            font = TTFont(path, lazy=True)
            self.cache[style] = (font, font.getGlyphSet(), font.getBestCmap(), font["head"].unitsPerEm,
                                 font["hmtx"])
        return self.cache[style]

    def cap_height(self, style):
        """Inter's capital height per unit of size."""
        font, _, _, upm, _ = self.get(style)
        return font["OS/2"].sCapHeight / float(upm)

    def covers(self, style, text):
        cmap = self.get(style)[2]
        return all(ord(ch) in cmap for ch in text if ch != "\n")


class ScriptFaces:
    """The faces of the scripts Inter lacks, and the shaper that lays text out in them."""

    def __init__(self, arabic=None, cjk=None, hb_shape=None):
        self.paths = {"arabic": arabic, "cjk": cjk}
        self.hb_shape = hb_shape
        self.cache = {}
        self.shaped = {}

    def face(self, script, lang, what):
        path = self.paths[script]
        if not path or not os.path.isfile(path):
            raise ArtworkError("%s: no %s face to draw it with (%r)" % (what, script, path))
        index = 0
        if script == "cjk":
            if lang not in CJK_FACE_NAMES:
                raise ArtworkError("%s: no CJK face for language %r" % (what, lang))
            key = (path, lang)
            if key not in self.cache:
                from fontTools.ttLib import TTCollection
                names = [f["name"].getDebugName(1) for f in TTCollection(path, lazy=True).fonts]
                if CJK_FACE_NAMES[lang] not in names:
                    raise ArtworkError("%s: %s holds no face %r" % (what, path, CJK_FACE_NAMES[lang]))
                self.cache[key] = names.index(CJK_FACE_NAMES[lang])
            index = self.cache[key]
        key = (path, index)
        if key not in self.cache:
            font = TTFont(path, fontNumber=index, lazy=True) if path.endswith((".ttc", ".otc")) else \
                TTFont(path, lazy=True)
            self.cache[key] = (font, font.getGlyphSet(), font.getGlyphOrder(), font["head"].unitsPerEm)
        return path, index, self.cache[key]

    def shape(self, path, index, lang, script, line, what, vertical=False):
        """Glyph ids with their offsets and advances in font units, in visual order (left to right; top to
        bottom when vertical, each glyph's origin then at the top of its cell, on the column's centre line)."""
        if not self.hb_shape:
            raise ArtworkError("%s: no shaper (hb-shape) to lay out %r" % (what, line))
        # shaping does not depend on the size: a label tried at many sizes is shaped once
        key = (path, index, lang, script, line, vertical)
        if key in self.shaped:
            return self.shaped[key]
        cmd = [self.hb_shape, "--output-format=json", "--no-glyph-names", "--face-index=%d" % index,
               "--language=%s" % lang, path, line]
        if script == "arabic":
            cmd[1:1] = ["--direction=rtl", "--script=arab"]
        if vertical:
            cmd[1:1] = ["--direction=ttb"]
        try:
            out = subprocess.run(cmd, check=True, capture_output=True, text=True, encoding="utf-8").stdout
            glyphs = json.loads(out)
        except (OSError, subprocess.CalledProcessError, ValueError) as e:
            raise ArtworkError("%s: hb-shape failed on %r: %s" % (what, line, e))
        if any(g["g"] == 0 for g in glyphs):
            raise ArtworkError("%s: the %s face has no glyph for part of %r" % (what, script, line))
        self.shaped[key] = glyphs
        return glyphs


def script_of(text):
    for ch in text:
        c = ord(ch)
        if 0x0600 <= c <= 0x06FF or 0xFB50 <= c <= 0xFEFF:
            return "arabic"
        if 0x1100 <= c <= 0x11FF or 0x2E80 <= c <= 0x9FFF or 0xAC00 <= c <= 0xD7AF or 0xFF00 <= c <= 0xFFEF:
            return "cjk"
    return None


def shaped_text_path(scripts, script, spec, what, cap_height):
    """A label in Arabic or CJK, shaped, without letter spacing. Arabic is sized to match Inter's capitals and
    raised into their band; CJK is set at its "scriptSize" (by default the size matching the capitals) with
    its em box centred on the band of the capitals the English label would have (cap_height: Inter's capital
    height per unit of size), lines spaced in proportion."""
    lang = spec.get("lang", "")
    path, index, (font, glyphs, order, upm) = scripts.face(script, lang, what)
    if vertical_cjk(script, spec):
        return vertical_text_path(scripts, path, index, glyphs, order, upm, spec, what)
    base = float(spec["size"]) * SCRIPT_SIZE[script]
    size = float(spec.get("scriptSize", base))
    scale = size / upm
    leading = float(spec.get("leading", float(spec["size"]) * 1.25)) * size / base
    x0, y0 = spec["at"]
    anchor = spec.get("anchor", "start")
    lines = spec["text"].split("\n")
    if script == "cjk":
        os2 = font["OS/2"]
        em_centre = (os2.sTypoAscender + os2.sTypoDescender) / 2.0 / upm * size
        english_leading = float(spec.get("leading", float(spec["size"]) * 1.25))
        block_centre = y0 - cap_height * float(spec["size"]) / 2.0 + (len(lines) - 1) * english_leading / 2.0 \
            + float(spec.get("centreShift", 0.0))
        first_baseline = block_centre - (len(lines) - 1) * leading / 2.0 + em_centre
    else:
        first_baseline = y0 - SCRIPT_RAISE[script] * size
    # a grown Arabic label keeps the centre of its ink where the label at its first size has it: the ink's
    # centre lies in proportion to the size above the first baseline
    keep_centre = script == "arabic" and (size != base or "centreShift" in spec)
    if keep_centre:
        first_baseline = 0.0
    rec = RecordingPen()
    for row, line in enumerate(lines):
        shaped = scripts.shape(path, index, lang, script, line, what)
        width = sum(g["ax"] for g in shaped) * scale
        x = x0 - {"start": 0.0, "middle": width / 2.0, "end": width}[anchor]
        y = first_baseline + row * leading
        for g in shaped:
            # Arabic faces build many glyphs from components: take them apart into plain outlines
            outline = DecomposingRecordingPen(glyphs)
            glyphs[order[g["g"]]].draw(outline)
            outline.replay(TransformPen(rec, (scale, 0, 0, -scale, x + g["dx"] * scale, y - g["dy"] * scale)))
            x += g["ax"] * scale
    out = pen_path(rec.value)
    if keep_centre and out.verbs:
        _, top, _, bottom = out.bounds()
        centre_per_size = (top + bottom) / 2.0 / size
        target = y0 - SCRIPT_RAISE[script] * base + centre_per_size * base + float(spec.get("centreShift", 0.0))
        dy = target - centre_per_size * size
        out = out.mapped(lambda q: (q[0], q[1] + dy))
    return out


def vertical_cjk(script, spec):
    """A CJK label on its side stands upright in a column instead, as CJK is written down a narrow strip: on
    its side at 100 % each character is read askew and at the strip's width."""
    return script == "cjk" and abs(float(spec.get("rotate", 0.0))) == 90.0


def vertical_text_path(scripts, path, index, glyphs, order, upm, spec, what):
    """A one-line CJK label set top to bottom, the column centred on "at"'s x and starting at its y."""
    if "\n" in spec["text"]:
        raise ArtworkError("%s: a vertical label has one line" % what)
    size = float(spec.get("scriptSize", float(spec["size"]) * SCRIPT_SIZE["cjk"]))
    scale = size / upm
    x, y = spec["at"]
    rec = RecordingPen()
    for g in scripts.shape(path, index, spec.get("lang", ""), "cjk", spec["text"], what, vertical=True):
        outline = DecomposingRecordingPen(glyphs)
        glyphs[order[g["g"]]].draw(outline)
        outline.replay(TransformPen(rec, (scale, 0, 0, -scale, x + g["dx"] * scale, y - g["dy"] * scale)))
        y -= g["ay"] * scale
    return pen_path(rec.value)


def text_path(faces, spec, what, scripts=None):
    script = script_of(spec["text"])
    if script is not None:
        if spec.get("anchor", "start") not in ("start", "middle", "end"):
            raise ArtworkError("%s: anchor %r is not start, middle or end" % (what, spec.get("anchor")))
        path = shaped_text_path(scripts or ScriptFaces(), script, spec, what,
                                faces.cap_height(spec.get("font", "SemiBold")))
        if vertical_cjk(script, spec):
            spec = dict(spec, rotate=0.0)
        return finish_text_path(path, spec, what)
    style = spec.get("font", "SemiBold")
    font, glyphs, cmap, upm, hmtx = faces.get(style)
    size = float(spec["size"])
    scale = size / upm
    tracking = float(spec.get("tracking", 0.0)) * size
    leading = float(spec.get("leading", size * 1.25))
    x0, y0 = spec["at"]
    anchor = spec.get("anchor", "start")
    if anchor not in ("start", "middle", "end"):
        raise ArtworkError("%s: anchor %r is not start, middle or end" % (what, anchor))
    rec = RecordingPen()
    for row, line in enumerate(spec["text"].split("\n")):
        names = []
        for ch in line:
            if ord(ch) not in cmap:
                raise ArtworkError("%s: Inter %s has no glyph for %r (U+%04X)" % (what, style, ch, ord(ch)))
            names.append(cmap[ord(ch)])
        width = sum(hmtx[n][0] * scale for n in names) + tracking * max(0, len(names) - 1)
        x = x0 - {"start": 0.0, "middle": width / 2.0, "end": width}[anchor]
        y = y0 + row * leading
        for n in names:
            glyphs[n].draw(TransformPen(rec, (scale, 0, 0, -scale, x, y)))
            x += hmtx[n][0] * scale + tracking
    return finish_text_path(pen_path(rec.value), spec, what)


def finish_text_path(path, spec, what):
    x0, y0 = spec["at"]
    rotate = float(spec.get("rotate", 0.0))
    if rotate:
        a = math.radians(rotate)
        ca, sa = math.cos(a), math.sin(a)
        path = path.mapped(lambda q: (x0 + (q[0] - x0) * ca - (q[1] - y0) * sa,
                                      y0 + (q[0] - x0) * sa + (q[1] - y0) * ca))
    if not path.verbs:
        raise ArtworkError("%s: the text draws nothing" % what)
    return path


# ---- colours and styles ----

class Palette:
    def __init__(self, data):
        self.colours = {}
        for name, entry in data.items():
            if name.startswith("_"):
                continue
            self.colours[name] = {theme: parse_colour(entry[theme], name) for theme in THEMES}

    def resolve(self, ref, theme, what):
        if not isinstance(ref, str):
            raise ArtworkError("%s: colour %r is not a palette name" % (what, ref))
        name, _, alpha = ref.partition("/")
        if name not in self.colours:
            raise ArtworkError("%s: unknown colour %r" % (what, name))
        argb = self.colours[name][theme]
        if alpha:
            try:
                a = int(alpha, 16)
            except ValueError:
                a = -1
            if not 0 <= a <= 255:
                raise ArtworkError("%s: alpha %r of %r is not a byte in hexadecimal" % (what, alpha, ref))
            argb = (argb & 0x00FFFFFF) | (a << 24)
        return argb


def parse_colour(text, name):
    t = text.lstrip("#")
    if len(t) == 6:
        t = "FF" + t
    if len(t) != 8:
        raise ArtworkError("palette colour %r: %r is not #RRGGBB or #AARRGGBB" % (name, text))
    return int(t, 16)


# ---- elements ----

class Builder:
    def __init__(self, palette, layout, faces, scripts=None):
        self.palette = palette
        self.layout = layout
        self.faces = faces
        self.scripts = scripts
        self.styles = layout.get("styles", {})
        self.text_styles = layout.get("textStyles", {})

    def geometry(self, el, what):
        kinds = [k for k in ("rect", "circle", "line", "polyline", "path", "text") if k in el]
        if len(kinds) != 1:
            raise ArtworkError("%s: needs exactly one of rect, circle, line, polyline, path or text" % what)
        kind = kinds[0]
        v = el[kind]
        try:
            if kind == "rect":
                return rect_path(*[float(n) for n in v], r=float(el.get("r", 0.0)))
            if kind == "circle":
                return circle_path(*[float(n) for n in v])
            if kind == "line":
                p = Path()
                p.move((float(v[0]), float(v[1])))
                p.line((float(v[2]), float(v[3])))
                return p
            if kind == "polyline":
                p = Path()
                p.move(tuple(float(n) for n in v[0]))
                for q in v[1:]:
                    p.line(tuple(float(n) for n in q))
                if el.get("closed"):
                    p.close()
                return p
            if kind == "path":
                return svg_path(v)
        except (TypeError, ValueError, IndexError, svgpath.PathError) as e:
            raise ArtworkError("%s: %s %r: %s" % (what, kind, v, e))
        return text_path(self.faces, self.text_spec(el, what), what, self.scripts)

    def text_spec(self, el, what):
        """A text element's settings: its text style's, then its own."""
        spec = dict(self.text_styles.get(el.get("textStyle", ""), {}))
        if "textStyle" in el and el["textStyle"] not in self.text_styles:
            raise ArtworkError("%s: unknown text style %r" % (what, el["textStyle"]))
        spec.update({k: el[k] for k in ("font", "size", "tracking", "leading", "anchor", "rotate", "lang", "scriptSize",
                                        "centreShift") if k in el})
        spec["text"], spec["at"] = el["text"], el.get("at", [0, 0])
        return spec

    def style_of(self, el, what):
        """The element's style keys: its named style, then its text style's fill, then its own keys."""
        merged = {}
        if "style" in el:
            if el["style"] not in self.styles:
                raise ArtworkError("%s: unknown style %r" % (what, el["style"]))
            merged.update(self.styles[el["style"]])
        if "text" in el and "fill" in self.text_styles.get(el.get("textStyle", ""), {}):
            merged["fill"] = self.text_styles[el["textStyle"]]["fill"]
        merged.update({k: el[k] for k in STYLE_KEYS if k in el})
        return merged

    def theme_style(self, style, theme, geometric_bounds, what):
        out = {}
        if "fill" in style and "shadow" not in style:
            fill = style["fill"]
            if isinstance(fill, str):
                out["fill"] = ["f", self.palette.resolve(fill, theme, what)]
            elif isinstance(fill, dict) and "vertical" in fill:
                x0, y0, x1, y1 = geometric_bounds
                cx = (x0 + x1) / 2.0
                c0, c1 = fill["vertical"]
                out["fill"] = ["g", [[self.palette.resolve(c0, theme, what), [rnd(cx), rnd(y0)]],
                                     [self.palette.resolve(c1, theme, what), [rnd(cx), rnd(y1)]]]]
            elif isinstance(fill, dict) and "gradient" in fill:
                (c0, p0), (c1, p1) = fill["gradient"]
                out["fill"] = ["g", [[self.palette.resolve(c0, theme, what), [rnd(p0[0]), rnd(p0[1])]],
                                     [self.palette.resolve(c1, theme, what), [rnd(p1[0]), rnd(p1[1])]]]]
            else:
                raise ArtworkError("%s: fill %r is neither a colour nor a gradient" % (what, fill))
        if "stroke" in style:
            colour, width = style["stroke"]
            out["stroke"] = [self.palette.resolve(colour, theme, what), rnd(width)]
        if "dash" in style:
            if "stroke" not in style:
                raise ArtworkError("%s: a dash needs a stroke (only strokes are dashed)" % what)
            intervals, phase = style["dash"]
            out["dash"] = [[rnd(n) for n in intervals], rnd(phase)]
        if "shadow" in style:
            radius, opacity, clip, colour = style["shadow"]
            out["shadow"] = [rnd(radius), rnd(opacity), [int(n) for n in clip],
                             self.palette.resolve(colour, theme, what)]
            # a shadow element draws only its blurred outline
            out["fill"] = ["f", 0]
        return out

    def element(self, el, what):
        if not isinstance(el, dict):
            raise ArtworkError("%s: an element is an object" % what)
        path = self.geometry(el, what).rounded()
        geometric = path.bounds()
        if geometric is None:
            raise ArtworkError("%s: draws nothing" % what)
        style = self.style_of(el, what)
        styles = {}
        for theme in THEMES:
            s = dict(style)
            if theme == "dark" and "dark" in el:
                s.update(el["dark"])
            styles[theme] = self.theme_style(s, theme, geometric, what)
        if not any(k in styles["default"] for k in ("fill", "stroke", "shadow")):
            raise ArtworkError("%s: neither filled, stroked nor shadowed" % what)

        out = {"default": styles["default"], "sk_pts": [[p[0], p[1]] for p in path.points],
               "sk_verbs": path.verbs, "tag": el.get("tag", "?")}
        if styles["dark"] != styles["default"]:
            out["dark"] = styles["dark"]
        if "blur" in el:
            out["blur"] = [rnd(el["blur"])]
        if "shake" in el:
            out["shake"] = [rnd(n) for n in el["shake"]]
        if "hideIfParametersVisible" in el:
            indices = el["hideIfParametersVisible"]
            for i in indices:
                check_index(i, what)
            out["hideIfParametersVisible"] = list(indices)

        x0, y0, x1, y1 = geometric
        grow = 0.0
        if "stroke" in style:
            half = float(style["stroke"][1]) / 2.0
            if "line" in el:
                # butt ends: the stroke widens the line only across it
                (ax, ay), (bx, by) = path.points
                length = math.hypot(bx - ax, by - ay) or 1.0
                nx, ny = abs(by - ay) / length * half, abs(bx - ax) / length * half
                x0, y0, x1, y1 = x0 - nx, y0 - ny, x1 + nx, y1 + ny
            else:
                grow = half
        if "blur" in el:
            grow = max(grow, float(el["blur"]))
        if "shake" in el:
            grow = max(grow, float(el["shake"][1]))
        x0, y0, x1, y1 = x0 - grow, y0 - grow, x1 + grow, y1 + grow
        if "shadow" in style:
            radius, _, clip, _ = style["shadow"]
            sigma = 0.57735 * (int(radius) * 0.5) + 0.5 if int(radius) > 0 else 0.0
            cx, cy, cw, ch = [int(n) for n in clip]
            x0, y0 = max(x0 - 3 * sigma, cx), max(y0 - 3 * sigma, cy)
            x1, y1 = min(x1 + 3 * sigma, cx + cw), min(y1 + 3 * sigma, cy + ch)
            if x1 <= x0 or y1 <= y0:
                raise ArtworkError("%s: the shadow falls outside its clip" % what)
        out["bounds"] = [rnd(x0), rnd(y0), rnd(x1 - x0), rnd(y1 - y0)]
        return out


def check_index(i, what):
    if not isinstance(i, int) or isinstance(i, bool) or not 0 <= i < NUM_PARAMETERS:
        raise ArtworkError("%s: parameter index %r is outside 0 to %d" % (what, i, NUM_PARAMETERS - 1))


def parameter_key(key, what):
    try:
        i = int(key)
    except ValueError:
        i = key
    if str(i) != key:
        raise ArtworkError("%s: %r is not a parameter index" % (what, key))
    check_index(i, what)
    return i


def inside(b, box):
    x, y, w, h = b
    bx, by, bw, bh = box
    return x >= bx - EPSILON and y >= by - EPSILON and x + w <= bx + bw + EPSILON and y + h <= by + bh + EPSILON


def overlaps(b, box):
    x, y, w, h = b
    bx, by, bw, bh = box
    return x < bx + bw - EPSILON and bx < x + w - EPSILON and y < by + bh - EPSILON and by < y + h - EPSILON


def moved_to_origin(element):
    """A value or heads-up label starts at (0, 0): the painters centre it by the size of its box."""
    x, y = element["bounds"][0], element["bounds"][1]
    element["sk_pts"] = [[rnd(p[0] - x), rnd(p[1] - y)] for p in element["sk_pts"]]
    for style in [element["default"]] + ([element["dark"]] if "dark" in element else []):
        fill = style.get("fill")
        if fill and fill[0] == "g":
            for stop in fill[1]:
                stop[1] = [rnd(stop[1][0] - x), rnd(stop[1][1] - y)]
    element["bounds"] = [0, 0, element["bounds"][2], element["bounds"][3]]
    return element


def outset(b, d):
    return [b[0] - d, b[1] - d, b[2] + 2 * d, b[3] + 2 * d]


def gap_between(a, b):
    """The room between two boxes [x, y, w, h]: the larger of their distances across and down (negative when
    they overlap)."""
    across = max(b[0] - (a[0] + a[2]), a[0] - (b[0] + b[2]))
    down = max(b[1] - (a[1] + a[3]), a[1] - (b[1] + b[3]))
    return max(across, down)


def misfit(e, el, what, box, name, avoid, to_origin, tile, crowding=None, column=False):
    """Why an element does not fit where it lands, or None. avoid: (box, what it is) pairs the element may not
    cover; crowding: what tells whether it comes too near a label or tile outside its control; column: the
    element is an upright CJK column."""
    if to_origin:
        w, h = e["bounds"][2], e["bounds"][3]
        across = COLUMN_MARGIN if column else VALUE_MARGIN
        if box is not None and (w + 2 * across > box[2] + EPSILON or h + 2 * VALUE_MARGIN > box[3] + EPSILON):
            return "%s: bounds %s leave less than %s on a side of %s %s" % (what, e["bounds"], across, name,
                                                                            list(box))
    if not inside(e["bounds"], box or WINDOW):
        return "%s: bounds %s lie outside %s %s" % (what, e["bounds"], name, list(box or WINDOW))
    for area, which in avoid or []:
        if overlaps(e["bounds"], area):
            return "%s: bounds %s cover %s %s" % (what, e["bounds"], which, [rnd(v) for v in area])
    if tile is not None and not inside(e["bounds"], tile):
        return "%s: bounds %s come too near the edge of the control's tile (the room left inside: %s)" % (
            what, e["bounds"], [rnd(v) for v in tile])
    if "room" in el and not inside(e["bounds"], el["room"]):
        return "%s: bounds %s run out of the label's room %s" % (what, e["bounds"], el["room"])
    if crowding is not None:
        return crowding(e["bounds"], what)
    return None


class Sections:
    """Turns the lists of the layout into the document's, checking each element where it lands."""

    def __init__(self, builder, layout):
        self.b = builder
        self.controls = layout["controls"]
        # (element, size reached, the most it could have been) of each CJK and Arabic label, for --script-sizes
        self.grown_sizes = []
        # by language, the group and parameter labels placed so far: (box in window units, the bounds of the
        # control that draws it or None, the list it is in, what)
        self.placed = {}
        # the inside of every tile and well, in window units, that a group label keeps GROUP_GAP from, and the
        # group plates, whose edges a group label on them keeps GROUP_GAP from
        self.window_tiles = []
        self.plates = []

    def crowding(self, lang, origin, owner, where):
        """What checks a label of the list where against the labels placed before it in its language (and, for a
        group label, against the tiles and plates): origin is its list's origin in window units, owner the
        bounds of its control."""
        def check(bounds, what):
            b = [bounds[0] + origin[0], bounds[1] + origin[1], bounds[2], bounds[3]]
            for other, other_owner, other_where, other_what in self.placed.get(lang, []):
                # a time control and its note control take turns in one place
                if owner is not None and other_owner == owner and other_where != where:
                    continue
                if gap_between(b, other) < LABEL_GAP - EPSILON:
                    return "%s: bounds %s come within %s of %s %s" % (what, [rnd(v) for v in b], LABEL_GAP,
                                                                      other_what, [rnd(v) for v in other])
            if owner is None:
                for tile in self.window_tiles:
                    if overlaps(b, outset(tile, GROUP_GAP)):
                        return "%s: bounds %s come within %s of the tile %s" % (what, [rnd(v) for v in b], GROUP_GAP,
                                                                                tile)
                for plate in self.plates:
                    if overlaps(b, plate) and not inside(b, outset(plate, -GROUP_GAP)):
                        return "%s: bounds %s come within %s of the edge of the plate %s" % (
                            what, [rnd(v) for v in b], GROUP_GAP, plate)
            return None
        return check

    def place(self, lang, origin, owner, where, e, what):
        b = e["bounds"]
        self.placed.setdefault(lang, []).append(([b[0] + origin[0], b[1] + origin[1], b[2], b[3]], owner, where,
                                                 what))

    def elements(self, items, where, box=None, name="the window", avoid=None, to_origin=False, tile=None,
                 neighbours=None):
        """neighbours: (language, origin, owner) when the labels keep LABEL_GAP from the others placed."""
        if not isinstance(items, list):
            raise ArtworkError("%s: a list of elements is expected" % where)
        out = []
        for n, el in enumerate(items):
            what = "%s[%d]%s" % (where, n, (" %r" % el["text"]) if isinstance(el, dict) and "text" in el else "")

            def made(candidate, grown=False):
                e = self.b.element(candidate, what)
                if to_origin:
                    e = moved_to_origin(e)
                # a label grown past the capitals' height keeps EDGE_GAP from every edge of its tile, where an
                # English label may come closer: its capitals stand on a baseline set for the tile
                inner = None
                if tile is not None:
                    inner = [tile[0] + TILE_MARGIN, tile[1], tile[2] - 2 * TILE_MARGIN, tile[3]]
                    if grown:
                        inner = outset(tile, -EDGE_GAP)
                crowding = self.crowding(*neighbours, where) if neighbours else None
                column = "text" in candidate and vertical_cjk(script_of(candidate["text"]),
                                                              self.b.text_spec(candidate, what))
                return e, misfit(e, candidate, what, box, name, avoid, to_origin, inner, crowding, column)

            if isinstance(el, dict) and "text" in el and script_of(el["text"]) in SCRIPT_GROWTH:
                e = self.largest(el, what, made, script_of(el["text"]))
            else:
                e, problem = made(el)
                if problem:
                    raise ArtworkError(problem)
            out.append(e)
            if neighbours:
                self.place(*neighbours, where, e, "%s[%d]" % (where, n))
        return out

    def largest(self, el, what, made, script):
        """A CJK or Arabic label at the largest size its checks allow, from the size matching Inter's capitals
        up: centred where it is at that size, or moved off it by as little as lets it be larger."""
        size = float(self.b.text_spec(el, what)["size"])
        low = int(round(size * SCRIPT_SIZE[script] / SIZE_STEP))
        high = max(low, int(math.floor(size * SCRIPT_GROWTH[script] / SIZE_STEP + 1e-9)))

        def placed(steps):
            for shift in CENTRE_SHIFTS:
                e, problem = made(dict(el, scriptSize=steps * SIZE_STEP, centreShift=shift), grown=True)
                if not problem:
                    return e
            return None

        best = placed(low)
        if best is None:
            raise ArtworkError(made(dict(el, scriptSize=low * SIZE_STEP), grown=True)[1])

        # a label that fits at a size fits at every smaller one: its box only grows with the size
        while low < high:
            mid = (low + high + 1) // 2
            e = placed(mid)
            if e is None:
                high = mid - 1
            else:
                low, best = mid, e
        self.grown_sizes.append((what, rnd(low * SIZE_STEP), rnd(size * SCRIPT_GROWTH[script])))
        return best

    def inside_of(self, el, what):
        """The inside of a tile or well [x, y, w, h]: a stroked one's ends where its stroke begins."""
        x, y, w, h = [float(v) for v in el["rect"]]
        stroke = self.b.style_of(el, what).get("stroke")
        half = float(stroke[1]) / 2.0 if stroke else 0.0
        return [x + half, y + half, w - 2 * half, h - 2 * half]

    def tile_of(self, layout, key):
        """The inside of a control's tile, in its own units: a label that touches its edge reads as cut."""
        for n, el in enumerate(layout["param-bgs"].get(key, [])):
            if isinstance(el, dict) and el.get("style") in ("tile", "tile-open") and "rect" in el:
                return self.inside_of(el, "param-bgs/%s[%d]" % (key, n))
        return None

    def kept_clear(self, layout, key, c):
        """What a parameter label may not cover: its control's active area; or, where the layout says which box
        the control's value badge covers over the whole range ("badge"), that box and the marks of its track,
        each with BADGE_CLEARANCE around it, so a label may take the empty strip of the active area below them."""
        if "badge" not in c:
            return [(c["active"], "the control's active area")]
        avoid = [(outset(c["badge"], BADGE_CLEARANCE), "the room around the control's value badge")]
        for n, el in enumerate(layout["param-bgs"].get(key, [])):
            if isinstance(el, dict) and el.get("tag") == "track":
                b = self.b.element(el, "param-bgs/%s[%d]" % (key, n))["bounds"]
                avoid.append((outset(b, BADGE_CLEARANCE), "the room around the control's track"))
        return avoid

    def control(self, key, where):
        i = parameter_key(key, where)
        if key not in self.controls:
            raise ArtworkError("%s: parameter %d has no control in the layout's table" % (where, i))
        c = self.controls[key]
        return c, [0, 0, c["bounds"][2], c["bounds"][3]]

    def labels(self, layout, doc):
        """The lists that hold one entry per language: group, parameter, value and heads-up labels."""
        self.placed = {}
        self.window_tiles = [self.inside_of(el, "%s[%d]" % (key, n)) for key in ("bg", "bg-adv")
                             for n, el in enumerate(layout.get(key, []))
                             if isinstance(el, dict) and el.get("tag") == "section-frame" and "rect" in el]
        self.plates = [[float(v) for v in el["rect"]] for key in ("bg", "bg-adv") for el in layout.get(key, [])
                       if isinstance(el, dict) and el.get("tag") == "clump-edges" and "rect" in el]
        for key in layout["param-bgs"]:
            x, y = self.control(key, "param-bgs/%s" % key)[0]["bounds"][:2]
            tile = self.tile_of(layout, key)
            if tile is not None:
                self.window_tiles.append([tile[0] + x, tile[1] + y, tile[2], tile[3]])

        for key in ("clump-labels", "clump-labels-adv"):
            doc[key] = {lang: self.elements(items, "%s/%s" % (key, lang), neighbours=(lang, (0, 0), None))
                        for lang, items in layout[key].items()}

        doc["param-labels"] = {}
        for key, langs in layout["param-labels"].items():
            c, box = self.control(key, "param-labels/%s" % key)
            doc["param-labels"][key] = {
                lang: self.elements(items, "param-labels/%s/%s" % (key, lang), box, "control %s's box" % key,
                                    avoid=self.kept_clear(layout, key, c), tile=self.tile_of(layout, key),
                                    neighbours=(lang, c["bounds"][:2], c["bounds"]))
                for lang, items in langs.items()}

        doc["param-string-translations"] = {}
        for key, values in layout["param-string-translations"].items():
            c, _ = self.control(key, "param-string-translations/%s" % key)
            boxes = c.get("values", [])
            out = {}
            for value, langs in values.items():
                where = "param-string-translations/%s/%s" % (key, value)
                if not value.isdigit() or int(value) >= len(boxes):
                    raise ArtworkError("%s: parameter %s has no value area %r" % (where, key, value))
                w, h = boxes[int(value)]
                out[value] = {lang: self.elements(items, "%s/%s" % (where, lang), [0, 0, w, h], "its value area",
                                                  to_origin=True)
                              for lang, items in langs.items()}
            doc["param-string-translations"][key] = out

        doc["hud-controls"] = {}
        for key, items in layout["hud-controls"].items():
            out = {}
            for item, langs in items.items():
                where = "hud-controls/%s/%s" % (key, item)
                box = layout["hud"].get(key, {}).get(item)
                if box is None:
                    raise ArtworkError("%s: the heads-up table has no such item" % where)
                out[item] = {lang: self.elements(els, "%s/%s" % (where, lang), [0, 0, box[0], box[1]], "its box",
                                                 to_origin=True)
                             for lang, els in langs.items()}
            doc["hud-controls"][key] = out
        return doc


def build(palette, layout, faces, scripts=None):
    b = Builder(palette, layout, faces, scripts)
    sections = Sections(b, layout)
    doc = {}
    doc["bg"] = sections.elements(layout["bg"], "bg")
    doc["bg-adv"] = sections.elements(layout["bg-adv"], "bg-adv")
    labels = sections.labels(layout, {})
    doc["clump-labels"] = labels["clump-labels"]
    doc["clump-labels-adv"] = labels["clump-labels-adv"]

    doc["param-bgs"] = {}
    for key, items in layout["param-bgs"].items():
        c, box = sections.control(key, "param-bgs/%s" % key)
        doc["param-bgs"][key] = sections.elements(items, "param-bgs/%s" % key, box, "control %s's box" % key)

    for key in ("param-labels", "param-string-translations", "hud-controls"):
        doc[key] = labels[key]
    doc["flags"] = {"arm": []}
    doc["md5"] = hashlib.md5(canonical(doc).encode("utf-8")).hexdigest()
    return doc


def load_tables(folder):
    """Each language's table: English label text to the label in that language ("_" keys are notes)."""
    tables = {}
    for lang in OVERLAY_LANGUAGES:
        path = os.path.join(folder, "%s.json" % lang)
        if not os.path.isfile(path):
            tables[lang] = {}
            continue
        with open(path, encoding="utf-8") as f:
            table = json.load(f)
        if not isinstance(table, dict) or not all(isinstance(v, str) for k, v in table.items()
                                                   if not k.startswith("_")):
            raise ArtworkError("i18n/%s.json: an object of texts is expected" % lang)
        tables[lang] = {k: v for k, v in table.items() if not k.startswith("_")}
    return tables


def translated(layout, tables):
    """The layout's English label lists, once per language, their texts looked up in its table."""
    def each_language(english):
        out = {}
        for lang in OVERLAY_LANGUAGES:
            items = copy.deepcopy(english)
            for el in items:
                if isinstance(el, dict) and "text" in el:
                    el["text"] = tables.get(lang, {}).get(el["text"], el["text"])
                    el["lang"] = lang
            out[lang] = items
        return out

    t = copy.deepcopy(layout)
    for key in ("clump-labels", "clump-labels-adv"):
        t[key] = each_language(layout[key]["en"]) if "en" in layout[key] else {}
    t["param-labels"] = {p: each_language(langs["en"]) for p, langs in layout["param-labels"].items()
                         if "en" in langs}
    for key in ("param-string-translations", "hud-controls"):
        t[key] = {c: {i: each_language(langs["en"]) for i, langs in items.items() if "en" in langs}
                  for c, items in layout[key].items()}
    return t


def overlay(palette, layout, faces, tables, scripts=None, grown_sizes=None):
    """Every other language's labels, from its table, checked against their areas as the English ones are.
    grown_sizes, a list, receives the size each CJK and Arabic label reached."""
    sections = Sections(Builder(palette, layout, faces, scripts), layout)
    labels = sections.labels(translated(layout, tables), {})
    if grown_sizes is not None:
        grown_sizes.extend(sections.grown_sizes)
    return {key: labels[key] for key in OVERLAY_KEYS}


def canonical(obj):
    return json.dumps(obj, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


def write_gzip(path, text):
    buf = io.BytesIO()
    with gzip.GzipFile(filename="code.json", mode="wb", fileobj=buf, mtime=0, compresslevel=9) as gz:
        gz.write(text.encode("utf-8"))
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(buf.getvalue())
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--inter", required=True, help="folder of the static Inter faces")
    parser.add_argument("--artwork", required=True, help="folder of palette.json and layout.json")
    parser.add_argument("--out", required=True, help="output folder")
    parser.add_argument("--arabic", help="the face Arabic labels are drawn with")
    parser.add_argument("--cjk", help="the collection of CJK faces Japanese, Korean and Chinese labels are drawn with")
    parser.add_argument("--hb-shape", default="hb-shape", help="HarfBuzz's hb-shape program")
    parser.add_argument("--script-sizes", action="store_true",
                        help="print the size each CJK and Arabic label reached and the most it could have been")
    args = parser.parse_args()
    grown_sizes = []
    try:
        with open(os.path.join(args.artwork, "palette.json"), encoding="utf-8") as f:
            palette = Palette(json.load(f))
        with open(os.path.join(args.artwork, "layout.json"), encoding="utf-8") as f:
            layout = json.load(f)
        faces = Faces(args.inter)
        scripts = ScriptFaces(args.arabic, args.cjk, args.hb_shape)
        doc = build(palette, layout, faces, scripts)
        translations = overlay(palette, layout, faces, load_tables(os.path.join(args.artwork, "i18n")), scripts,
                               grown_sizes)
    except (ArtworkError, KeyError, json.JSONDecodeError) as e:
        sys.stderr.write("make_drawing.py: error: %s\n" % (e.args[0] if isinstance(e, ArtworkError) else repr(e)))
        sys.exit(1)
    if args.script_sizes:
        for what, size, most in grown_sizes:
            print("%s\t%s\t(at most %s)" % (what, size, most))
    os.makedirs(args.out, exist_ok=True)
    write_gzip(os.path.join(args.out, "KDDrawing.json.gz"), canonical(doc))
    write_gzip(os.path.join(args.out, "0417_i18n.gz"), canonical(translations))


if __name__ == "__main__":
    main()
