"""Reads the path data of our artwork: the SVG commands M, L, Q, C and Z (upper case absolute, lower case
relative). Anything else is an error, so a typo in a source file stops the build instead of drawing wrong."""
import re

_TOKEN = re.compile(r"[MLQCZmlqcz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[\s,]+|.")
_ARITY = {"M": 1, "L": 1, "Q": 2, "C": 3, "Z": 0}


class PathError(ValueError):
    pass


def parse(d):
    """Returns contours, each a list of (command, points) with absolute points; every contour starts with
    ("M", [p]) and is closed ("Z") only when the data closes it."""
    tokens = [t for t in _TOKEN.findall(d) if t.strip(", \t\r\n")]
    for t in tokens:
        if t.isalpha() and t not in "MLQCZmlqcz":
            raise PathError("unsupported command %r" % t)
    contours = []
    current = None
    pos = (0.0, 0.0)
    start = (0.0, 0.0)
    cmd = None
    i = 0
    while i < len(tokens):
        tok = tokens[i]
        if tok in "MLQCZmlqcz" and len(tok) == 1:
            cmd = tok
            i += 1
            if cmd in "Zz":
                if current is None:
                    raise PathError("Z before any M")
                current.append(("Z", []))
                pos = start
                current = None
                continue
        elif cmd is None:
            raise PathError("path data must start with M, found %r" % tok)
        upper = cmd.upper()
        if upper not in _ARITY:
            raise PathError("unsupported command %r" % cmd)
        pts = []
        for _ in range(_ARITY[upper]):
            try:
                x, y = float(tokens[i]), float(tokens[i + 1])
            except (IndexError, ValueError):
                raise PathError("command %s needs %d points" % (cmd, _ARITY[upper]))
            i += 2
            if cmd.islower():
                x, y = x + pos[0], y + pos[1]
            pts.append((x, y))
        if upper == "M":
            current = [("M", pts)]
            contours.append(current)
            start = pts[0]
            # further pairs after M are lines, as in SVG
            cmd = "l" if cmd == "m" else "L"
        else:
            if current is None:
                current = [("M", [pos])]
                contours.append(current)
                start = pos
            current.append((upper, pts))
        pos = pts[-1]
    return contours


def draw(contours, pen, transform=lambda p: p):
    """Draws parsed contours on a fontTools pen through a point transform."""
    for contour in contours:
        pen.moveTo(transform(contour[0][1][0]))
        closed = False
        for cmd, pts in contour[1:]:
            if cmd == "L":
                pen.lineTo(transform(pts[0]))
            elif cmd == "Q":
                pen.qCurveTo(*[transform(p) for p in pts])
            elif cmd == "C":
                pen.curveTo(*[transform(p) for p in pts])
            elif cmd == "Z":
                closed = True
        if closed:
            pen.closePath()
        else:
            pen.endPath()
