"""The framework's icon glyphs (private-use code points of the symbol font), each
drawn for what it stands for, and the heavy check mark of the menus.

Icons are built from a few filled primitives in em units (y up, baseline 0):
circles, rings, bands of arcs, round-capped strokes, rounded rectangles and
polygons. Ink contours run clockwise and holes counter-clockwise, so the
non-zero fill of the font renderers unites overlapping strokes. Unit glyphs are
set from real letter outlines of the symbol font's source (Inter).

Used by make_fonts.py; every function is pure, so the font bytes are reproducible.
"""

import math

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen

# The icon square: advance 0.9 em, ink centred on the cap-height band.
ADVANCE = 0.9
CX, CY = 0.45, 0.36
STROKE = 0.08


def _area(pts):
    return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts))) / 2.0


class Icon:
    """Collects contours; ink is clockwise (y up), holes counter-clockwise."""

    def __init__(self):
        self.contours = []  # (points, is_hole)

    def add(self, pts, hole=False):
        pts = [(float(x), float(y)) for x, y in pts]
        a = _area(pts)
        if (a > 0) != hole:  # positive area = counter-clockwise
            pts.reverse()
        self.contours.append((pts, hole))

    # -- primitives --------------------------------------------------------
    def circle(self, cx, cy, r, hole=False, steps=40):
        self.add([(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
                  for i in range(steps)], hole)

    def ellipse(self, cx, cy, rx, ry, hole=False, steps=40):
        self.add([(cx + rx * math.cos(2 * math.pi * i / steps), cy + ry * math.sin(2 * math.pi * i / steps))
                  for i in range(steps)], hole)

    def ring(self, cx, cy, r, w=STROKE):
        self.circle(cx, cy, r + w / 2)
        self.circle(cx, cy, r - w / 2, hole=True)

    def arc(self, cx, cy, r, a0, a1, w=STROKE, caps=True):
        """A band along the arc from a0 to a1 degrees (counter-clockwise), round caps."""
        steps = max(8, int(abs(a1 - a0) / 6))
        outer = [(cx + (r + w / 2) * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                  cy + (r + w / 2) * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        inner = [(cx + (r - w / 2) * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
                  cy + (r - w / 2) * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]
        self.add(outer + inner[::-1])
        if caps:
            for a in (a0, a1):
                self.circle(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)), w / 2, steps=16)

    def line(self, x0, y0, x1, y1, w=STROKE, caps=True):
        """A straight stroke; round caps unless asked otherwise."""
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1e-9
        ux, uy = dx / length, dy / length
        nx, ny = -uy * w / 2, ux * w / 2
        if not caps:
            self.add([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])
            return
        a = math.atan2(ny, nx)
        pts = []
        for i in range(13):  # cap at the end point
            t = a - math.pi * i / 12
            pts.append((x1 + w / 2 * math.cos(t), y1 + w / 2 * math.sin(t)))
        for i in range(13):  # and at the start
            t = a + math.pi - math.pi * i / 12
            pts.append((x0 + w / 2 * math.cos(t), y0 + w / 2 * math.sin(t)))
        self.add(pts)

    def polyline(self, pts, w=STROKE):
        for p, q in zip(pts, pts[1:]):
            self.line(p[0], p[1], q[0], q[1], w)

    def rrect(self, x0, y0, x1, y1, r, hole=False, steps=6):
        r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
        pts = []
        for cx, cy, a in ((x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90), (x0 + r, y0 + r, 180), (x1 - r, y0 + r, 270)):
            for i in range(steps + 1):
                t = math.radians(a + 90 * i / steps)
                pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
        self.add(pts, hole)

    def frame(self, x0, y0, x1, y1, r, w=STROKE):
        """The outline of a rounded rectangle, centred on its edges."""
        self.rrect(x0 - w / 2, y0 - w / 2, x1 + w / 2, y1 + w / 2, r + w / 2)
        self.rrect(x0 + w / 2, y0 + w / 2, x1 - w / 2, y1 - w / 2, max(r - w / 2, 0.0), hole=True)

    def poly(self, pts, hole=False):
        self.add(pts, hole)

    def mirrored(self):
        out = Icon()
        for pts, hole in self.contours:
            out.add([(2 * CX - x, y) for x, y in pts], hole)
        return out

    def draw(self, pen, size):
        for pts, _ in self.contours:
            pen.moveTo((round(pts[0][0] * size, 2), round(pts[0][1] * size, 2)))
            for x, y in pts[1:]:
                pen.lineTo((round(x * size, 2), round(y * size, 2)))
            pen.closePath()


# ---------------------------------------------------------------------------
# The icons


def _arrow_head(icon, x, y, angle, size=0.16, w=STROKE):
    """Two strokes meeting at (x, y), opening backwards from the direction angle."""
    for side in (-1, 1):
        a = math.radians(angle + 180 + side * 42)
        icon.line(x, y, x + size * math.cos(a), y + size * math.sin(a), w)


def power():
    i = Icon()
    i.arc(CX, CY - 0.02, 0.3, 90 + 38, 90 - 38 + 360)
    i.line(CX, CY + 0.05, CX, CY + 0.36)
    return i


def gear():
    i = Icon()
    teeth, outer, root = 8, 0.40, 0.30
    pts = []
    for k in range(teeth):
        base = 360.0 * k / teeth
        for da, r in ((-22.5, root), (-12, root), (-8, outer), (8, outer), (12, root)):
            a = math.radians(base + da)
            pts.append((CX + r * math.cos(a), CY + r * math.sin(a)))
    i.poly(pts)
    i.circle(CX, CY, 0.13, hole=True)
    return i


def undo():
    i = Icon()
    cx, cy, r = CX + 0.04, CY - 0.06, 0.27
    i.arc(cx, cy, r, -45, 178)
    x, y = cx + r * math.cos(math.radians(178)), cy + r * math.sin(math.radians(178))
    _arrow_head(i, x, y - 0.01, -88, 0.17)
    return i


def copy():
    i = Icon()
    i.frame(0.26, -0.06, 0.80, 0.56, 0.07)
    i.polyline([(0.12, 0.40), (0.12, 0.78), (0.60, 0.78)])
    return i


def paste():
    i = Icon()
    i.frame(0.14, -0.08, 0.76, 0.70, 0.07)
    i.rrect(0.30, 0.62, 0.60, 0.84, 0.05)
    i.rrect(0.37, 0.68, 0.53, 0.77, 0.02, hole=True)
    for y in (0.42, 0.24):
        i.line(0.30, y, 0.60, y, 0.06)
    return i


def save():
    i = Icon()
    i.line(CX, 0.80, CX, 0.22)
    _arrow_head(i, CX, 0.18, -90, 0.2)
    i.polyline([(0.08, 0.30), (0.08, -0.06), (0.82, -0.06), (0.82, 0.30)])
    return i


def trash():
    i = Icon()
    i.line(0.06, 0.66, 0.84, 0.66)
    i.polyline([(0.32, 0.68), (0.34, 0.80), (0.56, 0.80), (0.58, 0.68)], 0.07)
    i.polyline([(0.16, 0.58), (0.22, -0.06), (0.68, -0.06), (0.74, 0.58)])
    for x in (0.37, 0.53):
        i.line(x, 0.46, x, 0.08, 0.065)
    return i


def sliders():
    i = Icon()
    for y, knob in ((0.70, 0.28), (0.36, 0.62), (0.02, 0.40)):
        i.line(0.06, y, 0.84, y, 0.07)
        i.circle(knob, y, 0.11)
        i.circle(knob, y, 0.05, hole=True)
    return i


def padlock(open_shackle=False):
    i = Icon()
    i.rrect(0.14, -0.08, 0.76, 0.42, 0.07)
    i.circle(CX, 0.20, 0.07, hole=True)
    i.poly([(CX - 0.03, 0.18), (CX + 0.03, 0.18), (CX + 0.035, 0.04), (CX - 0.035, 0.04)], hole=True)
    r = 0.20
    if open_shackle:
        i.arc(CX + 0.16, 0.58, r, 0, 180, caps=False)
        i.line(CX + 0.16 + r, 0.58, CX + 0.16 + r, 0.52, caps=False)
        i.line(CX + 0.16 - r, 0.58, CX + 0.16 - r, 0.38, caps=False)
    else:
        i.arc(CX, 0.58, r, 0, 180, caps=False)
        for x in (CX - r, CX + r):
            i.line(x, 0.58, x, 0.38, caps=False)
    return i


def book():
    i = Icon()
    w = 0.07
    left = [(CX, 0.02), (CX - 0.10, 0.08), (0.03, 0.08), (0.03, 0.74), (CX - 0.10, 0.74), (CX, 0.68)]
    i.polyline(left, w)
    i.polyline([(2 * CX - x, y) for x, y in left], w)
    i.line(CX, 0.68, CX, 0.02, w)
    return i


def globe():
    i = Icon()
    r = 0.39
    i.ring(CX, CY, r, 0.075)
    i.ellipse(CX, CY, 0.17 + 0.0375, r + 0.0375)
    i.ellipse(CX, CY, 0.17 - 0.0375, r - 0.0375, hole=True)
    i.line(CX - r, CY, CX + r, CY, 0.07, caps=False)
    for dy in (0.2, -0.2):
        half = math.sqrt(r * r - dy * dy)
        i.line(CX - half + 0.02, CY + dy, CX + half - 0.02, CY + dy, 0.06, caps=False)
    return i


def _stadium(icon, cx, cy, length, radius, angle, hole=False):
    a = math.radians(angle)
    ux, uy = math.cos(a), math.sin(a)
    pts = []
    for end, base in ((1, -90), (-1, 90)):
        ex, ey = cx + ux * length / 2 * end, cy + uy * length / 2 * end
        for k in range(13):
            t = a + math.radians(base + 180 * k / 12)
            pts.append((ex + radius * math.cos(t), ey + radius * math.sin(t)))
    icon.add(pts, hole)


def link():
    i = Icon()
    for d in (-1, 1):
        cx, cy = CX + d * 0.14, CY + d * 0.14
        _stadium(i, cx, cy, 0.26, 0.15 + 0.035, 45)
        _stadium(i, cx, cy, 0.26, 0.15 - 0.035, 45, hole=True)
    return i


def pulse():
    i = Icon()
    i.frame(0.02, -0.04, 0.88, 0.76, 0.1, 0.07)
    i.polyline([(0.13, 0.34), (0.30, 0.34), (0.38, 0.56), (0.48, 0.10), (0.56, 0.42), (0.61, 0.34), (0.77, 0.34)], 0.07)
    return i


def reset():
    i = Icon()
    r = 0.32
    i.arc(CX, CY, r, 100, 390)
    x, y = CX + r * math.cos(math.radians(390)), CY + r * math.sin(math.radians(390))
    _arrow_head(i, x, y, 120, 0.17)
    return i


def midi():
    # A small keyboard: what a learned controller plays.
    i = Icon()
    x0, x1, y0, y1 = 0.02, 0.88, 0.0, 0.72
    i.frame(x0, y0, x1, y1, 0.06, 0.07)
    keys = 4
    step = (x1 - x0) / keys
    for k in range(1, keys):
        x = x0 + k * step
        i.line(x, y0 + 0.02, x, y1 - 0.02, 0.05, caps=False)
    for k in range(1, keys):
        x = x0 + k * step
        i.rrect(x - 0.065, 0.28, x + 0.065, y1 - 0.01, 0.02)
    return i


def info():
    i = Icon()
    i.ring(CX, CY, 0.39, 0.075)
    i.circle(CX, CY + 0.19, 0.055)
    i.line(CX, CY + 0.04, CX, CY - 0.20, 0.085)
    return i


def folder():
    i = Icon()
    i.poly([(0.02, -0.02), (0.02, 0.70), (0.34, 0.70), (0.42, 0.60), (0.88, 0.60), (0.88, -0.02)])
    i.poly([(0.095, 0.055), (0.095, 0.44), (0.805, 0.44), (0.805, 0.055)], hole=True)
    return i


def star():
    i = Icon()
    pts = []
    for k in range(10):
        r = 0.42 if k % 2 == 0 else 0.18
        a = math.radians(90 + 36 * k)
        pts.append((CX + r * math.cos(a), CY - 0.02 + r * math.sin(a)))
    i.poly(pts)
    return i


def magnifier(sign=None):
    i = Icon()
    cx, cy, r = CX - 0.07, CY + 0.07, 0.26
    i.ring(cx, cy, r, 0.075)
    a = math.radians(-45)
    i.line(cx + (r + 0.03) * math.cos(a), cy + (r + 0.03) * math.sin(a), 0.84, -0.08, 0.1)
    if sign is not None:
        i.line(cx - 0.13, cy, cx + 0.13, cy, 0.065)
        if sign == "+":
            i.line(cx, cy - 0.13, cx, cy + 0.13, 0.065)
    return i


def arrow(direction):
    i = Icon()
    i.line(0.06, CY, 0.78, CY)
    _arrow_head(i, 0.82, CY, 0, 0.26)
    return i if direction > 0 else i.mirrored()


def chevron(direction, size=0.2, w=STROKE):
    i = Icon()
    i.polyline([(CX - size, CY + size * 0.5 * 2), (CX + size * 0.5 + 0.02, CY), (CX - size, CY - size * 0.5 * 2)], w)
    if direction == "left":
        return i.mirrored()
    if direction in ("down", "up"):
        out = Icon()
        for pts, hole in i.contours:
            rot = [(CX + (y - CY), CY - (x - CX)) for x, y in pts] if direction == "down" else \
                  [(CX - (y - CY), CY + (x - CX)) for x, y in pts]
            out.add(rot, hole)
        return out
    return i


def triangle(direction, h=0.34, w=0.30):
    i = Icon()
    i.poly([(CX - w / 2, CY + h / 2), (CX + w / 2, CY), (CX - w / 2, CY - h / 2)])
    return i if direction > 0 else i.mirrored()


def cross():
    i = Icon()
    d = 0.27
    i.line(CX - d, CY - d, CX + d, CY + d, 0.085)
    i.line(CX - d, CY + d, CX + d, CY - d, 0.085)
    return i


def confirm():
    i = Icon()
    i.polyline([(0.10, 0.36), (0.34, 0.12), (0.80, 0.62)], 0.09)
    return i


ICONS = {
    0xE100: ("Power", power),
    0xE104: ("Preferences", gear),
    0xE110: ("Undo", undo),
    0xE111: ("Redo", lambda: undo().mirrored()),
    0xE112: ("Copy", copy),
    0xE113: ("Paste", paste),
    0xE114: ("Save", save),
    0xE115: ("Delete", trash),
    0xE118: ("Advanced Controls", sliders),
    0xE119: ("Lock", padlock),
    0xE11A: ("Unlock", lambda: padlock(True)),
    0xE11B: ("Manual", book),
    0xE11C: ("Language", globe),
    0xE11D: ("Settings URL", link),
    0xE11E: ("Diagnostics", pulse),
    0xE11F: ("Reset Meters", reset),
    0xE120: ("MIDI Learn", midi),
    0xE121: ("Info", info),
    0xE202: ("Folder", folder),
    0xE203: ("Favourite", star),
    0xE204: ("Search", magnifier),
    0xE207: ("Copy A to B", lambda: arrow(1)),
    0xE208: ("Copy B to A", lambda: arrow(-1)),
    0xE236: ("Open Down", lambda: chevron("down", 0.18)),
    0xE237: ("Open Up", lambda: chevron("up", 0.18)),
    0xE238: ("Submenu", lambda: triangle(1, 0.30, 0.24)),
    0xE23A: ("Zoom Out", lambda: magnifier("-")),
    0xE23B: ("Zoom In", lambda: magnifier("+")),
    0xE80A: ("Previous Preset", lambda: chevron("left", 0.2, 0.095)),
    0xE80B: ("Next Preset", lambda: chevron("right", 0.2, 0.095)),
    0xE80C: ("Step Down", lambda: triangle(-1)),
    0xE80D: ("Step Up", lambda: triangle(1)),
    0xE906: ("Dismiss", cross),
    0xE907: ("Confirm", confirm),
}

# Unit glyphs: the unit's letters, small and set on the baseline after a value.
# Set 1 is narrower (other controls in the narrow font), set 2 narrower still (sliders).
UNITS = [("dB/Oct", "dB/oct"), ("kHz", "kHz"), ("Hz", "Hz"), ("dB", "dB"), ("%", "%"), ("s", "s"), ("ms", "ms"),
         ("LUFS", "LUFS"), ("BPM", "BPM"), ("x", "\u00d7")]
UNIT_SETS = {0xE800: (0.64, 1.0), 0xEB00: (0.64, 0.84), 0xEC00: (0.6, 0.74)}


def unit_glyphs():
    """(code, name, text, scale, squeeze) of every unit glyph."""
    out = []
    for base, (scale, squeeze) in UNIT_SETS.items():
        for k, (name, text) in enumerate(UNITS):
            if base != 0xE800 and k >= 7:
                break
            out.append((base + k, "Unit " + name + ("" if base == 0xE800 else " (set %d)" % (1 if base == 0xEB00 else 2)),
                        text, scale, squeeze))
    return out


def draw_text(pen, glyph_set, cmap, hmtx, text, scale, squeeze, upem, kern=None):
    """The letters of text from the source font's outlines, scaled about the baseline;
    returns the advance in font units."""
    x = 0.04 * upem
    for ch in text:
        name = cmap[ord(ch)]
        rec = DecomposingRecordingPen(glyph_set)
        glyph_set[name].draw(rec)
        # The source is CFF (counter-clockwise outer contours): reverse for TrueType.
        rec.replay(ReverseContourPen(TransformPen(pen, (scale * squeeze, 0, 0, scale, x, 0))))
        x += hmtx[name][0] * scale * squeeze
    return int(round(x + 0.04 * upem))


def check_mark(pen, size):
    """U+2714 for the menus' 14-pixel tick column: 0.62 em of ink in a 0.7 em advance."""
    i = Icon()
    i.poly([(0.04, 0.33), (0.13, 0.42), (0.25, 0.29), (0.57, 0.68), (0.66, 0.59), (0.25, 0.10)])
    i.draw(pen, size)


CHECK_ADVANCE = 0.7
