#!/usr/bin/python3
"""Makes a product's panel artwork ("code.json") and its translation table.

    make_artwork.py DESIGN_FOLDER OUTPUT_FOLDER          writes code.json.gz and <number>_i18n.gz
    make_artwork.py --check DESIGN_FOLDER OUTPUT_FOLDER  makes both again and compares the bytes

Input: the panel description DESIGN_FOLDER/panel.json (the product number, the parameter
tables it reads, sections, the background and label of every control, colours per theme),
the texts per language it names (texts.json by default), and the control rectangles and
colours of the product's parameter table (TK27's plugins/tk27/TK27Parameters.cpp, or the
row tables of the RSQA products, plugins/rsqa/RSQAParameters.cpp and their panel elements).
Every label becomes a vector path made from real glyph outlines, shaped with HarfBuzz, so
the plug-in draws them without fonts. Fonts (free licences, Debian packages named in
tools/deps.sh): Inter (fonts-inter) for Latin, Noto Sans Arabic UI (fonts-noto-ui-core),
DejaVu Sans (fonts-dejavu-core) for Hebrew, Droid Sans Fallback (fonts-droid-fallback) for
Chinese and Japanese, Nanum Gothic (fonts-nanum) for Korean.

The output is a pure function of those inputs: the same bytes every run.
"""

import ctypes
import gzip
import io
import json
import math
import os
import re
import sys

from fontTools.pens.basePen import BasePen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

FONTS = {
    "latin": "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "latinBold": "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "arabic": "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Bold.ttf",
    "hebrew": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "cjk": "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    # Droid Sans Fallback holds only a few Hangul syllables.
    "hangul": "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf",
}
LANGUAGES = ["en", "es", "pt", "fr", "it", "ko", "ja", "zh-Hans", "zh-Hant", "ar", "he"]
RTL = {"ar", "he"}


def die(msg):
    sys.stderr.write("make_artwork: %s\n" % msg)
    sys.exit(1)


# ---------------------------------------------------------------------------
# Shaping (HarfBuzz through ctypes) and glyph outlines (fontTools)


class _GlyphInfo(ctypes.Structure):
    _fields_ = [("codepoint", ctypes.c_uint32), ("mask", ctypes.c_uint32), ("cluster", ctypes.c_uint32),
                ("var1", ctypes.c_uint32), ("var2", ctypes.c_uint32)]


class _GlyphPos(ctypes.Structure):
    _fields_ = [("x_advance", ctypes.c_int32), ("y_advance", ctypes.c_int32), ("x_offset", ctypes.c_int32),
                ("y_offset", ctypes.c_int32), ("var", ctypes.c_uint32)]


def _harfbuzz():
    hb = ctypes.CDLL("libharfbuzz.so.0")
    for name, res, args in (
        ("hb_blob_create_from_file", ctypes.c_void_p, [ctypes.c_char_p]),
        ("hb_face_create", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_uint]),
        ("hb_font_create", ctypes.c_void_p, [ctypes.c_void_p]),
        ("hb_font_set_scale", None, [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]),
        ("hb_buffer_create", ctypes.c_void_p, []),
        ("hb_buffer_destroy", None, [ctypes.c_void_p]),
        ("hb_buffer_add_utf8", None, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_uint, ctypes.c_int]),
        ("hb_buffer_guess_segment_properties", None, [ctypes.c_void_p]),
        ("hb_shape", None, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint]),
        ("hb_buffer_get_glyph_infos", ctypes.POINTER(_GlyphInfo), [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint)]),
        ("hb_buffer_get_glyph_positions", ctypes.POINTER(_GlyphPos), [ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint)]),
    ):
        f = getattr(hb, name)
        f.restype = res
        f.argtypes = args
    return hb


class Font:
    def __init__(self, hb, path):
        if not os.path.exists(path):
            die("missing font %s (see tools/deps.sh)" % path)
        self.hb = hb
        self.tt = TTFont(path, lazy=True)
        self.upem = self.tt["head"].unitsPerEm
        self.glyphs = self.tt.getGlyphSet()
        self.order = self.tt.getGlyphOrder()
        self.cmap = self.tt.getBestCmap()
        face = hb.hb_face_create(hb.hb_blob_create_from_file(path.encode()), 0)
        self.font = hb.hb_font_create(face)
        hb.hb_font_set_scale(self.font, self.upem, self.upem)
        os2 = self.tt["OS/2"]
        self.cap = getattr(os2, "sCapHeight", 0) or int(self.upem * 0.7)

    def shape(self, text):
        """[(glyph name, x, y)] in font units along the baseline, and the advance."""
        hb = self.hb
        buf = hb.hb_buffer_create()
        data = text.encode("utf-8")
        hb.hb_buffer_add_utf8(buf, data, len(data), 0, len(data))
        hb.hb_buffer_guess_segment_properties(buf)
        hb.hb_shape(self.font, buf, None, 0)
        n = ctypes.c_uint()
        infos = hb.hb_buffer_get_glyph_infos(buf, ctypes.byref(n))
        pos = hb.hb_buffer_get_glyph_positions(buf, ctypes.byref(n))
        out, x = [], 0
        for i in range(n.value):
            out.append((self.order[infos[i].codepoint], x + pos[i].x_offset, pos[i].y_offset))
            x += pos[i].x_advance
        hb.hb_buffer_destroy(buf)
        return out, x


class PathPen(BasePen):
    """Collects a glyph outline as the drawing description's points and verbs."""

    def __init__(self, glyph_set=None):
        super().__init__(glyph_set)
        self.pts, self.verbs = [], []

    def _moveTo(self, p):
        self.pts.append(p)
        self.verbs.append(0)

    def _lineTo(self, p):
        self.pts.append(p)
        self.verbs.append(1)

    def _qCurveToOne(self, p1, p2):
        self.pts += [p1, p2]
        self.verbs.append(2)

    def _curveToOne(self, p1, p2, p3):
        self.pts += [p1, p2, p3]
        self.verbs.append(4)

    def _closePath(self):
        self.verbs.append(5)

    _endPath = _closePath


def script_of(ch):
    c = ord(ch)
    if 0x0590 <= c <= 0x05FF or 0xFB1D <= c <= 0xFB4F:
        return "hebrew"
    if 0x0600 <= c <= 0x06FF or 0x0750 <= c <= 0x077F or 0xFB50 <= c <= 0xFEFF:
        return "arabic"
    if 0x1100 <= c <= 0x11FF or 0x3130 <= c <= 0x318F or 0xA960 <= c <= 0xA97F or 0xAC00 <= c <= 0xD7FF:
        return "hangul"
    if c >= 0x1100 and not (0x2000 <= c <= 0x2BFF) and c not in (0x00D7,):
        return "cjk"
    return None  # Latin, digits, punctuation: the neighbouring run's font, else Latin


class Typesetter:
    def __init__(self):
        hb = _harfbuzz()
        self.fonts = {k: Font(hb, p) for k, p in FONTS.items()}

    def runs(self, text):
        """Splits text into (font key, text) runs by script."""
        runs = []
        for ch in text:
            s = script_of(ch)
            # Neutral characters stay in the current run when its font has them.
            neutral_fits = s is None and runs and ord(ch) in self.fonts[runs[-1][0]].cmap
            if runs and (s == runs[-1][0] or neutral_fits):
                runs[-1][1] += ch
            else:
                runs.append([s or "latin", ch])
        return runs

    def outline(self, text, size, rtl, bold=False, tracking=0.0):
        """The text set at size px: (points, verbs, width, cap height) with the
        baseline at y 0, y down. Runs of other scripts use their own font; in a
        right-to-left paragraph the runs are laid out from the right."""
        runs = self.runs(text)
        # Latin runs inside right-to-left text lose their edge spaces (they would land on
        # the wrong side); where one stood between two runs a gap takes its place.
        spaced = [(a[0] == "latin" and a[1][-1:].isspace()) or (b[0] == "latin" and b[1][:1].isspace())
                  for a, b in zip(runs, runs[1:])]
        if rtl:
            runs = runs[::-1]
            spaced = spaced[::-1]
        pen = PathPen()
        x = 0.0
        for index, (key, run) in enumerate(runs):
            if rtl:
                run = run.strip() if key == "latin" else run
                if index > 0 and spaced[index - 1]:
                    x += size * 0.3
            font = self.fonts["latinBold" if bold and key == "latin" else key]
            scale = size / font.upem * (1.0 if key == "latin" else {"cjk": 1.12, "hangul": 1.05, "arabic": 1.05, "hebrew": 0.98}[key])
            glyphs, advance = font.shape(run)
            if any(name == font.order[0] for name, _, _ in glyphs):
                die("no glyph in %s for %r" % (os.path.basename(FONTS[key]), run))
            track = tracking * size if key == "latin" else 0.0
            for name, gx, gy in glyphs:
                t = (scale, 0, 0, -scale, x + gx * scale, -gy * scale)
                pen.glyphSet = font.glyphs  # composites resolve in the run's own font
                font.glyphs[name].draw(TransformPen(pen, t))
                x += track
            x += advance * scale
        cap = self.fonts["latin"].cap / self.fonts["latin"].upem * size
        return pen.pts, pen.verbs, x - (tracking * size if text else 0), cap


# ---------------------------------------------------------------------------
# Vector helpers: paths as (points, verbs), in editor units, y down


def r2(v):
    return round(v + 0.0, 2)


def rect_path(x, y, w, h, r=0.0, reverse=False):
    """A rounded rectangle (cubic corners), clockwise on screen unless reversed."""
    k = 0.5523 * r
    pts, verbs = [], []
    if r <= 0:
        corners = [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]
        if reverse:
            corners.reverse()
        pts = corners
        verbs = [0, 1, 1, 1, 5]
        return pts, verbs
    seq = [
        ("m", (x + r, y)), ("l", (x + w - r, y)), ("c", (x + w - r + k, y), (x + w, y + r - k), (x + w, y + r)),
        ("l", (x + w, y + h - r)), ("c", (x + w, y + h - r + k), (x + w - r + k, y + h), (x + w - r, y + h)),
        ("l", (x + r, y + h)), ("c", (x + r - k, y + h), (x, y + h - r + k), (x, y + h - r)),
        ("l", (x, y + r)), ("c", (x, y + r - k), (x + r - k, y), (x + r, y)),
    ]
    if reverse:
        # Walk the same outline backwards.
        flat = [seq[0][1]]
        kinds = []
        for item in seq[1:]:
            kinds.append(item[0])
            flat += list(item[1:])
        rev_pts = flat[::-1]
        pts.append(rev_pts[0])
        verbs.append(0)
        i = 1
        for kind in kinds[::-1]:
            if kind == "l":
                pts.append(rev_pts[i])
                verbs.append(1)
                i += 1
            else:
                pts += rev_pts[i:i + 3]
                verbs.append(4)
                i += 3
        verbs.append(5)
        return pts, verbs
    for item in seq:
        if item[0] == "m":
            pts.append(item[1])
            verbs.append(0)
        elif item[0] == "l":
            pts.append(item[1])
            verbs.append(1)
        else:
            pts += list(item[1:])
            verbs.append(4)
    verbs.append(5)
    return pts, verbs


def circle_path(cx, cy, r, reverse=False):
    k = 0.5523 * r
    pts = [(cx + r, cy), (cx + r, cy + k), (cx + k, cy + r), (cx, cy + r), (cx - k, cy + r), (cx - r, cy + k),
           (cx - r, cy), (cx - r, cy - k), (cx - k, cy - r), (cx, cy - r), (cx + k, cy - r), (cx + r, cy - k),
           (cx + r, cy)]
    if reverse:
        pts = pts[::-1]
    return pts, [0, 4, 4, 4, 4, 5]


def join(*paths):
    pts, verbs = [], []
    for p, v in paths:
        pts += p
        verbs += v
    return pts, verbs


def line_path(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1e-9
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    return [(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], [0, 1, 1, 1, 5]


def colour(value):
    return int(value, 16) if isinstance(value, str) else int(value)


def relative_luminance(argb):
    """The sRGB relative luminance of a colour's RGB."""
    def channel(v):
        c = v / 255.0
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    return 0.2126 * channel((argb >> 16) & 255) + 0.7152 * channel((argb >> 8) & 255) + 0.0722 * channel(argb & 255)


def contrast_ratio(a, b):
    la, lb = relative_luminance(a), relative_luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def face_on(fill_colour):
    """White or near-black, whichever stands out more from a solid fill."""
    white, black = 0xffffffff, 0xff15151c
    return white if contrast_ratio(white, fill_colour) >= contrast_ratio(black, fill_colour) else black


def with_alpha(c, a):
    return (c & 0x00FFFFFF) | (int(round(a * 255)) << 24)


def mix(a, b, t):
    out = 0
    for shift in (24, 16, 8, 0):
        ca, cb = (a >> shift) & 255, (b >> shift) & 255
        out |= int(round(ca + (cb - ca) * t)) << shift
    return out


class Element:
    """One element of the drawing description."""

    def __init__(self, tag, path, box, paints):
        self.tag, self.path, self.box, self.paints = tag, path, box, paints

    def to_json(self):
        x, y, w, h = self.box
        pts, verbs = self.path
        out = {"tag": self.tag}
        out.update(self.paints)
        out["bounds"] = [r2(x), r2(y), r2(w), r2(h)]
        out["sk_pts"] = [[r2(px - x), r2(py - y)] for px, py in pts]
        out["sk_verbs"] = verbs
        return out


def path_box(path, pad=0.0):
    pts = path[0]
    if not pts:
        return (0, 0, 0, 0)
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return (min(xs) - pad, min(ys) - pad, max(xs) - min(xs) + 2 * pad, max(ys) - min(ys) + 2 * pad)


def at_origin(e):
    """The element moved so that its box starts at 0, 0: choice labels are centred by
    their size alone."""
    x, y, w, h = e.box
    e.path = ([(px - x, py - y) for px, py in e.path[0]], e.path[1])
    e.box = (0, 0, w, h)
    return e


def group_at_origin(elements):
    """Elements moved together so that their joint box starts at 0, 0."""
    boxes = [e.box for e in elements if e.box[2] > 0 and e.box[3] > 0]
    x0, y0 = min(b[0] for b in boxes), min(b[1] for b in boxes)
    for e in elements:
        e.path = ([(px - x0, py - y0) for px, py in e.path[0]], e.path[1])
        e.box = (e.box[0] - x0, e.box[1] - y0, e.box[2], e.box[3])
    return elements


def fill(c):
    return {"fill": ["f", c]}


def themed(tag, path, paint_default, paint_dark, box=None):
    return Element(tag, path, box or path_box(path), {"default": paint_default, "dark": paint_dark})


# ---------------------------------------------------------------------------
# The products' parameter tables. Each reader gives, per parameter in index order: name,
# bounds (editor coordinates), content (relative to the bounds), valueCount and value (the
# choice rectangle, editor coordinates), values (one rectangle per choice), colour and
# darkColour (0xRRGGBB), page (-1 off the advanced pages), markers ((value, from, to) along
# the main axis), offsets (language code -> horizontal shift of the control) and
# controlKind; and the panel elements (sketch id -> rectangle, page).

NUM = r"(-?[0-9.]+)f?"


def source_text(relative):
    path = os.path.join(ROOT, relative)
    if not os.path.exists(path):
        die("missing table source %s" % relative)
    return open(path, encoding="utf-8").read()


def table_body(src, declaration, close="\n    };", required=True):
    """The text between the braces of a table's definition; "" for a missing optional one."""
    start = src.find(declaration)
    if start < 0:
        if required:
            die("no table %s in the parameter source" % declaration.rstrip("[ "))
        return ""
    return src[src.index("{", src.index("=", start)) + 1:src.index(close, start)]


def read_tk27_tables(tables):
    src = source_text(tables["parameters"])

    def table(name):
        body = table_body(src, "constexpr %s" % name)
        return [line for line in body.split("\n") if "//" in line and "{" in line]

    num = r"(-?[0-9.]+)f"
    rect = r"\{ %s, %s, %s, %s \}" % (num, num, num, num)
    layout_re = re.compile(r"\{ %s, %s, %s, (\d+), %s \}, // (\w+)" % (rect, rect, rect, rect))
    look_re = re.compile(r"\{ (0x[0-9a-f]+), (0x[0-9a-f]+), (\d+), %s \}, // (\w+)" % num)
    params = []
    for line in table("LayoutRow layoutRows"):
        m = layout_re.search(line)
        if not m:
            die("cannot read the layout row: %s" % line.strip())
        g = [float(v) for v in m.groups()[:12]] + [int(m.group(13))] + [float(v) for v in m.groups()[13:17]]
        params.append({"name": m.group(18), "bounds": g[0:4], "content": g[4:8], "valueCount": g[12], "value": g[13:17],
                       "values": [g[13:17]] * g[12], "page": -1, "markers": [], "offsets": {}, "controlKind": None})
    for i, line in enumerate(table("LookRow lookRows")):
        m = look_re.search(line)
        if not m or m.group(5) != params[i]["name"]:
            die("cannot read the colour row: %s" % line.strip())
        params[i]["colour"] = int(m.group(1), 16)
        params[i]["darkColour"] = int(m.group(2), 16)
    kind_re = re.compile(r"\{ (\d+), (\d+), (\d+), .*\}, // (\w+)")
    for i, line in enumerate(table("KindRow kindRows")):
        m = kind_re.search(line)
        if not m or m.group(4) != params[i]["name"]:
            die("cannot read the kind row: %s" % line.strip())
        params[i]["controlKind"] = int(m.group(2))
        params[i]["controlStyle"] = int(m.group(3))
    return params, {}


def read_family_tables(tables):
    """The row tables of the RSQA products: identity, kind and layout rows, then the
    per-record additions (choice rectangles, colours, scale marks, language offsets)."""
    src = source_text(tables["parameters"])
    names = re.findall(r'^\s*\{ "(\w+)", "', table_body(src, "identityRows["), re.M)
    index = {n: i for i, n in enumerate(names)}

    def rows(declaration):
        body = table_body(src, declaration)
        return [line for line in body.split("\n") if "//" in line and "{" in line]

    kind_re = re.compile(r"\{ (\d+), (\d+), (\d+), (\d+), (true|false), (-?\d+), (-?\d+), .*\}, // (\w+)")
    rect = r"\{ %s, %s, %s, %s \}" % (NUM, NUM, NUM, NUM)
    layout_re = re.compile(r"\{ %s, %s, %s, (\d+), (?:%s|\{\}) \}, // (\w+)" % (rect, rect, rect, rect))
    params = []
    for line in rows("layoutRows["):
        m = layout_re.search(line)
        if not m:
            die("cannot read the layout row: %s" % line.strip())
        g = m.groups()
        count = int(g[12])
        value = [float(v) for v in g[13:17]] if g[13] is not None else [0.0] * 4
        params.append({"name": g[17], "bounds": [float(v) for v in g[0:4]], "content": [float(v) for v in g[4:8]],
                       "valueCount": count, "value": value, "values": [value] * count, "markers": [], "offsets": {},
                       "colour": 0xffffff, "darkColour": 0xffffff})
    for i, line in enumerate(rows("kindRows[")):
        m = kind_re.search(line)
        if not m or m.group(8) != params[i]["name"]:
            die("cannot read the kind row: %s" % line.strip())
        params[i]["controlKind"] = int(m.group(2))
        params[i]["controlStyle"] = int(m.group(3))
        params[i]["page"] = int(m.group(7)) if int(m.group(6)) == 4 else -1
    if [p["name"] for p in params] != names:
        die("the identity and layout rows name different parameters")

    def named(token):
        if token not in index:
            die("unknown parameter %s" % token)
        return params[index[token]]

    for name, body in re.findall(r"rows\[(\w+)\]\.valueBounds = \{(.*?)\};", src, re.S):
        rects = [[float(v.strip().rstrip("f")) for v in r.split(",")] for r in re.findall(r"makeFloatRect \(([^)]*)\)", body)]
        named(name)["values"] = rects
        named(name)["value"] = rects[0]
        named(name)["valueCount"] = len(rects)
    for group in re.findall(r"\{ (\{[^}]*\}|indexRange \([^)]*\)), (0x[0-9a-f]+), (0x[0-9a-f]+) \}",
                            table_body(src, "colourGroups[]", "\n        };")):
        members, light, dark = group
        if members.startswith("indexRange"):
            a, b = [int(v) for v in re.findall(r"\d+", members)]
            members = range(a, b + 1)
        else:
            members = [int(v) for v in re.findall(r"\d+", members)]
        for i in members:
            params[i]["colour"], params[i]["darkColour"] = int(light, 16), int(dark, 16)
    marks = table_body(src, "markerRows[]", "\n        };", required=False)
    for name, body in re.findall(r"\{ (\w+), \{((?:\s*\{[^{}]*\},?)+)\s*\} \}", marks):
        named(name)["markers"] = [tuple(float(v.strip().rstrip("f")) for v in m.split(","))
                                  for m in re.findall(r"\{([^{}]*)\}", body)]
    order = re.search(r"languages \{([^}]*)\}", source_text(tables["languages"])) if "languages" in tables else None
    languages = re.findall(r'"([\w-]+)"', order.group(1)) if order else []
    for name, body in re.findall(r"rows\[(\w+)\]\.languageOffsets = rsqafamily::horizontalOffsets \(\{([^}]*)\}\)", src):
        named(name)["offsets"] = dict(zip(languages, [float(v) for v in body.split(",")]))

    elements = {}
    element_re = re.compile(r'\{ (\d+), "[^"]*", "(\w+)", makeIntRect \(([^)]*)\), (\d+), (true|false), (-?\d+),')
    for m in element_re.finditer(source_text(tables["elements"])):
        elements[int(m.group(1))] = {"identifier": m.group(2), "rect": [float(v) for v in m.group(3).split(",")],
                                     "page": int(m.group(6))}
    return params, elements


TABLE_READERS = {"tk27": read_tk27_tables, "family": read_family_tables}


# ---------------------------------------------------------------------------
# The artwork


class Artwork:
    def __init__(self, folder):
        self.folder = folder
        self.design = json.load(open(os.path.join(folder, "panel.json"), encoding="utf-8"))
        product = self.design["product"]
        self.number = product["number"]
        self.texts = {}
        for name in self.design.get("texts", ["texts.json"]):
            self.texts.update(json.load(open(os.path.join(folder, name), encoding="utf-8")))
        self.check_languages()
        self.params, self.elements = TABLE_READERS[product["tables"]["reader"]](product["tables"])
        if len(self.params) != product["parameterCount"]:
            die("expected %d parameters, read %d" % (product["parameterCount"], len(self.params)))
        self.by_name = {p["name"]: (i, p) for i, p in enumerate(self.params)}
        self.themes = {k: {n: colour(v) for n, v in t.items()} for k, t in self.design["themes"].items()}
        self.styles = dict(self.STYLES)
        for name, (key, tracking, bold) in self.design.get("styles", {}).items():
            self.styles[name] = (key, tracking, bold)
        size = self.design["size"]
        self.main_w, self.height = size["main"]
        pages = self.design.get("pages", {"count": 1, "pitch": 0})
        self.page_count, self.page_pitch = pages["count"], pages["pitch"]
        # The advanced pane's artwork spans every page side by side: page k begins at
        # main width + k x pitch, where the editor's page layer holds it.
        self.adv_w = size["full"][0] - self.main_w + (self.page_count - 1) * self.page_pitch
        self.type = Typesetter()

    def c(self, name, surface=None):
        """(default, dark) colours of a theme entry; on a surface ("strip"), its own
        variant of the entry where the theme has one."""
        if surface and surface + name[0].upper() + name[1:] in self.themes["default"]:
            name = surface + name[0].upper() + name[1:]
        return self.themes["default"][name], self.themes["dark"][name]

    def accent(self, param_name):
        _, p = self.by_name[param_name]
        return p["colour"], p["darkColour"]

    def paint(self, name, alpha=None, surface=None):
        d, k = self.c(name, surface)
        if alpha is not None:
            d, k = with_alpha(d, alpha), with_alpha(k, alpha)
        return fill(d), fill(k)

    def page_x(self, page):
        return 0 if page is None else self.main_w + page * self.page_pitch

    def placed(self, rect, page=None):
        x, y, w, h = rect
        return (x + self.page_x(page), y, w, h)

    def check_languages(self):
        """Every text is given in every language, or marked "kept" (a name, an abbreviation)
        and then set in English where a language lacks it: a label added in English alone
        must not reach the other languages untranslated unnoticed."""
        for key, entry in self.texts.items():
            if key.startswith("_"):
                continue
            if "en" not in entry:
                die("text %s has no English" % key)
            missing = [lang for lang in LANGUAGES if not entry.get(lang)]
            if missing and entry.get("kept") is not True:
                die("text %s lacks %s: translate it, or mark it \"kept\": true to set it in English"
                    % (key, ", ".join(missing)))

    def text_of(self, key, lang):
        entry = self.texts[key]
        return entry.get(lang) or entry["en"]

    # -- text ---------------------------------------------------------------
    STYLES = {
        "label": ("text", 0.06, False), "dim": ("textDim", 0.06, False), "title": ("title", 0.1, True),
        "big": ("text", 0.0, True), "onDisplay": ("textDim", 0.08, False), "tagline": ("textDim", 0.04, False),
    }

    def text_element(self, tag, text, rect, size, align, style, lang, colours=None, valign="middle", mirror=True,
                     caps=True, surface=None):
        """Text fitted into rect (shrunk, then narrowed, when too wide). Right-to-left
        languages swap left and right alignment unless mirror is off."""
        colour_key, tracking, bold = self.styles[style]
        latin_caps = lang not in ("ko", "ja", "zh-Hans", "zh-Hant", "ar", "he")
        if latin_caps and style != "big" and caps:
            text = text.upper()
        rtl = lang in RTL
        x, y, w, h = rect
        pts, verbs, width, cap = self.type.outline(text, size, rtl, bold, tracking if latin_caps else 0.0)
        sx = 1.0
        if width > w and width > 0:
            shrink = max(w / width, 0.8)
            pts, verbs, width, cap = self.type.outline(text, size * shrink, rtl, bold, tracking if latin_caps else 0.0)
            if width > w:
                sx = w / width
        width *= sx
        if rtl and mirror and align == "left":
            align = "right"
        elif rtl and mirror and align == "right":
            align = "left"
        ox = {"left": x, "center": x + (w - width) / 2, "right": x + w - width}[align]
        oy = y + h / 2 + cap / 2 if valign == "middle" else y + cap
        placed = [(ox + px * sx, oy + py) for px, py in pts]
        d, k = colours if colours else self.c(colour_key, surface)
        box = (ox, oy - cap * 1.35, width, cap * 1.7) if placed else (0, 0, 0, 0)
        paints = ({"fill": ["f", d]}, {"fill": ["f", k]})
        if lang in ("ko", "ja", "zh-Hans", "zh-Hant"):
            # The only CJK font has one weight: a hairline stroke brings it up to the labels' weight.
            paints = ({"fill": ["f", d], "stroke": [d, round(size * 0.045, 3)]},
                      {"fill": ["f", k], "stroke": [k, round(size * 0.045, 3)]})
        return Element(tag, (placed, verbs), box, {"default": paints[0], "dark": paints[1]})

    def text_block(self, tag, text, rect, size, align, style, lang, **options):
        """text_element for every line of text, the lines stacked and centred in rect."""
        lines = text.split("\n")
        if len(lines) == 1:
            return [self.text_element(tag, text, rect, size, align, style, lang, **options)]
        x, y, w, h = rect
        step = size * 1.2
        top = y + (h - step * len(lines)) / 2
        return [self.text_element(tag, line, (x, top + i * step, w, step), size, align, style, lang, **options)
                for i, line in enumerate(lines)]

    # -- backgrounds --------------------------------------------------------
    def background(self, pane):
        out = []
        x0 = 0 if pane == "main" else self.main_w
        w, h = (self.main_w if pane == "main" else self.adv_w), self.height
        hole_rects = self.design.get("holes", {}).get(pane, [])
        holes = [rect_path(*hr, reverse=True) for hr in hole_rects]
        panel = join(rect_path(x0, 0, w, h), *holes)
        # The base in the colour that covers most of the pane, so large areas are painted once.
        out.append(themed("panel", panel, *self.paint(self.design.get("base", "panel")), box=(x0, 0, w, h)))
        if pane == "adv":
            out.append(themed("pane-edge", line_path(x0 + 0.5, 0, x0 + 0.5, h, 1.0), *self.paint("cardEdge")))
        for card in self.design.get("cards", {}).get(pane, []):
            out += self.card(card["rect"], card.get("accent") if not card.get("flat") else None, hole_rects)
        for hr in hole_rects:
            bx, by, bw, bh = hr
            bezel = join(rect_path(bx - 1.5, by - 1.5, bw + 3, bh + 3, 4), rect_path(bx, by, bw, bh, 3, reverse=True))
            out.append(themed("display-bezel", bezel, *self.paint("bezelEdge")))
        tb = self.design.get("toolbar")
        if tb and pane == "main":
            x, y, tw, th = tb["rect"]
            out.append(themed("toolbar", rect_path(x + 3, y, tw - 3, th - 2, 5), *self.paint("toolbar")))
            x, y, bw, bh = tb["banner"]
            out.append(themed("banner", rect_path(x, y, bw, bh), *self.paint("banner")))
        elif tb:
            x, y, bw, bh = tb["advBanner"]
            out.append(themed("banner", rect_path(x, y, bw, bh), *self.paint("banner")))
        for area in self.design.get("areas", {}).get(pane, []):
            out += self.area(area)
        return out

    def card(self, rect, accent, hole_rects=(), radius=6, surface=None):
        cx, cy, cw, ch = rect
        out = []
        # Openings over the sketches, cut to the card: a reversed contour reaching
        # outside the card would fill there (winding -1).
        card_holes = []
        for hx, hy, hw, hh in hole_rects:
            l, t = max(hx, cx), max(hy, cy)
            r, b = min(hx + hw, cx + cw), min(hy + hh, cy + ch)
            if r > l and b > t:
                card_holes.append(rect_path(l, t, r - l, b - t, reverse=True))
        # A soft edge under the card in two flat layers (a blurred shadow would cost
        # most of a redraw).
        sd, sk = self.c("cardShadow", surface)
        for grow, dy, share in ((1.5, 1.5, 0.45), (0.6, 0.8, 0.7)):
            # Only the ring outside the card: the card covers the rest.
            layer = join(rect_path(cx - grow, cy - grow + dy, cw + 2 * grow, ch + 2 * grow, radius + grow),
                         rect_path(cx + 1, cy + 1, cw - 2, ch - 2, radius - 1, reverse=True))
            out.append(themed("card-shadow", layer, fill(with_alpha(sd, (sd >> 24) / 255.0 * share)),
                              fill(with_alpha(sk, (sk >> 24) / 255.0 * share))))
        body = join(rect_path(cx, cy, cw, ch, radius), *card_holes)
        cd, ck = self.c("card", surface)
        ed, ek = self.c("cardEdge", surface)
        out.append(Element("card", body, (cx, cy, cw, ch),
                           {"default": {"fill": ["f", cd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", ck], "stroke": [ek, 1.0]}}))
        if accent:
            ad, ak = self.accent(accent)
            out.append(themed("card-accent", rect_path(cx + 1, cy + 8, 2.5, min(ch - 16, 18), 1.2), fill(ad), fill(ak)))
        return out

    def area(self, a):
        """One shape of a pane's background; rectangles of the advanced pages are relative
        to their page."""
        kind = a["kind"]
        surface = a.get("surface")
        if kind == "line":
            x0, y0, x1, y1 = a["line"]
            dx = self.page_x(a.get("page"))
            return [themed("rule", line_path(x0 + dx, y0, x1 + dx, y1, a.get("width", 1.0)),
                           *self.paint(a.get("colour", "cardEdge"), a.get("alpha"), surface))]
        x, y, w, h = self.placed(a["rect"], a.get("page"))
        r = a.get("radius", 0)
        if kind == "card":
            return self.card((x, y, w, h), a.get("accent"), radius=r or 6, surface=surface)
        if kind == "fill":
            return [themed("fill", rect_path(x, y, w, h, r), *self.paint(a.get("colour", "card"), a.get("alpha"), surface),
                           box=(x, y, w, h))]
        if kind == "zone":
            cd, ck = self.c(a.get("colour", "card"), surface)
            ed, ek = self.c("cardEdge", surface)
            return [Element("zone", rect_path(x, y, w, h, r), (x, y, w, h),
                            {"default": {"fill": ["f", cd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", ck], "stroke": [ek, 1.0]}})]
        if kind == "bed":
            out = self.bed((x, y, w, h), r or 3, surface)
            if "face" in a:
                # A face lit from below, over the bed's fill.
                (td, tk), (bd, bk) = self.c(a["face"][0], surface), self.c(a["face"][1], surface)
                face = rect_path(x + 1, y + 1, w - 2, h - 2, max(r - 1, 0))
                # Gradient points are in panel coordinates (the path's are relative to its box).
                out.insert(1, Element("face", face, (x + 1, y + 1, w - 2, h - 2), {
                    "default": {"fill": ["g", [[td, [r2(x), r2(y)]], [bd, [r2(x), r2(y + h)]]]]},
                    "dark": {"fill": ["g", [[tk, [r2(x), r2(y)]], [bk, [r2(x), r2(y + h)]]]]}}))
            return out
        if kind == "transfer":
            return self.transfer((x, y, w, h), a, surface)
        die("unknown area kind %s" % kind)

    def bed(self, rect, radius, surface=None, colour="well"):
        """A recessed surface: the well colour, its edge, and a shade along the top inside."""
        x, y, w, h = rect
        wd, wk = self.c(colour, surface)
        ed, ek = self.c("wellEdge", surface)
        sd, sk = self.c("wellShadow", surface)
        shade = join(rect_path(x + 0.5, y + 0.5, w - 1, h - 1, max(radius - 0.5, 0)),
                     rect_path(x + 0.5, y + 1.7, w - 1, h - 2.2, max(radius - 0.5, 0), reverse=True))
        return [Element("bed", rect_path(x, y, w, h, radius), (x, y, w, h),
                        {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}),
                themed("bed-shade", shade, fill(sd), fill(sk))]

    def transfer(self, rect, a, surface):
        """The grid of an input-output level plot: the plot proper (-lo to 0 dB on both
        axes) in the lower left, headroom strips of a given width above and to the right,
        grid lines every step, the unity line, and the level figures beside the axes."""
        x, y, w, h = rect
        head = a["headroom"]
        lo, step = a["range"], a["step"]
        px, py, pw, ph = x, y + head, w - head, h - head
        out = self.bed((x, y, w, h), 3, surface)
        hd, hk = self.c("well", surface)
        # The headroom above 0 dB, a shade darker.
        over = join(rect_path(x + 1, y + 1, w - 2, head - 1), rect_path(px + pw, py, head - 1, ph - 1))
        out.append(themed("headroom", over, fill(mix(hd, 0xff000000, 0.04)), fill(mix(hk, 0xffffffff, 0.025))))
        grid = []
        for k in range(1, int(lo / step)):
            gx = px + pw * k * step / lo
            gy = py + ph - ph * k * step / lo
            grid.append(line_path(gx, py + 1, gx, py + ph - 1, 0.6))
            grid.append(line_path(px + 1, gy, px + pw - 1, gy, 0.6))
        out.append(themed("grid", join(*grid), *self.paint("tick", 0.45, surface)))
        zero = join(line_path(px + pw, y + 1, px + pw, y + h - 1, 0.8), line_path(x + 1, py, x + w - 1, py, 0.8))
        out.append(themed("zero", zero, *self.paint("tick", 0.9, surface)))
        # The unity line, dashed, from the lowest level to the top-right corner.
        dash = []
        length = math.hypot(w, h)
        n = int(length / 4)
        for k in range(n):
            t0, t1 = k / n, (k + 0.5) / n
            dash.append(line_path(x + w * t0, y + h - h * t0, x + w * t1, y + h - h * t1, 0.7))
        out.append(themed("unity", join(*dash), *self.paint("tick", 0.8, surface)))
        for k in range(0, int(lo / step) + 1):
            level = -lo + k * step
            label = "%d" % level if level else "0"
            gx = px + pw * k * step / lo
            gy = py + ph - ph * k * step / lo
            out.append(self.text_element("scale", label, (gx - 10, y + h + 2, 20, 7), 5.5, "center", "dim", "en",
                                         surface=surface))
            if level > -lo:
                out.append(self.text_element("scale", label, (x - 17, gy - 3.5, 14, 7), 5.5, "right", "dim", "en",
                                             surface=surface))
        return out

    def logo(self):
        out = []
        lg = self.design["logo"]
        x, y, w, h = lg["rect"]
        if lg.get("layout") == "row":
            return [self.text_element("logo", lg["text"], (x, y, w, h), lg["size"], "center", "big", "en",
                                      colours=self.c("logo"))]
        for i, ch in enumerate(lg["text"]):
            e = self.text_element("logo", ch, (x, y + 4 + i * 19, w, 18), 19, "center", "big", "en",
                                  colours=self.c("logo"))
            out.append(e)
        return out

    def clump_labels(self, pane, lang):
        out = []
        for clump in self.design["clumps"][pane]:
            if clump["style"] == "none":
                continue
            if "before" in clump:
                out += self.label_before(clump, lang)
                continue
            text = self.text_of(clump["text"], lang)
            colours = None
            rect = self.placed(clump["rect"], clump.get("page"))
            if clump["style"] == "tagline":
                out += self.tagline(text, rect, clump["size"], lang, clump.get("lineTop"), clump.get("lineHeight", 10),
                                    clump.get("surface"))
                continue
            out.append(self.text_element("clump", text, rect, clump["size"], clump["align"], clump["style"], lang,
                                         colours, surface=clump.get("surface"), mirror=clump.get("mirror", True)))
        if pane == "main" and "logo" in self.design:
            out += self.logo()
        return out

    def label_before(self, clump, lang):
        """The label of a control that moves right by the label's width in each language
        (its table's offsets): set in that width, against the control. Languages without
        an offset leave the control in place; right-to-left ones read the label after it."""
        _, p = self.by_name[clump["before"]]
        bx, by, bw, bh = p["bounds"]
        text = self.text_of(clump["text"], lang)
        gap = clump.get("gap", 3)
        offset = p["offsets"].get(lang)
        if offset is None:
            offset = 0
            rect = (bx + bw + gap, by, clump["after"], bh)
            align = "left"
        else:
            rect = (bx, by, offset - gap, bh)
            align = "right"
        return self.text_block("clump", text, rect, clump["size"], align, clump["style"], lang, mirror=False,
                               surface=clump.get("surface"))

    def tagline(self, text, rect, size, lang, top=None, step=10, surface=None):
        """The product line under the logo, in at most two balanced lines, in the colours
        of the surface it sits on."""
        x, y, w, h = rect
        words = text.split()
        if len(words) > 1:
            best = min(range(1, len(words)), key=lambda k: abs(len(" ".join(words[:k])) - len(" ".join(words[k:]))))
            lines = [" ".join(words[:best]), " ".join(words[best:])]
        else:
            lines = [text]
        top = y + 82 if top is None else top
        return [self.text_element("tagline", line, (x + 2, top + i * step, w - 4, 9), 6.5, "center", "tagline", lang,
                                  surface=surface) for i, line in enumerate(lines)]

    # -- controls -----------------------------------------------------------
    # -- control kinds of the RSQA products ---------------------------------
    def well(self, rect, radius, surface=None, tag="field", colour="well"):
        x, y, w, h = rect
        wd, wk = self.c(colour, surface)
        ed, ek = self.c("wellEdge", surface)
        return Element(tag, rect_path(x, y, w, h, radius), (x, y, w, h),
                       {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}})

    def local_values(self, p):
        bx, by = p["bounds"][0], p["bounds"][1]
        return [(vx - bx, vy - by, vw, vh) for vx, vy, vw, vh in p["values"]]

    def mark_text(self, look, value):
        texts = look.get("marks", {})
        key = ("%g" % value)
        return texts.get(key, key.replace("-", "\u2212"))

    def vertical_well(self, p, look, surface):
        """A vertical meter slider's lane: the content rectangle recessed (its ends pulled
        in where a neighbour needs the room), a ruler along its left edge with longer ticks
        at the scale marks, and the marks' figures beside them (a click on a figure sets
        its value); without figures ("figures": false, where the slider prints its value
        beside the thumb over the whole lane) the marks' ticks reach further in."""
        cx, cy, cw, ch = p["content"]
        top, bottom = look.get("lane", [0, 0])
        ly, lh = cy + top, ch - top - bottom
        out = self.bed((cx, ly, cw, lh), 3, surface)
        # "outside": the ruler along the lane's right edge and the figures beyond it, where
        # the value text (right-aligned in the lane) never reaches them.
        outside = look.get("figures") == "outside"
        rx = cx + cw - 3.5 if outside else cx + 1.5
        ticks = []
        n = look.get("ruler", 12)
        for k in range(1, n):
            ty = cy + ch * k / n
            if ly + 2 < ty < ly + lh - 2:
                ticks.append(rect_path(rx, ty - 0.35, 2.0, 0.7))
        figures = look.get("figures", True)
        for value, a, b in p["markers"]:
            m = (a + b) / 2
            ty = min(max(m, ly + 2.5), ly + lh - 2.5)
            if not figures:
                ticks.append(rect_path(rx, ty - 0.45, 6.0, 0.9, 0.3))
                continue
            ticks.append(rect_path(rx - 1.5 if outside else rx, ty - 0.45, 3.5, 0.9, 0.3))
            if outside:
                box = (cx + cw + 1.5, ty - 3.5, p["bounds"][2] - cx - cw - 2, 7)
            else:
                box = (cx + 7, min(max(m - 3.5, ly + 2), ly + lh - 9), cw - 9, 7)
            out.append(self.text_element("mark", self.mark_text(look, value), box, 5.5, "left", "dim", "en", caps=False,
                                         surface=surface))
        if ticks:
            out.insert(2, themed("ruler", join(*ticks), *self.paint("tick", None, surface)))
        return out

    def groove(self, p, look, surface):
        """A horizontal or vertical slider track: the groove along the content's middle,
        ticks and figures at the scale marks beside it."""
        cx, cy, cw, ch = p["content"]
        vertical = look.get("vertical", False)
        out = []
        if vertical:
            xc = cx + cw / 2
            out.append(themed("track", rect_path(xc - 1.5, cy, 3, ch, 1.5), *self.paint("track", None, surface)))
        else:
            yc = cy + ch / 2 + look.get("shift", 0)
            out.append(themed("track", rect_path(cx, yc - 1.5, cw, 3, 1.5), *self.paint("track", None, surface)))
        ticks = []
        side = look.get("side", 1)
        for value, a, b in p["markers"]:
            m = (a + b) / 2
            label = self.mark_text(look, value)
            if vertical and side < 0:
                ticks.append(rect_path(xc + 3.5, m - 0.5, 3, 1.0, 0.4))
                out.append(self.text_element("mark", label, (cx, m - 3.5, xc - 4.5 - cx, 7), 5.5, "right", "dim", "en",
                                             caps=False, surface=surface))
            elif vertical:
                ticks.append(rect_path(xc + 3.5, m - 0.5, 3, 1.0, 0.4))
                out.append(self.text_element("mark", label, (xc + 7.5, m - 3.5, cx + cw - xc - 7, 7), 5.5, "left", "dim", "en",
                                             caps=False, surface=surface))
            else:
                # "figureGap" moves ticks and figures off the track (past a tilted thumb's reach).
                gap = look.get("figureGap", 0)
                ty = yc + (3.5 + gap if side > 0 else -7 - gap)
                ticks.append(rect_path(m - 0.5, ty, 1.0, 3.5, 0.4))
                ly = yc + 7.5 + gap if side > 0 else yc - 14.5 - gap
                out.append(self.text_element("mark", label, (m - 12, ly, 24, 7), 5.5, "center", "dim", "en", caps=False,
                                             surface=surface))
        if ticks:
            out.insert(1, themed("mark-ticks", join(*ticks), *self.paint("tick", None, surface)))
        return out

    def choice_wells(self, p, look, surface):
        """One well per choice rectangle: a stack of options or a row of tabs."""
        radius = look.get("radius", 3)
        return [self.well(r, radius, surface, "choice") for r in self.local_values(p)]

    def segmented(self, p, look, surface):
        """Choices side by side or stacked in one well, hairlines between them."""
        rects = self.local_values(p)
        x0 = min(r[0] for r in rects)
        y0 = min(r[1] for r in rects)
        x1 = max(r[0] + r[2] for r in rects)
        y1 = max(r[1] + r[3] for r in rects)
        out = self.bed((x0, y0, x1 - x0, y1 - y0), look.get("radius", 4), surface)
        cuts = []
        for a, b in zip(rects, rects[1:]):
            if abs(a[1] - b[1]) < 0.5:
                x = (a[0] + a[2] + b[0]) / 2
                cuts.append(line_path(x, y0 + 4, x, y1 - 4, 0.8))
            else:
                y = (a[1] + a[3] + b[1]) / 2
                cuts.append(line_path(x0 + 6, y, x1 - 6, y, 0.8))
        out.append(themed("segments", join(*cuts), *self.paint("wellEdge", None, surface)))
        return out

    def link_row(self, p, look, surface):
        """A row of the linking page: a band over the row with its value field at the right
        (the control's content, or the design's "field" where the content spans the row)."""
        bx, by, bw, bh = p["bounds"]
        cx, cy, cw, ch = look.get("field", p["content"])
        out = []
        if look.get("band", True):
            out.append(themed("row", rect_path(1, 1.5, bw - 2, bh - 3, 4), *self.paint("row", None, surface)))
        if p["valueCount"]:
            out += [self.well(r, 3, surface, "choice") for r in self.local_values(p)[:1]]
        else:
            out.append(self.well((cx, cy, cw, ch), 3, surface))
        return out

    def value_well(self, p, look, surface):
        """A toggle's or an indexed control's well at its (first) value rectangle."""
        bx, by, bw, bh = p["bounds"]
        cx, cy, cw, ch = p["content"]
        rect = self.local_values(p)[0] if p["valueCount"] else (cx, cy, cw, ch)
        return [self.well(rect, look.get("radius", 4 if rect[2] > 30 else 3), surface, "toggle-well")]

    CONTROL_KINDS = {"vwell": vertical_well, "groove": groove, "choices": choice_wells, "row": link_row,
                     "well": value_well, "segmented": segmented, "box": lambda self, p, look, surface: self.bed(
                         look["rect"], look.get("radius", 3), surface)}

    def control_background(self, name):
        i, p = self.by_name[name]
        look = self.design["controls"].get(name, {})
        kind = look.get("bg", "toggle" if name in self.design.get("notes", {}) else "field")
        bx, by, bw, bh = p["bounds"]
        cx, cy, cw, ch = p["content"]
        ad, ak = p["colour"], p["darkColour"]
        surface = look.get("surface")
        out = []
        if kind in self.CONTROL_KINDS:
            return self.CONTROL_KINDS[kind](self, p, look, surface)
        if kind == "track_h":
            yc = cy + ch / 2
            groove = rect_path(cx, yc - 1.5, cw, 3, 1.5)
            out.append(themed("track", groove, *self.paint("track")))
            ticks = look.get("ticks", 0)
            for k in range(ticks):
                tx = cx + cw * k / (ticks - 1)
                out.append(themed("tick", rect_path(tx - 0.6, yc + 5, 1.2, 3.5, 0.5), *self.paint("tick")))
            for k, lab in enumerate(look.get("tickLabels", [])):
                tx = cx + cw * k / (len(look["tickLabels"]) - 1)
                out.append(self.text_element("tick-label", lab, (tx - 12, yc + 8.5, 24, 7), 5.5, "center", "dim", "en"))
            ends = look.get("ends")
            if ends:
                out.append(self.text_element("end", ends[0], (0, cy, cx - 2, ch), 6, "center", "dim", "en"))
                out.append(self.text_element("end", ends[1], (cx + cw + 2, cy, bw - cx - cw - 2, ch), 6, "center", "dim", "en"))
            centre = name in ("DryPan", "APanner", "BPanner")
            if centre:
                out.append(themed("tick", rect_path(cx + cw / 2 - 0.6, yc - 6, 1.2, 12, 0.5), *self.paint("tick")))
        elif kind == "track_v":
            xc = cx + cw / 2
            out.append(themed("track", rect_path(xc - 1.5, cy, 3, ch, 1.5), *self.paint("track")))
            n = look.get("scale", 3)
            for k in range(n):
                ty = cy + ch * k / (n - 1)
                for side in (-1, 1):
                    tx = xc + side * 8 - (4 if side < 0 else 0)
                    out.append(themed("tick", rect_path(tx, ty - 0.5, 4, 1, 0.4), *self.paint("tick")))
        elif kind == "meter":
            xc = cx + cw / 2
            out.append(themed("meter-bed", rect_path(xc - 5, cy, 10, ch, 2), *self.paint("well", 0.35)))
            for k in range(7):
                ty = cy + ch * k / 6
                for side in (-1, 1):
                    tx = xc + side * 9 - (4 if side < 0 else 0)
                    out.append(themed("tick", rect_path(tx, ty - 0.5, 4, 1, 0.4), *self.paint("tick")))
        elif kind == "knob":
            r = min(cw, ch) / 2
            kx, ky = cx + cw / 2, cy + ch / 2
            wd, wk = self.c("well", surface)
            ed, ek = self.c("wellEdge", surface)
            out.append(Element("knob-well", circle_path(kx, ky, r), (kx - r, ky - r, 2 * r, 2 * r),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
            arc_r = r - 3.5
            out.append(self.arc_ticks(kx, ky, arc_r))
        elif kind == "display":
            # The delay sketch draws the display; the panel marks the thumb's path on it.
            yc = cy + ch / 2
            out.append(themed("display-track", rect_path(cx, yc - 0.75, cw, 1.5, 0.75), *self.paint("tick", 0.35)))
        elif kind == "button":
            wd, wk = self.c("well", surface)
            ed, ek = self.c("wellEdge", surface)
            out.append(Element("button", rect_path(cx, cy, cw, ch, 3), (cx, cy, cw, ch),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
        elif kind == "toggle":
            vx, vy, vw, vh = p["value"] if p["valueCount"] else (bx + cx, by + cy, cw, ch)
            lx, ly = vx - bx, vy - by
            radius = 4 if vw > 30 else 3
            wd, wk = self.c("well", surface)
            ed, ek = self.c("wellEdge", surface)
            out.append(Element("toggle-well", rect_path(lx, ly, vw, vh, radius), (lx, ly, vw, vh),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
        else:  # field, or a read-out: a field as dark as the displays in both themes (its value prints white)
            vx, vy, vw, vh = p["value"] if p["valueCount"] else (bx + cx, by + cy, cw, ch)
            lx, ly = vx - bx, vy - by
            wd, wk = self.c("bezel" if kind == "readout" else "well", surface)
            ed, ek = self.c("bezelEdge" if kind == "readout" else "wellEdge", surface)
            out.append(Element("field", rect_path(lx, ly, vw, vh, 3), (lx, ly, vw, vh),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
        return out

    def arc_ticks(self, kx, ky, r):
        pts, verbs = [], []
        for k in range(11):
            a = math.radians(135 + 270 * k / 10)
            x0, y0 = kx + r * math.cos(a), ky + r * math.sin(a)
            x1, y1 = kx + (r - (2.5 if k % 5 else 3.5)) * math.cos(a), ky + (r - (2.5 if k % 5 else 3.5)) * math.sin(a)
            p, v = line_path(x0, y0, x1, y1, 0.9)
            pts += p
            verbs += v
        return themed("knob-ticks", (pts, verbs), *self.paint("tick"))

    # -- two-state buttons ------------------------------------------------------
    # A design with "buttonFaces" gives each two-state button (control kind 1) without
    # choice labels of its own a face per state: the control draws it over its box, so
    # whatever must stay readable on a lit button is face, not label (the note glyphs,
    # the power glyph, every label inside the box). A label beside a small indicator
    # box stays a label, and the box gets an indicator dot.
    WHITE = (0xffffffff, 0xffffffff)

    def has_faces(self, name):
        _, p = self.by_name[name]
        return self.design.get("buttonFaces", False) and p.get("controlKind") == 1 and name not in self.design.get("values", {})

    def label_inside(self, name):
        _, p = self.by_name[name]
        label = self.design["controls"].get(name, {}).get("label")
        if not label or "rect" not in label:
            return True
        lx, ly, lw, lh = label["rect"]
        cx, cy, cw, ch = p["content"]
        return lx >= cx - 0.5 and ly >= cy - 0.5 and lx + lw <= cx + cw + 0.5 and ly + lh <= cy + ch + 0.5

    def face_drawn_as_label(self, name):
        look = self.design["controls"].get(name, {})
        return name in self.design.get("notes", {}) or look.get("glyph") == "power" or self.label_inside(name)

    @staticmethod
    def fills_when_on(p):
        """Two-state buttons of styles 1, 2 and 4 fill their box with their colour when on."""
        return p.get("controlKind") == 1 and p.get("controlStyle") in (1, 2, 4)

    def button_face(self, name, state, lang):
        """The artwork of one state of a two-state button, its box starting at 0, 0."""
        i, p = self.by_name[name]
        cx, cy, cw, ch = p["content"]
        look = self.design["controls"].get(name, {})
        # A button lit with a solid fill when on: the face turns white on it.
        lit = state == 1 and self.fills_when_on(p)
        white = {"default": fill(self.WHITE[0]), "dark": fill(self.WHITE[1])}
        if name in self.design.get("notes", {}):
            value, mark = self.design["notes"][name]
            vx, vy, vw, vh = p["value"]
            parts = self.note(value, mark, (0, 0, vw, vh))
            if lit:
                for e in parts:
                    e.paints = dict(white)
            return group_at_origin(parts)
        if look.get("glyph") == "power":
            parts = self.power_glyph(cw / 2, ch / 2, look.get("glyphSize", 10), look.get("surface"))
            if state == 0:
                dim = self.c("textDim", look.get("surface"))
                for e in parts:
                    e.paints = {"default": fill(dim[0]), "dark": fill(dim[1])}
            elif lit:
                for e in parts:
                    e.paints = {"default": fill(face_on(p["colour"])), "dark": fill(face_on(p["darkColour"]))}
            return group_at_origin(parts)
        label = look.get("label")
        if label and self.label_inside(name):
            lx, ly, lw, lh = label.get("rect") or p["content"]
            text = label["literal"] if "literal" in label else self.text_of(label["text"], lang)
            e = self.text_element("face", text, (0, 0, lw, lh), label["size"], "center", label["style"],
                                  lang if "text" in label else "en", self.WHITE if lit else None)
            return [at_origin(e)]
        r = min(cw, ch) / 2
        if state == 1:
            dot = themed("indicator", circle_path(r, r, r * 0.28), fill(self.WHITE[0]), fill(self.WHITE[1]))
        else:
            ring = join(circle_path(r, r, r * 0.28), circle_path(r, r, r * 0.28 - 1.0, reverse=True))
            dot = themed("indicator", ring, *self.paint("textDim"))
        return group_at_origin([dot])

    def control_label(self, name, lang):
        i, p = self.by_name[name]
        bx, by, bw, bh = p["bounds"]
        look = self.design["controls"].get(name, {})
        out = []
        if self.has_faces(name) and self.face_drawn_as_label(name):
            return out  # drawn as the button's face
        if name in self.design.get("notes", {}):
            value, mark = self.design.get("notes", {})[name]
            vx, vy, vw, vh = p["value"]
            out += self.note(value, mark, (vx - bx, vy - by, vw, vh))
            return out
        if look.get("glyph") == "power":
            cx, cy, cw, ch = p["content"]
            out += self.power_glyph(cx + cw / 2, cy + ch / 2, look.get("glyphSize", 10), look.get("surface"))
            return out
        labels = [look["label"]] if "label" in look else []
        for label in labels + look.get("labels", []):
            rect = label.get("rect") or p["content"]
            text = label["literal"] if "literal" in label else self.text_of(label["text"], lang)
            out += self.text_block("label", text, rect, label["size"], label["align"], label["style"],
                                   lang if "text" in label else "en", caps=label.get("caps", True),
                                   surface=look.get("surface"), mirror=label.get("mirror", True))
        for k, literal in enumerate(look.get("endLabels", [])):
            cx, cy, cw, ch = p["content"]
            rect = (0, cy, cx - 2, ch) if k == 0 else (cx + cw + 2, cy, bw - cx - cw - 2, ch)
            out.append(self.text_element("end", literal, rect, 6, "center", "dim", "en"))
        for k, key in enumerate(look.get("endTexts", [])):
            cx, cy, cw, ch = p["content"]
            rect = (0, 0, cx, bh) if k == 0 else (cx + cw, 0, bw - cx - cw, bh)
            out.append(self.text_element("end", self.text_of(key, lang), rect, 5.5, "center", "dim", lang))
        return out

    def value_label(self, name, k, lang):
        """A choice value's label, drawn by the control centred in its value rectangle."""
        key = self.design["values"][name][k]
        i, p = self.by_name[name]
        if isinstance(key, dict):
            return self.value_entry(key, k, p, lang)
        if key.startswith("@"):
            return self.value_symbol(key[1:], k, p)
        vx, vy, vw, vh = p["value"]
        size = 8 if vh >= 20 else 7
        ad, ak = p["colour"], p["darkColour"]
        colours = self.c("text")
        if name == "TapeWobbleStereo" and k == 0:
            colours = self.c("textDim")
        e = self.text_element("value", self.text_of(key, lang), (1, 0, vw - 2, vh), size, "center", "label", lang, colours)
        return [at_origin(e)]

    def value_entry(self, entry, k, p, lang):
        """A choice label described as an object: a text (or literal), its colour (text,
        dim or the control's accent), an optional lamp before it (lit or not) or a glyph."""
        look = self.design["controls"].get(p["name"], {})
        surface = look.get("surface")
        vx, vy, vw, vh = p["values"][k]
        colours = {"accent": (p["colour"] | 0xff000000, p["darkColour"] | 0xff000000)}.get(entry.get("colour"))
        if colours is None:
            colours = self.c({"dim": "textDim"}.get(entry.get("colour"), "text"), surface)
        # On the fill of a lit button the on state's face takes white or near-black,
        # whichever stands out more.
        lit = k == 1 and self.fills_when_on(p)
        if lit:
            colours = (face_on(p["colour"]), face_on(p["darkColour"]))
        if "glyph" in entry:
            return [at_origin(self.glyph(entry["glyph"], vw, vh, colours, entry.get("size", 1.0)))]
        size = entry.get("size", 8 if vh >= 20 else 7)
        if "literal" in entry:
            text, lang = entry["literal"], "en"
        else:
            text = self.text_of(entry["text"], lang)
        lamp = "led" in entry
        room = vw - 4 - (9 if lamp else 0)
        e = self.text_element("value", text, (0, 0, room, vh), size, "center", entry.get("style", "label"), lang, colours,
                              caps=entry.get("caps", True))
        out = [e]
        if lamp:
            x0 = e.box[0] - 7 if lang not in RTL else e.box[0] + e.box[2] + 7
            on = entry["led"]
            ad, ak = p["colour"] | 0xff000000, p["darkColour"] | 0xff000000
            if on and lit:
                halo = themed("lamp-halo", circle_path(x0, vh / 2, 3.6), fill(with_alpha(colours[0], 0.3)), fill(with_alpha(colours[1], 0.3)))
                out = [halo, themed("lamp", circle_path(x0, vh / 2, 2.2), fill(colours[0]), fill(colours[1]))] + out
            elif on:
                halo = themed("lamp-halo", circle_path(x0, vh / 2, 3.6), fill(with_alpha(ad, 0.25)), fill(with_alpha(ak, 0.3)))
                out = [halo, themed("lamp", circle_path(x0, vh / 2, 2.2), fill(ad), fill(ak))] + out
            else:
                dd, dk = self.c("textDim", surface)
                ring = join(circle_path(x0, vh / 2, 2.3), circle_path(x0, vh / 2, 1.5, reverse=True))
                out = [themed("lamp", ring, fill(with_alpha(dd, 0.8)), fill(with_alpha(dk, 0.8)))] + out
        return group_at_origin(out)

    def glyph(self, what, w, h, colours, scale):
        """Small symbols drawn as paths, centred in w x h."""
        cx, cy = w / 2, h / 2
        d, k = colours
        if what == "link":
            # Two interlocked rounded links, on a slant.
            pts, verbs = [], []
            for dx in (-2.6, 2.6):
                ring = join(rect_path(cx + dx - 3.6 * scale, cy - 2.1 * scale, 7.2 * scale, 4.2 * scale, 2.1 * scale),
                            rect_path(cx + dx - 2.5 * scale, cy - 1.0 * scale, 5.0 * scale, 2.0 * scale, 1.0 * scale,
                                      reverse=True))
                pts += ring[0]
                verbs += ring[1]
            return themed("glyph", (pts, verbs), fill(d), fill(k))
        if what == "reset":
            # An open circle with an arrow head: start again.
            r_out, r_in = 4.6 * scale, 3.4 * scale
            a0, a1, steps = math.radians(-40), math.radians(250), 24
            ring = [(cx + r_out * math.cos(a0 + (a1 - a0) * i / steps), cy + r_out * math.sin(a0 + (a1 - a0) * i / steps))
                    for i in range(steps + 1)]
            ring += [(cx + r_in * math.cos(a1 - (a1 - a0) * i / steps), cy + r_in * math.sin(a1 - (a1 - a0) * i / steps))
                     for i in range(steps + 1)]
            ex, ey = cx + 4.0 * scale * math.cos(a0), cy + 4.0 * scale * math.sin(a0)
            head = [(ex + 2.6 * scale, ey + 0.6 * scale), (ex - 0.6 * scale, ey - 2.8 * scale), (ex - 1.6 * scale, ey + 1.8 * scale)]
            path = join((ring, [0] + [1] * (len(ring) - 1) + [5]), (head, [0, 1, 1, 5]))
            return themed("glyph", path, fill(d), fill(k))
        if what == "listen":
            # Headphones: the band over the head and two ear cups.
            s = scale
            r_out, r_in = 4.4 * s, 3.4 * s
            steps = 16
            by = cy + 1.0 * s
            band = [(cx + r_out * math.cos(math.pi + math.pi * i / steps), by + r_out * math.sin(math.pi + math.pi * i / steps))
                    for i in range(steps + 1)]
            band += [(cx + r_in * math.cos(2 * math.pi - math.pi * i / steps), by + r_in * math.sin(2 * math.pi - math.pi * i / steps))
                     for i in range(steps + 1)]
            cups = join(rect_path(cx - 4.9 * s, by - 0.6 * s, 2.4 * s, 4.2 * s, 0.9 * s),
                        rect_path(cx + 2.5 * s, by - 0.6 * s, 2.4 * s, 4.2 * s, 0.9 * s))
            return themed("glyph", join((band, [0] + [1] * (len(band) - 1) + [5]), cups), fill(d), fill(k))
        if what == "arrow":
            # Points left: the suggestion goes to the control beside it.
            s = scale
            pts = [(cx - 4.5 * s, cy), (cx - 0.5 * s, cy - 3.5 * s), (cx - 0.5 * s, cy - 1.2 * s), (cx + 4.5 * s, cy - 1.2 * s),
                   (cx + 4.5 * s, cy + 1.2 * s), (cx - 0.5 * s, cy + 1.2 * s), (cx - 0.5 * s, cy + 3.5 * s)]
            return themed("glyph", (pts, [0, 1, 1, 1, 1, 1, 1, 5]), fill(d), fill(k))
        die("unknown glyph %s" % what)

    def value_symbol(self, what, k, p):
        vx, vy, vw, vh = p["value"]
        if what == "HQ":
            colours = self.c("textDim") if k == 0 else self.accent("HQMode") if False else self.c("text")
            return [at_origin(self.text_element("value", "HQ", (0, 0, vw, vh), 8, "center", "title", "en", colours))]
        cx, cy = vw / 2, vh / 2
        if what == "steps":
            pts, verbs = [], []
            for s in range(3):
                p2, v2 = rect_path(cx - 6 + s * 4.2, cy + 3 - s * 3, 3.4, 1.6 + s * 3, 0.4)
                pts += p2
                verbs += v2
            return [at_origin(themed("value", (pts, verbs), *self.paint("text")))]
        p2 = [(cx - 7, cy + 5), (cx + 7, cy - 5), (cx + 7, cy + 5)]
        return [at_origin(themed("value", (p2, [0, 1, 1, 5]), *self.paint("text")))]

    def power_glyph(self, x, y, r, surface=None):
        pts, verbs = [], []
        steps = 24
        a0, a1 = math.radians(-60), math.radians(240)
        s = r / 10.0
        hw = 1.1 if r == 10 else 1.1 * math.sqrt(s)
        outer, inner = r + hw, r - hw
        ring = [(x + outer * math.cos(a0 + (a1 - a0) * i / steps), y - outer * math.sin(a0 + (a1 - a0) * i / steps)) for i in range(steps + 1)]
        ring += [(x + inner * math.cos(a1 - (a1 - a0) * i / steps), y - inner * math.sin(a1 - (a1 - a0) * i / steps)) for i in range(steps + 1)]
        pts += ring
        verbs += [0] + [1] * (len(ring) - 1) + [5]
        p2, v2 = rect_path(x - hw, y - r - 2.5 * s, 2 * hw, r + 1.5 * s, hw)
        return [themed("power", join((pts, verbs), (p2, v2)), *self.paint("text", None, surface))]

    def note(self, value, mark, rect):
        """A note symbol: head, stem and flags (8th 1, 16th 2, 32nd 3), with a dot or a triplet 3."""
        x, y, w, h = rect
        head_x, head_y = x + w / 2 - 2.5, y + h - 8.5
        pts, verbs = [], []

        def add(path):
            pts.extend(path[0])
            verbs.extend(path[1])

        # A tilted elliptical head.
        steps = 20
        ell = []
        for s in range(steps):
            t = 2 * math.pi * s / steps
            ex, ey = 3.3 * math.cos(t), 2.3 * math.sin(t)
            a = math.radians(-22)
            ell.append((head_x + ex * math.cos(a) - ey * math.sin(a), head_y + ex * math.sin(a) + ey * math.cos(a)))
        add((ell, [0] + [1] * (steps - 1) + [5]))
        stem_x = head_x + 2.7
        top = y + 5
        add(rect_path(stem_x, top, 1.1, head_y - top - 0.5))
        flags = {4: 0, 8: 1, 16: 2, 32: 3}[value]
        for f in range(flags):
            fy = top + f * 3.2
            add(([(stem_x + 1.0, fy), (stem_x + 5.2, fy + 3.6), (stem_x + 5.2, fy + 5.4), (stem_x + 1.0, fy + 2.0)],
                 [0, 1, 1, 1, 5]))
        if mark == ".":
            add(circle_path(head_x + 6.2, head_y + 1.2, 1.1))
        out = [themed("note", (pts, verbs), *self.paint("text"))]
        if mark == "3":
            out.append(self.text_element("triplet", "3", (x + w / 2 + 1, y + 1, 8, 6), 6, "left", "dim", "en"))
        return out

    # -- documents ----------------------------------------------------------
    def build(self, languages):
        doc = {"checksum": "", "bg": [], "bg-adv": [], "clump-labels": {}, "clump-labels-adv": {}, "param-labels": {},
               "param-bgs": {}, "param-string-translations": {}, "hud-controls": {}, "flags": {}}
        drawn = [(i, p) for i, p in enumerate(self.params) if self.design["controls"].get(p["name"], {}).get("bg") != "none"]
        if "en" in languages:
            doc["bg"] = [e.to_json() for e in self.background("main")]
            doc["bg-adv"] = [e.to_json() for e in self.background("adv")]
            for i, p in drawn:
                doc["param-bgs"][str(i)] = [e.to_json() for e in self.control_background(p["name"])]
        for lang in languages:
            doc["clump-labels"][lang] = [e.to_json() for e in self.clump_labels("main", lang)]
            doc["clump-labels-adv"][lang] = [e.to_json() for e in self.clump_labels("adv", lang)]
            for i, p in drawn:
                doc["param-labels"].setdefault(str(i), {})[lang] = [e.to_json() for e in self.control_label(p["name"], lang)]
                for k in range(len(self.design["values"].get(p["name"], []))):
                    slot = doc["param-string-translations"].setdefault(str(i), {}).setdefault(str(k), {})
                    slot[lang] = [e.to_json() for e in self.value_label(p["name"], k, lang)]
                if self.has_faces(p["name"]):
                    for k in range(2):
                        slot = doc["param-string-translations"].setdefault(str(i), {}).setdefault(str(k), {})
                        slot[lang] = [e.to_json() for e in self.button_face(p["name"], k, lang)]
        if languages == ["en"]:
            return doc
        return {k: doc[k] for k in ("clump-labels", "clump-labels-adv", "param-labels", "param-string-translations")}


def gzip_bytes(document, name):
    text = json.dumps(document, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    out = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=out, mtime=0, compresslevel=9) as z:
        z.write(text)
    return out.getvalue()


def make_all(design, folder):
    os.makedirs(folder, exist_ok=True)
    art = Artwork(design)
    table = "%s_i18n" % art.number
    outputs = {
        "code.json.gz": gzip_bytes(art.build(["en"]), "code.json"),
        table + ".gz": gzip_bytes(art.build([l for l in LANGUAGES if l != "en"]), table + ".json"),
    }
    for name, data in outputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return outputs


def check(design, folder):
    import tempfile
    problems = []
    with tempfile.TemporaryDirectory() as fresh:
        made = make_all(design, fresh)
        for name, data in made.items():
            path = os.path.join(folder, name)
            if not os.path.exists(path) or open(path, "rb").read() != data:
                problems.append("%s differs from a fresh build" % name)
        again = make_all(design, os.path.join(fresh, "again"))
        if again != made:
            problems.append("two runs give different bytes")
    for p in problems:
        sys.stderr.write("make_artwork: %s\n" % p)
    return 1 if problems else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2], sys.argv[3]))
    if len(sys.argv) != 3:
        die("usage: make_artwork.py DESIGN_FOLDER OUTPUT_FOLDER | --check DESIGN_FOLDER OUTPUT_FOLDER")
    make_all(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
