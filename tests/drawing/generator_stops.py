"""The drawing generator refuses artwork it cannot draw as written, naming the element: each case breaks one
element of our real layout and expects the error to name it."""
import copy
import json
import os
import sys

source, inter, arabic, cjk, hb_shape = sys.argv[1:6]
sys.path.insert(0, os.path.join(source, "scripts", "artwork"))
import make_drawing as md  # noqa: E402

with open(os.path.join(source, "resources", "artwork", "palette.json"), encoding="utf-8") as f:
    palette = md.Palette(json.load(f))
with open(os.path.join(source, "resources", "artwork", "layout.json"), encoding="utf-8") as f:
    layout = json.load(f)
faces = md.Faces(inter)
scripts = md.ScriptFaces(arabic, cjk, hb_shape)
tables = md.load_tables(os.path.join(source, "resources", "artwork", "i18n"))


CASES = [
    ("an unknown colour", lambda l: l["bg"][0].update(fill="no-such-colour"), "bg[0]"),
    ("an alpha that is not a byte", lambda l: l["bg"][1].update(fill="toolbar/1FF"), "bg[1]"),
    ("a glyph Inter lacks", lambda l: l["param-labels"]["1"]["en"][0].update(text="DECAY \u2603"),
     "param-labels/1/en[0]"),
    ("a parameter index of 34", lambda l: l["param-bgs"].update({"34": l["param-bgs"]["1"]}), "param-bgs/34"),
    ("a hidden parameter of 40", lambda l: l["bg"][1].update(hideIfParametersVisible=[40]), "bg[1]"),
    ("an element outside the window", lambda l: l["bg"].append({"rect": [860, 0, 10, 10], "fill": "toolbar"}),
     "bg[%d]" % len(layout["bg"])),
    ("an element outside its control's box", lambda l: l["param-bgs"]["1"].append(
        {"rect": [160, 60, 20, 10], "fill": "tile"}), "param-bgs/1[%d]" % len(layout["param-bgs"]["1"])),
    ("a label over the value badge", lambda l: l["param-labels"]["1"]["en"][0].update(at=[86, 30]), "param-labels/1/en[0]"),
    ("a label in the room around the value badge", lambda l: l["param-labels"]["1"]["en"][0].update(at=[86, 53.5]),
     "param-labels/1/en[0]"),
    ("a label too near another", lambda l: l["param-labels"]["1"]["en"].append(
        {"text": "X", "at": [101, 62.36], "anchor": "start", "textStyle": "param"}), "param-labels/1/en[1]"),
    ("a group label too near a tile", lambda l: l["clump-labels"]["en"][4].update(text="MIXMIXMIX", room=[2, 304, 60, 18]),
     "clump-labels/en[4]"),
    ("a dash without a stroke", lambda l: l["bg"][1].update(dash=[[2, 2], 0]), "bg[1]"),
    ("a value label larger than its area", lambda l: l["param-string-translations"]["6"]["0"]["en"][0].update(
        size=60), "param-string-translations/6/0/en[0]"),
    ("a path with an arc", lambda l: l["bg"].append({"path": "M 0 0 A 1 1 0 0 1 5 5 Z", "fill": "toolbar"}),
     "bg[%d]" % len(layout["bg"])),
]

# Each breaks one language's table; the error names the label in that language.
TABLE_CASES = [
    ("a translation larger than its parameter's box", "fr", "DECAY", "D" * 40, "param-labels/1/fr[0]"),
    ("a translated group label out of its room", "es", "GATE", "PUERTA DE RUIDO", "clump-labels/es[3]"),
    ("a translated value label larger than its area", "it", "TRANSIENT", "TRANSIENTE DI ATTACCO",
     "param-string-translations/27/0/it[0]"),
    ("a Korean label the CJK face cannot draw", "ko", "MODE", "모드\u2fe0", "param-labels/6/ko[0]"),
]

failures = 0
md.build(palette, copy.deepcopy(layout), faces)  # the real artwork passes
md.overlay(palette, layout, faces, tables, scripts)  # and so do its translations


def expect_stop(name, build, where):
    """The generator must refuse what build() hands it, naming where the fault is."""
    global failures
    try:
        build()
        print("FAIL %s: accepted" % name)
        failures += 1
    except md.ArtworkError as e:
        if where not in str(e):
            print("FAIL %s: the error does not name %s: %s" % (name, where, e))
            failures += 1
        else:
            print("ok   %s: %s" % (name, e))


for name, lang, english, text, where in TABLE_CASES:
    broken = copy.deepcopy(tables)
    broken[lang][english] = text
    expect_stop(name, lambda: md.overlay(palette, layout, faces, broken, scripts), where)
for name, breakIt, where in CASES:
    broken = copy.deepcopy(layout)
    breakIt(broken)
    expect_stop(name, lambda: md.build(palette, broken, faces), where)
sys.exit(1 if failures else 0)
