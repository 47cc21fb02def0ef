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
element outside the window or outside its control's box, a group label outside its room, a parameter label
over its control's active area or crowding its tile's side, a value label crowding its area, or a dash
without a stroke (the graphics layer dashes strokes only). Every language passes the same checks.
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
# An ideograph set at Inter's capital height is a blot at 100 %: a CJK label is set as large as its room lets
# it be (the checks below), up to this much of the label's own size, centred on the band of the English
# label's capitals. Sizes go in steps of CJK_SIZE_STEP.
CJK_GROWTH = 1.8
CJK_SIZE_STEP = 0.05
# How far (in units, up first) a grown CJK label may move off the capitals' band to find its room.
CJK_SHIFTS = [0.0] + [sign * 0.5 * n for n in range(1, 9) for sign in (-1, 1)]
# Arabic hangs further below the baseline than Inter's capitals: raised by this much of its size, a label
# keeps to the band the English label takes.
SCRIPT_RAISE = {"arabic": 0.1, "cjk": 0.0}
KAPPA = 0.5522847498
VALUE_MARGIN = 3.0  # the least room on each side of a value or heads-up label, centred in its area
TILE_MARGIN = 1.0  # the least room beside a parameter label within its control's tile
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

    def shape(self, path, index, lang, script, line, what):
        """Glyph ids with their offsets and advances in font units, in visual order (left to right)."""
        if not self.hb_shape:
            raise ArtworkError("%s: no shaper (hb-shape) to lay out %r" % (what, line))
        # shaping does not depend on the size: a label tried at many sizes is shaped once
        key = (path, index, lang, script, line)
        if key in self.shaped:
            return self.shaped[key]
        cmd = [self.hb_shape, "--output-format=json", "--no-glyph-names", "--face-index=%d" % index,
               "--language=%s" % lang, path, line]
        if script == "arabic":
            cmd[1:1] = ["--direction=rtl", "--script=arab"]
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
    base = float(spec["size"]) * SCRIPT_SIZE[script]
    size = float(spec.get("scriptSize", base)) if script == "cjk" else base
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
    return pen_path(rec.value)


def text_path(faces, spec, what, scripts=None):
    script = script_of(spec["text"])
    if script is not None:
        if spec.get("anchor", "start") not in ("start", "middle", "end"):
            raise ArtworkError("%s: anchor %r is not start, middle or end" % (what, spec.get("anchor")))
        path = shaped_text_path(scripts or ScriptFaces(), script, spec, what,
                                faces.cap_height(spec.get("font", "SemiBold")))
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


def misfit(e, el, what, box, name, clear_of, to_origin, tile):
    """Why an element does not fit where it lands, or None."""
    if to_origin:
        w, h = e["bounds"][2], e["bounds"][3]
        if box is not None and (w + 2 * VALUE_MARGIN > box[2] + EPSILON or h + 2 * VALUE_MARGIN > box[3] + EPSILON):
            return "%s: bounds %s leave less than %s on a side of %s %s" % (what, e["bounds"], VALUE_MARGIN, name,
                                                                            list(box))
    if not inside(e["bounds"], box or WINDOW):
        return "%s: bounds %s lie outside %s %s" % (what, e["bounds"], name, list(box or WINDOW))
    if clear_of is not None and overlaps(e["bounds"], clear_of):
        return "%s: bounds %s cover the control's active area %s" % (what, e["bounds"], clear_of)
    if tile is not None and not inside(e["bounds"], tile):
        return "%s: bounds %s leave less than %s beside them in the control's tile (%s)" % (what, e["bounds"],
                                                                                          TILE_MARGIN, tile)
    if "room" in el and not inside(e["bounds"], el["room"]):
        return "%s: bounds %s run out of the label's room %s" % (what, e["bounds"], el["room"])
    return None


class Sections:
    """Turns the lists of the layout into the document's, checking each element where it lands."""

    def __init__(self, builder, layout):
        self.b = builder
        self.controls = layout["controls"]
        # (element, size reached, the most it could have been) of each CJK label, for --cjk-sizes
        self.cjk_sizes = []

    def elements(self, items, where, box=None, name="the window", clear_of=None, to_origin=False, tile=None):
        if not isinstance(items, list):
            raise ArtworkError("%s: a list of elements is expected" % where)
        out = []
        for n, el in enumerate(items):
            what = "%s[%d]%s" % (where, n, (" %r" % el["text"]) if isinstance(el, dict) and "text" in el else "")

            def made(candidate, grown=False):
                e = self.b.element(candidate, what)
                if to_origin:
                    e = moved_to_origin(e)
                # a label grown past the capitals' height keeps a unit from its tile's top and bottom too,
                # where an English label may come closer: its capitals stand on a baseline set for the tile
                inner = tile
                if grown and tile is not None:
                    inner = [tile[0], tile[1] + TILE_MARGIN, tile[2], tile[3] - 2 * TILE_MARGIN]
                return e, misfit(e, candidate, what, box, name, clear_of, to_origin, inner)

            if isinstance(el, dict) and "text" in el and script_of(el["text"]) == "cjk":
                e = self.largest(el, what, made)
            else:
                e, problem = made(el)
                if problem:
                    raise ArtworkError(problem)
            out.append(e)
        return out

    def largest(self, el, what, made):
        """A CJK label at the largest size its checks allow, from the size matching Inter's capitals up: centred
        on the band of the capitals, or moved off it by as little as lets it be larger."""
        size = float(self.b.text_spec(el, what)["size"])
        low = int(round(size * SCRIPT_SIZE["cjk"] / CJK_SIZE_STEP))
        high = max(low, int(math.floor(size * CJK_GROWTH / CJK_SIZE_STEP + 1e-9)))
        best, problem = made(dict(el, scriptSize=low * CJK_SIZE_STEP))
        if problem:
            raise ArtworkError(problem)

        def placed(steps):
            for shift in CJK_SHIFTS:
                e, problem = made(dict(el, scriptSize=steps * CJK_SIZE_STEP, centreShift=shift), grown=True)
                if not problem:
                    return e
            return None

        # a label that fits at a size fits at every smaller one: its box only grows with the size
        while low < high:
            mid = (low + high + 1) // 2
            e = placed(mid)
            if e is None:
                high = mid - 1
            else:
                low, best = mid, e
        self.cjk_sizes.append((what, rnd(low * CJK_SIZE_STEP), rnd(size * CJK_GROWTH)))
        return best

    def control(self, key, where):
        i = parameter_key(key, where)
        if key not in self.controls:
            raise ArtworkError("%s: parameter %d has no control in the layout's table" % (where, i))
        c = self.controls[key]
        return c, [0, 0, c["bounds"][2], c["bounds"][3]]

    def labels(self, layout, doc):
        """The lists that hold one entry per language: group, parameter, value and heads-up labels."""
        for key in ("clump-labels", "clump-labels-adv"):
            doc[key] = {lang: self.elements(items, "%s/%s" % (key, lang)) for lang, items in layout[key].items()}

        doc["param-labels"] = {}
        for key, langs in layout["param-labels"].items():
            c, box = self.control(key, "param-labels/%s" % key)
            # a label that touches its tile's edge reads as cut, though it lies inside the control
            tiles = [el["rect"] for el in layout["param-bgs"].get(key, [])
                     if isinstance(el, dict) and el.get("style") == "tile" and "rect" in el]
            tile = None
            if tiles:
                x, y, w, h = tiles[0]
                tile = [x + TILE_MARGIN, y, w - 2 * TILE_MARGIN, h]
            doc["param-labels"][key] = {
                lang: self.elements(items, "param-labels/%s/%s" % (key, lang), box, "control %s's box" % key,
                                    clear_of=c["active"], tile=tile)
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


def overlay(palette, layout, faces, tables, scripts=None, cjk_sizes=None):
    """Every other language's labels, from its table, checked against their areas as the English ones are.
    cjk_sizes, a list, receives the size each CJK label reached."""
    sections = Sections(Builder(palette, layout, faces, scripts), layout)
    labels = sections.labels(translated(layout, tables), {})
    if cjk_sizes is not None:
        cjk_sizes.extend(sections.cjk_sizes)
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
    parser.add_argument("--cjk-sizes", action="store_true",
                        help="print the size each CJK label reached and the most it could have been")
    args = parser.parse_args()
    cjk_sizes = []
    try:
        with open(os.path.join(args.artwork, "palette.json"), encoding="utf-8") as f:
            palette = Palette(json.load(f))
        with open(os.path.join(args.artwork, "layout.json"), encoding="utf-8") as f:
            layout = json.load(f)
        faces = Faces(args.inter)
        scripts = ScriptFaces(args.arabic, args.cjk, args.hb_shape)
        doc = build(palette, layout, faces, scripts)
        translations = overlay(palette, layout, faces, load_tables(os.path.join(args.artwork, "i18n")), scripts,
                               cjk_sizes)
    except (ArtworkError, KeyError, json.JSONDecodeError) as e:
        sys.stderr.write("make_drawing.py: error: %s\n" % (e.args[0] if isinstance(e, ArtworkError) else repr(e)))
        sys.exit(1)
    if args.cjk_sizes:
        for what, size, most in cjk_sizes:
            print("%s\t%s\t(at most %s)" % (what, size, most))
    os.makedirs(args.out, exist_ok=True)
    write_gzip(os.path.join(args.out, "KDDrawing.json.gz"), canonical(doc))
    write_gzip(os.path.join(args.out, "0417_i18n.gz"), canonical(translations))


if __name__ == "__main__":
    main()
