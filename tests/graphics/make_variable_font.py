"""Writes a tiny variable TrueType font for the text tests: axes wght (100..900, default 400) and wdth
(50..100, default 100); at wght 900 the glyph "I" is 200 units wider and advances 200 units further."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.TupleVariation import TupleVariation


def rect(left, width, height):
    pen = TTGlyphPen(None)
    pen.moveTo((left, 0))
    pen.lineTo((left, height))
    pen.lineTo((left + width, height))
    pen.lineTo((left + width, 0))
    pen.closePath()
    return pen.glyph()


fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder([".notdef", "space", "I"])
fb.setupCharacterMap({0x20: "space", 0x49: "I"})
fb.setupGlyf({".notdef": rect(100, 400, 700), "space": TTGlyphPen(None).glyph(), "I": rect(100, 100, 700)})
fb.setupHorizontalMetrics({".notdef": (600, 100), "space": (250, 0), "I": (300, 100)})
fb.setupHorizontalHeader(ascent=900, descent=-200)
fb.setupNameTable({"familyName": "OrvTestVariable", "styleName": "Regular"})
fb.setupOS2(sTypoAscender=900, sTypoDescender=-200, usWinAscent=900, usWinDescent=200, sCapHeight=700,
            sxHeight=500, version=4)
fb.setupPost()
fb.setupFvar(axes=[("wght", 100, 400, 900, "Weight"), ("wdth", 50, 100, 100, "Width")], instances=[])
# Deltas for the four outline points, then the four phantom points (left, advance, top, bottom).
wider = [(0, 0), (0, 0), (200, 0), (200, 0), (0, 0), (200, 0), (0, 0), (0, 0)]
fb.setupGvar({"I": [TupleVariation({"wght": (0.0, 1.0, 1.0)}, wider)]})
fb.save(sys.argv[1])
