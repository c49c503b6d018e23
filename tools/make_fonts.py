#!/usr/bin/python3
"""Makes the framework's fonts from free fonts of Debian's packages.

Every output is a pure function of the source font files and this script, so a
build makes the same bytes every time. Sources (SIL Open Font License 1.1,
embedding allowed): the Inter family of the package fonts-inter.

Outputs, into the folder given as the only argument:
  textv.ttf   variable text font, axes wght 400-900, wdth 50-100, slnt -10-0
              (installed as .assets/.textv.1)
  text2v.ttf  variable display font, same axes (installed as .assets/.text2v.1)
  textvi.ttf  variable italic text font, axes wght and wdth
              (installed as .assets/.textvi.1)
  symbols.ttf symbol and figure font: figures, a few letters, music and check
              signs and our own icon glyphs in the private-use range, with the
              features liga (fi, ff), ss01 (narrow figures) and tnum
  plugin.otf  CFF-flavoured product symbol font on A-G and a
  embed.ttf   small variable font (Width, Weight) of printable ASCII
  script-*.ttf the scripts the text fonts lack (Hangul, Chinese and Japanese, Arabic,
              Hebrew), cut to the characters our own texts use: every language's native
              name and every translated label of the products' artwork texts; the
              drawing layer falls back on them before the system's fonts

Sources of the script fonts: Nanum Gothic (fonts-nanum, SIL OFL 1.1), Droid Sans
Fallback (fonts-droid-fallback, Apache 2.0), Noto Sans Arabic UI (fonts-noto-ui-core,
SIL OFL 1.1) and DejaVu Sans (fonts-dejavu-core, free licence).

Inter ships as static CFF fonts only. The variable fonts are made from the
regular master with synthetic axes: weight grows each outline along its normals,
width scales x, slant shears; the gvar tuples include the interaction terms so
the three axes combine exactly (multilinear) rather than just adding up.
"""

import json
import math
import os
import sys

from fontTools import subset
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.transform import Transform
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen, DecomposingRecordingPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._g_v_a_r import TupleVariation

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import icon_glyphs  # noqa: E402

INTER = "/usr/share/fonts/opentype/inter"
TIMESTAMP = 0x7C25B080  # fixed head.created/modified: 2020-01-01

# Greek too: labels write level differences with a capital delta.
TEXT_UNICODES = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x180)) + list(range(0x300, 0x370)) + list(range(0x370, 0x400)) +
                 list(range(0x2010, 0x2028)) + list(range(0x2030, 0x203B)) +
                 [0x2044, 0x20AC, 0x2122, 0x2190, 0x2191, 0x2192, 0x2193,
                  0x2206, 0x2212, 0x2215, 0x2248, 0x2260, 0x2264, 0x2265, 0x221E])
TEXT_FEATURES = ["kern", "mark", "mkmk", "tnum", "pnum", "calt", "ccmp", "locl", "case"]


def die(msg):
    sys.stderr.write("make_fonts: %s\n" % msg)
    sys.exit(1)


# ---------------------------------------------------------------------------
# Static CFF -> TrueType glyphs


def subset_font(path, unicodes, features):
    font = TTFont(path)
    opts = subset.Options()
    opts.layout_features = features
    opts.name_IDs = ["*"]
    opts.notdef_outline = True
    opts.glyph_names = True
    opts.recalc_timestamp = False
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=unicodes)
    sub.subset(font)
    return font


def quadratic_glyphs(font):
    """Every glyph of a CFF font as a decomposed quadratic TrueType glyph."""
    glyph_set = font.getGlyphSet()
    upem = font["head"].unitsPerEm
    out = {}
    for name in font.getGlyphOrder():
        rec = DecomposingRecordingPen(glyph_set)
        glyph_set[name].draw(rec)
        pen = TTGlyphPen(None)
        rec.replay(Cu2QuPen(pen, upem / 1000.0, reverse_direction=True))
        out[name] = pen.glyph()
    return out


def to_truetype(font):
    glyphs = quadratic_glyphs(font)
    order = font.getGlyphOrder()
    font.sfntVersion = "\x00\x01\x00\x00"
    for tag in ("CFF ", "VORG"):
        if tag in font:
            del font[tag]
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = glyphs
    font["glyf"] = glyf
    font["loca"] = newTable("loca")
    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for attr in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                 "maxInstructionDefs", "maxStackElements", "maxSizeOfInstructions",
                 "maxComponentElements", "maxComponentDepth", "maxPoints", "maxContours",
                 "maxCompositePoints", "maxCompositeContours"):
        setattr(maxp, attr, 0)
    maxp.maxZones = 1
    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    font["head"].glyphDataFormat = 0
    for name in order:
        glyphs[name].recalcBounds(glyf)
    return font


# ---------------------------------------------------------------------------
# Synthetic axes


def contour_ranges(glyph):
    start = 0
    for end in glyph.endPtsOfContours:
        yield start, end + 1
        start = end + 1


def emboldening_offsets(glyph, amount_x, amount_y):
    """Per point (dx, dy) that moves each outline outwards by the amount."""
    coords = list(glyph.coordinates) if glyph.numberOfContours > 0 else []
    offsets = [(0.0, 0.0)] * len(coords)
    if not coords:
        return offsets
    # The sign of the largest contour's area tells the outer winding direction.
    best_area, sign = 0.0, 1.0
    for s, e in contour_ranges(glyph):
        area = 0.0
        for i in range(s, e):
            x0, y0 = coords[i]
            x1, y1 = coords[s + (i + 1 - s) % (e - s)]
            area += x0 * y1 - x1 * y0
        if abs(area) > best_area:
            best_area, sign = abs(area), (1.0 if area > 0 else -1.0)
    for s, e in contour_ranges(glyph):
        n = e - s
        for i in range(s, e):
            px, py = coords[s + (i - 1 - s) % n]
            cx, cy = coords[i]
            nx, ny = coords[s + (i + 1 - s) % n]

            def unit_normal(ax, ay, bx, by):
                dx, dy = bx - ax, by - ay
                length = math.hypot(dx, dy)
                if length < 1e-9:
                    return None
                # Outward: right of travel for counter-clockwise outer contours.
                return (dy / length * sign, -dx / length * sign)

            n_in = unit_normal(px, py, cx, cy)
            n_out = unit_normal(cx, cy, nx, ny)
            if n_in is None and n_out is None:
                continue
            if n_in is None:
                n_in = n_out
            if n_out is None:
                n_out = n_in
            mx, my = n_in[0] + n_out[0], n_in[1] + n_out[1]
            dot = n_in[0] * n_out[0] + n_in[1] * n_out[1]
            if 1.0 + dot < 1e-3:
                continue
            scale = min(2.0 / (1.0 + dot), 4.0)  # miter, limited at sharp corners
            offsets[i - 0] = (mx * 0.5 * scale * amount_x, my * 0.5 * scale * amount_y)
    return offsets


def add_synthetic_axes(font, axes, bold_em=0.045, narrow=0.5, slant_deg=10.0):
    """Adds fvar and gvar: wght (400-900), wdth (50-100), slnt (-10-0) as asked."""
    upem = font["head"].unitsPerEm
    glyf = font["glyf"]
    hmtx = font["hmtx"]
    bold = bold_em * upem
    shear = math.tan(math.radians(slant_deg))
    names = font["name"]

    fvar = newTable("fvar")
    from fontTools.ttLib.tables._f_v_a_r import Axis
    axis_rows = {
        "wght": (400.0, 400.0, 900.0, "Weight"),
        "wdth": (50.0, 100.0, 100.0, "Width"),
        "slnt": (-10.0, 0.0, 0.0, "Slant"),
    }
    for tag in axes:
        lo, default, hi, label = axis_rows[tag]
        a = Axis()
        a.axisTag, a.minValue, a.defaultValue, a.maxValue = tag, lo, default, hi
        a.axisNameID = names.addMultilingualName({"en": label}, mac=False)
        fvar.axes.append(a)
    fvar.instances = []
    font["fvar"] = fvar

    gvar = newTable("gvar")
    gvar.version, gvar.reserved = 1, 0
    gvar.variations = {}
    for name in font.getGlyphOrder():
        g = glyf[name]
        coords = list(g.coordinates) if g.numberOfContours > 0 else []
        advance = hmtx[name][0]
        # Phantom points: origin, advance, top, bottom.
        base = coords + [(0, 0), (advance, 0), (0, 0), (0, 0)]
        n = len(base)

        w = [(0.0, 0.0)] * n
        if "wght" in axes:
            emb = emboldening_offsets(g, bold, bold * 0.55)
            w = [(dx + bold, dy) for dx, dy in emb] + [(0.0, 0.0), (2.0 * bold, 0.0),
                                                        (0.0, 0.0), (0.0, 0.0)]
        tuples = []

        def add(region, deltas):
            if any(abs(dx) >= 0.5 or abs(dy) >= 0.5 for dx, dy in deltas):
                tuples.append(TupleVariation(region, [(int(round(dx)), int(round(dy)))
                                                      for dx, dy in deltas]))

        W, N, S = {"wght": (0.0, 1.0, 1.0)}, {"wdth": (-1.0, -1.0, 0.0)}, {"slnt": (-1.0, -1.0, 0.0)}
        if "wght" in axes:
            add(dict(W), w)
        if "wdth" in axes:
            add(dict(N), [(-narrow * x, 0.0) for x, _ in base])
        if "slnt" in axes:
            add(dict(S), [(y * shear, 0.0) for _, y in base[:-4]] + [(0.0, 0.0)] * 4)
        if "wght" in axes and "wdth" in axes:
            add({**W, **N}, [(-narrow * dx, 0.0) for dx, _ in w])
        if "wght" in axes and "slnt" in axes:
            add({**W, **S}, [(dy * shear, 0.0) for _, dy in w[:-4]] + [(0.0, 0.0)] * 4)
        gvar.variations[name] = tuples
    font["gvar"] = gvar
    vary_positioning(font, axes, narrow, bold, shear)
    # Advances come from the phantom points; drop tables that would contradict them.
    for tag in ("HVAR", "MVAR", "hdmx", "VDMX", "LTSH"):
        if tag in font:
            del font[tag]


def vary_positioning(font, axes, narrow, bold, shear):
    """Positioning follows the synthetic axes as the outlines do: kerning
    narrows with the width; mark and cursive anchors narrow, slant and shift
    with the weight. Each value gets a device delta into one GDEF variation
    store whose regions are the axes (and weight x width, as in gvar)."""
    from fontTools.ttLib.tables import otTables
    from fontTools.varLib import builder as varbuilder

    if "GPOS" not in font:
        return
    supports, names = [], []
    if "wdth" in axes:
        supports.append({"wdth": (-1.0, -1.0, 0.0)}); names.append("N")
    if "slnt" in axes:
        supports.append({"slnt": (-1.0, -1.0, 0.0)}); names.append("S")
    if "wght" in axes:
        supports.append({"wght": (0.0, 1.0, 1.0)}); names.append("W")
    if "wght" in axes and "wdth" in axes:
        supports.append({"wght": (0.0, 1.0, 1.0), "wdth": (-1.0, -1.0, 0.0)}); names.append("WN")
    items = {}  # delta tuple -> inner index

    def device(deltas):
        row = tuple(int(round(deltas.get(n, 0.0))) for n in names)
        if not any(row):
            return None
        if row not in items:
            items[row] = len(items)
        d = otTables.Device()
        d.DeltaFormat = 0x8000
        d.StartSize = 0            # outer index
        d.EndSize = items[row]     # inner index
        return d

    def kern(value_record, fmt):
        if value_record is not None and fmt & 0x0004:
            value_record.XAdvDevice = device({"N": -narrow * (getattr(value_record, "XAdvance", 0) or 0)})

    def anchor(a):
        if a is None:
            return
        x, y = a.XCoordinate, a.YCoordinate
        a.Format = 3
        if hasattr(a, "AnchorPoint"):
            del a.AnchorPoint
        a.XDeviceTable = device({"N": -narrow * x, "S": y * shear, "W": bold, "WN": -narrow * bold})
        a.YDeviceTable = None

    def mark_array(arr):
        for rec in arr.MarkRecord:
            anchor(rec.MarkAnchor)

    for lookup in font["GPOS"].table.LookupList.Lookup:
        kind = lookup.LookupType
        subtables = lookup.SubTable
        if kind == 9:
            subtables = [st.ExtSubTable for st in subtables]
            kind = subtables[0].ExtensionLookupType if subtables and hasattr(subtables[0], "ExtensionLookupType") else getattr(subtables[0], "LookupType", 9) if subtables else 9
        for st in subtables:
            kind = getattr(st, "LookupType", kind)
            if kind == 2 and "wdth" in axes and hasattr(st, "ValueFormat1") and st.ValueFormat1 & 0x0004:
                if st.Format == 1:
                    for pair_set in st.PairSet:
                        for rec in pair_set.PairValueRecord:
                            kern(rec.Value1, st.ValueFormat1)
                else:
                    for c1 in st.Class1Record:
                        for c2 in c1.Class2Record:
                            kern(c2.Value1, st.ValueFormat1)
                st.ValueFormat1 |= 0x0040
            elif kind == 3:
                for rec in st.EntryExitRecord:
                    anchor(rec.EntryAnchor)
                    anchor(rec.ExitAnchor)
            elif kind == 4:
                mark_array(st.MarkArray)
                for rec in st.BaseArray.BaseRecord:
                    for a in rec.BaseAnchor:
                        anchor(a)
            elif kind == 5:
                mark_array(st.MarkArray)
                for attach in st.LigatureArray.LigatureAttach:
                    for comp in attach.ComponentRecord:
                        for a in comp.LigatureAnchor:
                            anchor(a)
            elif kind == 6:
                mark_array(st.Mark1Array)
                for rec in st.Mark2Array.Mark2Record:
                    for a in rec.Mark2Anchor:
                        anchor(a)
    if not items:
        return
    regions = varbuilder.buildVarRegionList(supports, [a.axisTag for a in font["fvar"].axes])
    rows = [list(r) for r, _ in sorted(items.items(), key=lambda kv: kv[1])]
    store = varbuilder.buildVarStore(regions, [varbuilder.buildVarData(list(range(len(supports))), rows, optimize=False)])
    if "GDEF" not in font:
        gdef = newTable("GDEF")
        gdef.table = otTables.GDEF()
        gdef.table.GlyphClassDef = None
        gdef.table.AttachList = None
        gdef.table.LigCaretList = None
        gdef.table.MarkAttachClassDef = None
        gdef.table.MarkGlyphSetsDef = None
        font["GDEF"] = gdef
    gdef = font["GDEF"].table
    gdef.Version = 0x00010003
    if not hasattr(gdef, "MarkGlyphSetsDef"):
        gdef.MarkGlyphSetsDef = None
    gdef.VarStore = store


def rename(font, family, style="Regular"):
    names = font["name"]
    names.names = [r for r in names.names if r.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22, 25)]
    ps = family.replace(" ", "") + "-" + style.replace(" ", "")
    for nid, text in ((1, family), (2, style), (3, "Corvane: " + ps), (4, family + " " + style), (6, ps)):
        names.setName(text, nid, 3, 1, 0x409)
        names.setName(text, nid, 1, 0, 0)


def finish(font, path):
    font["head"].created = TIMESTAMP
    font["head"].modified = TIMESTAMP
    font.recalcTimestamp = False
    font.save(path, reorderTables=True)
    check = TTFont(path)
    check.getGlyphOrder()


def variable_text_font(source, family, axes, path):
    font = subset_font(source, TEXT_UNICODES, TEXT_FEATURES)
    to_truetype(font)
    add_synthetic_axes(font, axes)
    rename(font, family)
    font["OS/2"].fsType = 0
    finish(font, path)


# ---------------------------------------------------------------------------
# Script fonts: what the text fonts lack, for the texts we ship

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Every language's native name, as the language menu shows it.
NATIVE_NAMES = ["English", "\ud55c\uad6d\uc5b4", "\u65e5\u672c\u8a9e", "Portugu\u00eas", "Fran\u00e7ais", "Italiano",
                "Espa\u00f1ol", "\u0627\u0644\u0639\u064e\u0631\u064e\u0628\u0650\u064a\u064e\u0651\u0629",
                "\u7b80\u4f53\u4e2d\u6587", "\u7e41\u9ad4\u4e2d\u6587", "Asemic",
                "\u05e2\u05b4\u05d1\u05b0\u05e8\u05b4\u05d9\u05ea", "None"]
SCRIPT_FONTS = [
    # (output, source, code point ranges)
    ("script-hangul.ttf", "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
     [(0x1100, 0x11FF), (0x3130, 0x318F), (0xA960, 0xA97F), (0xAC00, 0xD7FF)]),
    ("script-han.ttf", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
     [(0x2E80, 0x2FDF), (0x3000, 0x30FF), (0x31F0, 0x31FF), (0x3400, 0x4DBF), (0x4E00, 0x9FFF),
      (0xF900, 0xFAFF), (0xFF00, 0xFFEF)]),
    ("script-arabic.ttf", "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Bold.ttf",
     [(0x0600, 0x06FF), (0x0750, 0x077F), (0xFB50, 0xFDFF), (0xFE70, 0xFEFF)]),
    ("script-hebrew.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", [(0x0590, 0x05FF), (0xFB1D, 0xFB4F)]),
]


def shipped_texts():
    """Every text our interfaces set in the scripts above: the native names and the
    products' artwork texts in every language."""
    texts = list(NATIVE_NAMES)
    artwork = os.path.join(ROOT, "resources", "artwork")
    for product in sorted(os.listdir(artwork)):
        if not os.path.isdir(os.path.join(artwork, product)):
            continue
        for name in sorted(os.listdir(os.path.join(artwork, product))):
            if name.startswith("texts") and name.endswith(".json"):
                with open(os.path.join(artwork, product, name), encoding="utf-8") as f:
                    for entry in json.load(f).values():
                        if isinstance(entry, dict):
                            texts += [v for v in entry.values() if isinstance(v, str)]
    return texts


def script_font(path, source, ranges, texts):
    if not os.path.exists(source):
        die("missing %s (see tools/deps.sh)" % source)
    wanted = sorted({ord(c) for t in texts for c in t if any(lo <= ord(c) <= hi for lo, hi in ranges)})
    # The spaces too, where the source has them: a space between two words of the script
    # stays in the script's font.
    source_cmap = TTFont(source, lazy=True).getBestCmap()
    wanted = sorted(set(wanted) | {c for c in (0x20, 0xA0) if c in source_cmap})
    font = subset_font(source, wanted, ["*"])
    missing = [hex(c) for c in wanted if c not in font.getBestCmap()]
    if missing:
        die("%s lacks %s" % (os.path.basename(source), missing))
    font["OS/2"].fsType = 0
    finish(font, path)


# ---------------------------------------------------------------------------
# The symbol and figure font (ids 3, 4, 5)

SYMBOL_TEXT = " +-./0123456789:ABCDEFGIKLMOPRSTUXbdefikmnoptux\u00b0\u2009"
ICON_CODES = sorted(list(icon_glyphs.ICONS) + [u[0] for u in icon_glyphs.unit_glyphs()])


class Shapes:
    """Outline helpers for drawn glyphs, on a pen, in font units (y up)."""

    def __init__(self, pen):
        self.pen = pen

    def poly(self, pts, clockwise=True):
        pts = list(pts)
        if self._area(pts) > 0 and clockwise:
            pts.reverse()
        if self._area(pts) < 0 and not clockwise:
            pts.reverse()
        self.pen.moveTo(pts[0])
        for p in pts[1:]:
            self.pen.lineTo(p)
        self.pen.closePath()

    @staticmethod
    def _area(pts):
        return sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
                   for i in range(len(pts)))

    def circle(self, cx, cy, r, clockwise=True, steps=16):
        # Quadratic arcs, one off-curve point per segment.
        sign = -1.0 if clockwise else 1.0
        k = 1.0 / math.cos(math.pi / steps)
        on = [(cx + r * math.cos(sign * 2 * math.pi * i / steps),
               cy + r * math.sin(sign * 2 * math.pi * i / steps)) for i in range(steps)]
        off = [(cx + r * k * math.cos(sign * 2 * math.pi * (i + 0.5) / steps),
                cy + r * k * math.sin(sign * 2 * math.pi * (i + 0.5) / steps)) for i in range(steps)]
        self.pen.moveTo(on[0])
        for i in range(steps):
            self.pen.qCurveTo(off[i], on[(i + 1) % steps])
        self.pen.closePath()

    def ring(self, cx, cy, r, width):
        self.circle(cx, cy, r, True)
        self.circle(cx, cy, r - width, False)

    def rect(self, x0, y0, x1, y1, clockwise=True):
        self.poly([(x0, y0), (x0, y1), (x1, y1), (x1, y0)], clockwise)

    def bar(self, x0, y0, x1, y1, width):
        """A straight stroke of the given width between two points."""
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.poly([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])


def draw_flat(pen, size):
    s = Shapes(pen)
    x = size * 0.3
    s.rect(x, -size * 0.05, x + size * 0.07, size * 0.75)
    s.ring(x + size * 0.17, size * 0.14, size * 0.18, size * 0.07)


def draw_sharp(pen, size):
    s = Shapes(pen)
    w = size * 0.065
    s.bar(size * 0.35, -size * 0.08, size * 0.35, size * 0.72, w)
    s.bar(size * 0.6, -size * 0.02, size * 0.6, size * 0.78, w)
    s.bar(size * 0.18, size * 0.22, size * 0.78, size * 0.32, w * 1.3)
    s.bar(size * 0.18, size * 0.44, size * 0.78, size * 0.54, w * 1.3)


def glyph_from_drawing(fn, upem):
    pen = TTGlyphPen(None)
    fn(Cu2QuPen(pen, upem / 1000.0), upem)
    return pen.glyph()


def symbol_font(path):
    src = subset_font(os.path.join(INTER, "Inter-Medium.otf"),
                      [ord(c) for c in SYMBOL_TEXT] + [0x2206], ["tnum"])
    to_truetype(src)
    upem = src["head"].unitsPerEm
    cmap = src.getBestCmap()
    glyf, hmtx = src["glyf"], src["hmtx"]
    digits = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]

    tnum_map = {}
    for rec in src["GSUB"].table.FeatureList.FeatureRecord:
        if rec.FeatureTag == "tnum":
            for li in rec.Feature.LookupListIndex:
                for st in src["GSUB"].table.LookupList.Lookup[li].SubTable:
                    tnum_map.update(getattr(st, "mapping", {}))

    order, glyphs, metrics, char_map = [], {}, {}, {}

    def copy(src_name, new_name, transform=None, advance=None):
        g = glyf[src_name]
        pen = TTGlyphPen(None)
        draw = TransformPen(pen, transform) if transform else pen
        g.draw(draw, glyf)
        glyphs[new_name] = pen.glyph()
        adv, lsb = hmtx[src_name]
        if transform:
            adv = int(round(adv * transform[0]))
        metrics[new_name] = (advance if advance is not None else adv, 0)
        order.append(new_name)

    copy(".notdef", ".notdef")
    for ch in SYMBOL_TEXT + "\u2206":
        cp = ord(ch)
        name = ("uni%04X" % cp) if cp not in range(0x30, 0x3A) else digits[cp - 0x30]
        if cp not in cmap:
            die("source lacks U+%04X" % cp)
        copy(cmap[cp], name)
        char_map[cp] = name
    # Tabular and narrow figures.
    tab_advance = max(hmtx[cmap[0x30 + i]][0] for i in range(10))
    for i, d in enumerate(digits):
        srcname = cmap[0x30 + i]
        tab = tnum_map.get(srcname)
        if tab:
            copy(tab, d + ".tf")
        else:
            off = (tab_advance - hmtx[srcname][0]) / 2.0
            copy(srcname, d + ".tf", Transform(1, 0, 0, 1, off, 0), tab_advance)
        copy(srcname, d + ".narrow", Transform(0.78, 0, 0, 1, 0, 0))
    # Ligatures fi and ff: the two letters set closer, as one glyph.
    f_adv, i_adv = hmtx[cmap[ord("f")]][0], hmtx[cmap[ord("i")]][0]
    for lig, second, second_adv in (("f_i", "i", i_adv), ("f_f", "f", f_adv)):
        pen = TTGlyphPen(None)
        glyf[cmap[ord("f")]].draw(pen, glyf)
        kern = int(f_adv * 0.88)
        glyf[cmap[ord(second)]].draw(TransformPen(pen, Transform(1, 0, 0, 1, kern, 0)), glyf)
        glyphs[lig] = pen.glyph()
        metrics[lig] = (kern + second_adv, 0)
        order.append(lig)
    # Drawn glyphs.
    square = int(upem * 0.9)
    for cp, fn, advance in ((0x266D, draw_flat, square), (0x266F, draw_sharp, square),
                            (0x2714, icon_glyphs.check_mark, int(upem * icon_glyphs.CHECK_ADVANCE))):
        name = "uni%04X" % cp
        glyphs[name] = glyph_from_drawing(fn, upem)
        metrics[name] = (advance, 0)
        order.append(name)
        char_map[cp] = name
    icon_advance = int(round(upem * icon_glyphs.ADVANCE))
    for cp, (_, make) in sorted(icon_glyphs.ICONS.items()):
        name = "uni%04X" % cp
        glyphs[name] = glyph_from_drawing(lambda pen, u, make=make: make().draw(pen, u), upem)
        metrics[name] = (icon_advance, 0)
        order.append(name)
        char_map[cp] = name
    letters = TTFont(os.path.join(INTER, "Inter-SemiBold.otf"))
    letter_set, letter_cmap, letter_hmtx = letters.getGlyphSet(), letters.getBestCmap(), letters["hmtx"]
    for cp, _, text, scale, squeeze in icon_glyphs.unit_glyphs():
        name = "uni%04X" % cp
        pen = TTGlyphPen(None)
        advance = icon_glyphs.draw_text(Cu2QuPen(pen, upem / 1000.0), letter_set, letter_cmap, letter_hmtx,
                                        text, scale, squeeze, upem)
        glyphs[name] = pen.glyph()
        metrics[name] = (advance, 0)
        order.append(name)
        char_map[cp] = name

    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(char_map)
    fb.setupGlyf(glyphs)
    glyf_new = fb.font["glyf"]
    fb.setupHorizontalMetrics({n: (metrics[n][0], getattr(glyf_new[n], "xMin", 0)) for n in order})
    hhea = src["hhea"]
    fb.setupHorizontalHeader(ascent=hhea.ascent, descent=hhea.descent)
    fb.setupNameTable({"familyName": "XQV Symbols", "styleName": "Regular",
                       "uniqueFontIdentifier": "Corvane: XQVSymbols-Regular",
                       "psName": "XQVSymbols-Regular", "version": "Version 1.000",
                       "licenseDescription": "SIL Open Font License 1.1; derived from Inter"})
    os2 = src["OS/2"]
    fb.setupOS2(sTypoAscender=os2.sTypoAscender, sTypoDescender=os2.sTypoDescender,
                usWinAscent=os2.usWinAscent, usWinDescent=os2.usWinDescent,
                sCapHeight=os2.sCapHeight, sxHeight=os2.sxHeight, fsType=0)
    fb.setupPost()
    fb.setupHead(unitsPerEm=upem, created=TIMESTAMP, modified=TIMESTAMP)
    fea = """
languagesystem DFLT dflt;
languagesystem latn dflt;
feature liga { sub %(f)s %(i)s by f_i; sub %(f)s %(f)s by f_f; } liga;
feature tnum { %(tnum)s } tnum;
feature ss01 { %(ss01)s } ss01;
feature kern { pos %(T)s %(o)s -%(k1)d; pos %(T)s %(e)s -%(k1)d; pos %(P)s %(dot)s -%(k2)d; pos %(T)s %(dot)s -%(k2)d; } kern;
""" % dict(f=char_map[ord("f")], i=char_map[ord("i")], T=char_map[ord("T")], o=char_map[ord("o")],
           e=char_map[ord("e")], P=char_map[ord("P")], dot=char_map[ord(".")],
           tnum=" ".join("sub %s by %s.tf;" % (d, d) for d in digits),
           ss01=" ".join("sub %s by %s.narrow;" % (d, d) for d in digits),
           k1=upem // 12, k2=upem // 10)
    addOpenTypeFeaturesFromString(fb.font, fea)
    finish(fb.font, path)


# ---------------------------------------------------------------------------
# The product symbol font (id 6): CFF outlines, drawn here


# A to G and a are TK27's artwork; O, S and P the task buttons' options, current
# settings and prerelease glyphs.
PLUGIN_GLYPHS = "ABCDEFGOPSa"


def plugin_font(path):
    upem = 1000
    order = [".notdef"] + list(PLUGIN_GLYPHS)
    names = {".notdef": ".notdef"}
    for c in PLUGIN_GLYPHS:
        names[c] = c
    charstrings, metrics = {}, {}

    def draw(code, pen):
        s = Shapes(pen)
        cx, cy, r = 450, 350, 300
        if code == "A":  # tape reel: ring with three holes
            s.ring(cx, cy, r, 60)
            for k in range(3):
                a = math.pi / 2 + k * 2 * math.pi / 3
                s.circle(cx + 150 * math.cos(a), cy + 150 * math.sin(a), 55)
        elif code == "B":  # spring: zig-zag
            pts = [(150 + i * 75, cy + (r * 0.7 if i % 2 else -r * 0.7)) for i in range(9)]
            for p, q in zip(pts, pts[1:]):
                s.bar(p[0], p[1], q[0], q[1], 50)
        elif code == "C":  # ping-pong: two balls
            s.circle(cx - 160, cy, 120)
            s.circle(cx + 160, cy, 120)
        elif code == "D":  # infinite hold: two rings
            s.ring(cx - 150, cy, 150, 50)
            s.ring(cx + 150, cy, 150, 50)
        elif code == "E":  # kill: slashed circle
            s.ring(cx, cy, r, 60)
            s.bar(cx - r * 0.7, cy - r * 0.7, cx + r * 0.7, cy + r * 0.7, 60)
        elif code == "F":  # filter slope
            s.poly([(120, 80), (120, 560), (500, 560), (780, 80)])
        elif code == "G":  # wobble: wave bars
            for i in range(6):
                h = 120 + 180 * abs(math.sin(i * 0.9))
                s.rect(130 + i * 110, cy - h, 200 + i * 110, cy + h)
        elif code == "a":  # small dot
            s.circle(cx, 200, 120)
        elif code == "O":  # the plug-in options: three dots
            for dx in (-220, 0, 220):
                s.circle(cx + dx, cy, 75)
        elif code == "S":  # the current settings: the maker's mark, an open ring round a dot
            a0, a1, w, rs = math.radians(40), math.radians(320), 55, 220
            arc = [a0 + (a1 - a0) * k / 24 for k in range(25)]
            outer = [(cx + rs * math.cos(a), cy + rs * math.sin(a)) for a in arc]
            inner = [(cx + (rs - w) * math.cos(a), cy + (rs - w) * math.sin(a)) for a in reversed(arc)]
            s.poly(outer + inner)
            s.circle(cx, cy, 70)
        elif code == "P":  # prerelease: an exclamation mark in a ring
            s.ring(cx, cy, r, 60)
            s.bar(cx, cy - 30, cx, cy + 170, 70)
            s.circle(cx, cy - 140, 45)
        else:
            s.rect(100, 0, 700, 700)
            s.rect(160, 60, 640, 640, False)

    for n in order:
        pen = T2CharStringPen(900, None)
        draw(".notdef" if n == ".notdef" else n, pen)
        charstrings[n] = pen.getCharString()
        metrics[n] = (900, 100)
    fb = FontBuilder(upem, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord(c): c for c in PLUGIN_GLYPHS})
    fb.setupCFF("XQVPluginSymbols-Regular", {"FullName": "XQV Plugin Symbols"}, charstrings, {})
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "XQV Plugin Symbols", "styleName": "Regular",
                       "uniqueFontIdentifier": "Corvane: XQVPluginSymbols-Regular",
                       "psName": "XQVPluginSymbols-Regular", "version": "Version 1.000"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
                sCapHeight=700, sxHeight=500, fsType=0)
    fb.setupPost()
    fb.setupHead(unitsPerEm=upem, created=TIMESTAMP, modified=TIMESTAMP)
    finish(fb.font, path)


# ---------------------------------------------------------------------------


def embed_font(path):
    # Printable ASCII: the panels set numbers, units and captions ("dB", "vu", "%") in it.
    unicodes = list(range(0x20, 0x7F))
    font = subset_font(os.path.join(INTER, "Inter-Regular.otf"), unicodes, ["kern"])
    to_truetype(font)
    add_synthetic_axes(font, ["wdth", "wght"])
    rename(font, "XQV Custom Embed")
    font["OS/2"].fsType = 0
    finish(font, path)


def check(folder):
    """Remakes the fonts and compares them byte for byte with folder, then checks
    what the framework relies on: axes, coverage, features, embedding rights."""
    import filecmp
    import tempfile

    problems = []
    with tempfile.TemporaryDirectory() as fresh:
        make_all(fresh)
        for name in sorted(os.listdir(fresh)):
            if not filecmp.cmp(os.path.join(fresh, name), os.path.join(folder, name), shallow=False):
                problems.append("%s differs from a fresh build" % name)

    def axes(font):
        return {a.axisTag: (a.minValue, a.defaultValue, a.maxValue) for a in font["fvar"].axes} if "fvar" in font else {}

    def features(font):
        return {r.FeatureTag for r in font["GSUB"].table.FeatureList.FeatureRecord} if "GSUB" in font else set()

    for name, want in (("textv.ttf", {"wght", "wdth", "slnt"}), ("text2v.ttf", {"wght", "wdth", "slnt"}),
                       ("textvi.ttf", {"wght", "wdth"}), ("embed.ttf", {"wght", "wdth"})):
        font = TTFont(os.path.join(folder, name))
        if set(axes(font)) != want:
            problems.append("%s has axes %s" % (name, sorted(axes(font))))
        if font["OS/2"].fsType != 0:
            problems.append("%s restricts embedding" % name)
    text = TTFont(os.path.join(folder, "textv.ttf"))
    lo, _, hi = axes(text)["wght"]
    if lo > 500 or hi < 800:
        problems.append("textv.ttf weight range %s..%s" % (lo, hi))
    lo, _, hi = axes(text)["wdth"]
    if lo > 50 or hi < 100:
        problems.append("textv.ttf width range %s..%s" % (lo, hi))
    if "tnum" not in features(text) or "GPOS" not in text:
        problems.append("textv.ttf lacks tnum or kerning")

    symbols = TTFont(os.path.join(folder, "symbols.ttf"))
    cmap = symbols.getBestCmap()
    wanted = [ord(c) for c in SYMBOL_TEXT] + [0x2206, 0x266D, 0x266F, 0x2714] + ICON_CODES
    missing = [hex(c) for c in wanted if c not in cmap]
    if missing:
        problems.append("symbols.ttf lacks %s" % missing)
    if not {"liga", "ss01", "tnum"} <= features(symbols):
        problems.append("symbols.ttf features %s" % sorted(features(symbols)))
    if symbols.sfntVersion != "\x00\x01\x00\x00":
        problems.append("symbols.ttf is not TrueType")

    plugin = TTFont(os.path.join(folder, "plugin.otf"))
    if plugin.sfntVersion != "OTTO" or not all(ord(c) in plugin.getBestCmap() for c in PLUGIN_GLYPHS):
        problems.append("plugin.otf is not a CFF font on A-G and a")
    embed = TTFont(os.path.join(folder, "embed.ttf"))
    if not all(c in embed.getBestCmap() for c in range(0x20, 0x7F)):
        problems.append("embed.ttf lacks printable ASCII")

    for p in problems:
        sys.stderr.write("make_fonts: %s\n" % p)
    return 1 if problems else 0


def make_all(out):
    os.makedirs(out, exist_ok=True)
    for f in ("Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Italic.otf", "InterDisplay-Regular.otf"):
        if not os.path.exists(os.path.join(INTER, f)):
            die("missing %s (install the Debian package fonts-inter)" % os.path.join(INTER, f))
    variable_text_font(os.path.join(INTER, "Inter-Regular.otf"), "XQV Text",
                       ["wght", "wdth", "slnt"], os.path.join(out, "textv.ttf"))
    variable_text_font(os.path.join(INTER, "InterDisplay-Regular.otf"), "XQV Text Variable",
                       ["wght", "wdth", "slnt"], os.path.join(out, "text2v.ttf"))
    variable_text_font(os.path.join(INTER, "Inter-Italic.otf"), "XQV Text Italic",
                       ["wght", "wdth"], os.path.join(out, "textvi.ttf"))
    symbol_font(os.path.join(out, "symbols.ttf"))
    plugin_font(os.path.join(out, "plugin.otf"))
    embed_font(os.path.join(out, "embed.ttf"))
    texts = shipped_texts()
    for name, source, ranges in SCRIPT_FONTS:
        script_font(os.path.join(out, name), source, ranges, texts)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    if len(sys.argv) != 2:
        die("usage: make_fonts.py OUTPUT_FOLDER | --check FOLDER")
    make_all(sys.argv[1])


if __name__ == "__main__":
    main()
