"""Builds the plug-in's three embedded fonts from Inter (fonts-inter) and our own symbol outlines.

  QrvNumbersCompressed.ttf  TrueType: Inter SemiBold's glyphs for value texts with tnum, ss01 and kern, our
                            icons at their private-use code points, and the unit glyphs in three sizes
  PluginSymbols.otf         CFF: the marks of the task buttons on "A", "D" and "G"
  CustomEmbedFont.ttf       CFF despite its extension: the reverb display's mode letters "A" to "D"

Usage: make_fonts.py --inter DIR --symbols DIR --out DIR
The output is the same bytes on every run: timestamps are fixed and nothing depends on the clock.
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import svgpath  # noqa: E402

# 2020-01-01, in seconds since 1904 as the head table counts.
FIXED_TIME = 3660681600
COPYRIGHT_OURS = "Symbols and marks: Copyright Tavrosine."
VENDOR = "TVRS"

VALUE_TEXT = "0123456789+-\u2212.,:/% ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz\u2026"

# The unit glyphs: one glyph per unit text, drawn from Inter SemiBold's letters. The plain set sits on the
# baseline at full size; the two alternate sets are smaller for the value boxes, set 2 raised to the cap line.
UNITS = [
    (0, "dB/Oct"), (1, "kHz"), (2, "Hz"), (3, "dB"), (4, "%"), (5, "s"), (6, "ms"), (7, "st"), (8, "BPM"),
    (9, "\u00d7"),
]
UNIT_SETS = [  # first code point, how many units, scale, raise to the cap line
    (0xE800, 10, 1.0, False),
    (0xEB00, 7, 0.8, False),
    (0xEC00, 7, 0.66, True),
]
UNIT_TRACKING = 0.02  # em, between the letters of a unit


def fail(message):
    sys.stderr.write("make_fonts.py: error: %s\n" % message)
    sys.exit(1)


def read_symbols(folder, prefix):
    """{code point: (advance, contours)} from the SVG sources whose names start with prefix."""
    glyphs = {}
    for name in sorted(os.listdir(folder)):
        if not (name.startswith(prefix + "-") and name.endswith(".svg")):
            continue
        path = os.path.join(folder, name)
        try:
            root = ET.parse(path).getroot()
            code = int(root.attrib["data-codepoint"], 16)
            advance = float(root.attrib["data-advance"])
            data = " ".join(el.attrib["d"] for el in root.iter() if el.tag.endswith("path"))
            glyphs[code] = (advance, svgpath.parse(data))
        except (ET.ParseError, KeyError, ValueError) as e:
            fail("%s: %s" % (name, e))
        if not glyphs[code][1]:
            fail("%s: no outline" % name)
    return glyphs


def symbol_name(code):
    return ("uni%04X" % code) if code <= 0xFFFF else ("u%05X" % code)


def fixed_times(font):
    font["head"].created = FIXED_TIME
    font["head"].modified = FIXED_TIME
    font.recalcTimestamp = False


def set_names(font, family, style, extra_copyright=""):
    name = font["name"]
    keep = {}
    for rec in name.names:
        if rec.nameID in (0, 13, 14) and rec.platformID == 3:
            keep[rec.nameID] = rec.toUnicode()
    name.names = []
    copyright = (keep.get(0, "") + (" " if keep.get(0) else "") + extra_copyright).strip()
    values = {
        0: copyright or COPYRIGHT_OURS,
        1: family,
        2: style,
        3: "%s;%s-%s" % (VENDOR, family, style),
        4: "%s %s" % (family, style),
        5: "Version 1.000",
        6: "%s-%s" % (family.replace(" ", ""), style),
    }
    if 13 in keep:
        values[13] = keep[13]
    if 14 in keep:
        values[14] = keep[14]
    for nid, text in sorted(values.items()):
        name.setName(text, nid, 3, 1, 0x409)
        name.setName(text, nid, 1, 0, 0)


def cff_to_glyf(font):
    """Replaces the CFF outlines of font by TrueType quadratic ones (within a hundredth of an em... far less)."""
    order = font.getGlyphOrder()
    gs = font.getGlyphSet()
    glyphs = {}
    for name in order:
        pen = TTGlyphPen(None)
        gs[name].draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
        glyphs[name] = pen.glyph()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)
    hmtx = font["hmtx"]
    for name in order:
        g = glyf[name]
        hmtx[name] = (hmtx[name][0], g.xMin if g.numberOfContours != 0 else 0)
    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    maxp.numGlyphs = len(order)
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\x00\x01\x00\x00"


def single_substitutions(font, tag):
    mapping = {}
    table = font["GSUB"].table
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == tag:
            for index in record.Feature.LookupListIndex:
                for sub in table.LookupList.Lookup[index].SubTable:
                    mapping.update(getattr(sub, "mapping", {}))
    return mapping


def even_tabular_digits(font):
    """Inter's tabular "4" is a few units narrower than its other tabular digits; columns of values must not
    drift, so every tabular digit (and its open form) gets the widest advance, its outline centred in it."""
    tabular = set(single_substitutions(font, "tnum").values())
    open_forms = single_substitutions(font, "ss01")
    tabular |= {open_forms[g] for g in list(tabular) if g in open_forms}
    hmtx, glyf = font["hmtx"], font["glyf"]
    widest = max(hmtx[g][0] for g in tabular)
    for g in sorted(tabular):
        advance, lsb = hmtx[g]
        shift = (widest - advance) // 2
        if advance == widest:
            continue
        glyph = glyf[g]
        if glyph.numberOfContours > 0:
            glyph.coordinates.translate((shift, 0))
            glyph.recalcBounds(glyf)
            lsb = glyph.xMin
        hmtx[g] = (widest, lsb)


def add_tt_glyph(font, name, draw, advance):
    pen = TTGlyphPen(None)
    draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
    glyph = pen.glyph()
    glyf = font["glyf"]
    order = font.getGlyphOrder()
    order.append(name)
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    glyf[name] = glyph
    glyph.recalcBounds(glyf)
    font["hmtx"][name] = (int(round(advance)), glyph.xMin if glyph.numberOfContours != 0 else 0)


def map_code(font, code, name):
    for table in font["cmap"].tables:
        if table.isUnicode() and (table.format != 4 or code <= 0xFFFF):
            table.cmap[code] = name


def build_numbers(inter_dir, symbols, out_path):
    source = os.path.join(inter_dir, "Inter-SemiBold.otf")
    font = TTFont(source, recalcTimestamp=False)
    full = TTFont(source, recalcTimestamp=False)
    upm = font["head"].unitsPerEm

    options = subset.Options()
    options.layout_features = ["tnum", "ss01", "kern"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    options.hinting = False
    options.desubroutinize = True
    options.drop_tables += ["DSIG"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(c) for c in VALUE_TEXT])
    sub.subset(font)
    missing = [c for c in VALUE_TEXT if ord(c) not in font.getBestCmap()]
    if missing:
        fail("Inter SemiBold lacks %r" % "".join(missing))
    cff_to_glyf(font)
    even_tabular_digits(font)

    scale = upm / 1000.0
    for code, (advance, contours) in sorted(symbols.items()):
        name = symbol_name(code)

        def draw(pen, contours=contours):
            svgpath.draw(contours, pen, lambda p: (p[0] * scale, -p[1] * scale))
        add_tt_glyph(font, name, draw, advance * scale)
        map_code(font, code, name)

    full_cmap = full.getBestCmap()
    full_glyphs = full.getGlyphSet()
    cap = full["OS/2"].sCapHeight
    for first, count, size, raised in UNIT_SETS:
        for index, text in UNITS[:count]:
            code = first + index
            names = []
            for ch in text:
                if ord(ch) not in full_cmap:
                    fail("Inter SemiBold lacks %r for the unit %r" % (ch, text))
                names.append(full_cmap[ord(ch)])
            dy = cap * (1.0 - size) if raised else 0.0

            def draw(pen, names=names, size=size, dy=dy):
                x = 0.0
                for n in names:
                    full_glyphs[n].draw(TransformPen(pen, (size, 0, 0, size, x, dy)))
                    x += (full["hmtx"][n][0] + UNIT_TRACKING * upm) * size
            width = sum((full["hmtx"][n][0] + UNIT_TRACKING * upm) * size for n in names) - UNIT_TRACKING * upm * size
            name = symbol_name(code)
            add_tt_glyph(font, name, draw, width)
            map_code(font, code, name)

    os2 = font["OS/2"]
    codes = sorted(font.getBestCmap())
    os2.usFirstCharIndex = min(codes[0], 0xFFFF)
    os2.usLastCharIndex = min(codes[-1], 0xFFFF)
    os2.achVendID = VENDOR
    set_names(font, "QrvNumbersCompressed", "SemiBold", COPYRIGHT_OURS)
    fixed_times(font)
    font.save(out_path)


def build_cff(path, family, glyphs, full_name):
    """A small CFF font with Inter's vertical metrics on a 1000-unit em."""
    order = [".notdef", "space"] + [symbol_name(c) if c > 0x7F else chr(c) for c in sorted(glyphs)]
    cmap = {0x20: "space"}
    metrics = {".notdef": (600, 50), "space": (280, 0)}
    char_strings = {}

    pen = T2CharStringPen(600, None)
    for r in ((50, 0, 550, 700), (100, 50, 500, 650)):
        pen.moveTo((r[0], r[1]))
        if r[0] == 50:
            pen.lineTo((r[2], r[1])), pen.lineTo((r[2], r[3])), pen.lineTo((r[0], r[3]))
        else:
            pen.lineTo((r[0], r[3])), pen.lineTo((r[2], r[3])), pen.lineTo((r[2], r[1]))
        pen.closePath()
    char_strings[".notdef"] = pen.getCharString()
    char_strings["space"] = T2CharStringPen(280, None).getCharString()

    for code, (advance, contours) in sorted(glyphs.items()):
        name = symbol_name(code) if code > 0x7F else chr(code)

        def flip(p):
            return (p[0], -p[1])
        pen = T2CharStringPen(int(round(advance)), None)
        svgpath.draw(contours, pen, flip)
        char_strings[name] = pen.getCharString()
        bounds = BoundsPen(None)
        svgpath.draw(contours, bounds, flip)
        metrics[name] = (int(round(advance)), int(round(bounds.bounds[0])) if bounds.bounds else 0)
        cmap[code] = name

    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    ps_name = "%s-Regular" % family
    fb.setupCFF(ps_name, {"FullName": full_name, "FamilyName": family, "Weight": "Regular"}, char_strings, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=969, descent=-241)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "copyright": COPYRIGHT_OURS,
                       "uniqueFontIdentifier": "%s;%s" % (VENDOR, ps_name), "version": "Version 1.000",
                       "psName": ps_name})
    fb.setupOS2(sTypoAscender=969, sTypoDescender=-241, sTypoLineGap=0, usWinAscent=969, usWinDescent=241,
                sCapHeight=700, sxHeight=500, achVendID=VENDOR, version=4)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME, fontRevision=1.0)
    fixed_times(fb.font)
    fb.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--inter", required=True, help="folder of the static Inter faces")
    parser.add_argument("--symbols", required=True, help="folder of our symbol SVG sources")
    parser.add_argument("--out", required=True, help="output folder")
    args = parser.parse_args()

    if not os.path.isfile(os.path.join(args.inter, "Inter-SemiBold.otf")):
        fail("no Inter-SemiBold.otf in %s (install fonts-inter)" % args.inter)
    os.makedirs(args.out, exist_ok=True)
    build_numbers(args.inter, read_symbols(args.symbols, "numbers"), os.path.join(args.out, "QrvNumbersCompressed.ttf"))
    build_cff(os.path.join(args.out, "PluginSymbols.otf"), "PluginSymbols", read_symbols(args.symbols, "plugin"),
              "Plugin Symbols")
    build_cff(os.path.join(args.out, "CustomEmbedFont.ttf"), "CustomEmbedFont", read_symbols(args.symbols, "mode"),
              "Custom Embed Font")


if __name__ == "__main__":
    main()
