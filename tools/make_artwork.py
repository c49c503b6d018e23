#!/usr/bin/python3
"""Makes TK27's panel artwork ("code.json") and its translation table.

    make_artwork.py OUTPUT_FOLDER        writes code.json.gz and 0352_i18n.gz
    make_artwork.py --check FOLDER       makes both again and compares the bytes

Input: the panel description resources/artwork/tk27/panel.json (sections, the
background and label of every control, colours per theme), the texts per language
resources/artwork/tk27/texts.json, and the control rectangles and colours of
TK27's parameter table (plugins/tk27/TK27Parameters.cpp). Every label becomes a
vector path made from real glyph outlines, shaped with HarfBuzz, so the plug-in
draws them without fonts. Fonts (free licences, Debian packages named in
tools/deps.sh): Inter (fonts-inter) for Latin, Noto Sans Arabic UI
(fonts-noto-ui-core), DejaVu Sans (fonts-dejavu-core) for Hebrew, Droid Sans
Fallback (fonts-droid-fallback) for Chinese, Japanese and Korean.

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
DESIGN = os.path.join(ROOT, "resources", "artwork", "tk27")
PARAMETERS = os.path.join(ROOT, "plugins", "tk27", "TK27Parameters.cpp")

FONTS = {
    "latin": "/usr/share/fonts/opentype/inter/Inter-SemiBold.otf",
    "latinBold": "/usr/share/fonts/opentype/inter/Inter-Bold.otf",
    "arabic": "/usr/share/fonts/truetype/noto/NotoSansArabicUI-Bold.ttf",
    "hebrew": "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "cjk": "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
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
    if c >= 0x1100 and not (0x2000 <= c <= 0x206F) and c not in (0x00D7, 0x2044):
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
        if rtl:
            runs = runs[::-1]
        pen = PathPen()
        x = 0.0
        for key, run in runs:
            if rtl:
                run = run.strip() if key == "latin" else run
            font = self.fonts["latinBold" if bold and key == "latin" else key]
            scale = size / font.upem * (1.0 if key == "latin" else {"cjk": 1.12, "arabic": 1.05, "hebrew": 0.98}[key])
            glyphs, advance = font.shape(run)
            track = tracking * size if key == "latin" else 0.0
            for name, gx, gy in glyphs:
                t = (scale, 0, 0, -scale, x + gx * scale, -gy * scale)
                pen.glyphSet = font.glyphs  # composites resolve in the run's own font
                font.glyphs[name].draw(TransformPen(pen, t))
                x += track
            x += advance * scale
            if rtl and key == "latin" and len(runs) > 1:
                x += size * 0.3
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


def fill(c):
    return {"fill": ["f", c]}


def themed(tag, path, paint_default, paint_dark, box=None):
    return Element(tag, path, box or path_box(path), {"default": paint_default, "dark": paint_dark})


# ---------------------------------------------------------------------------
# TK27's parameter table


def read_parameters():
    src = open(PARAMETERS, encoding="utf-8").read()

    def table(name):
        start = src.index("constexpr %s" % name)
        body = src[src.index("{", src.index("=", start)) + 1:src.index("\n    };", start)]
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
        params.append({"name": m.group(18), "bounds": g[0:4], "content": g[4:8], "valueCount": g[12], "value": g[13:17]})
    for i, line in enumerate(table("LookRow lookRows")):
        m = look_re.search(line)
        if not m or m.group(5) != params[i]["name"]:
            die("cannot read the colour row: %s" % line.strip())
        params[i]["colour"] = int(m.group(1), 16)
        params[i]["darkColour"] = int(m.group(2), 16)
    if len(params) != 71:
        die("expected 71 parameters, read %d" % len(params))
    return params


# ---------------------------------------------------------------------------
# The artwork


class Artwork:
    def __init__(self):
        self.design = json.load(open(os.path.join(DESIGN, "panel.json"), encoding="utf-8"))
        self.texts = json.load(open(os.path.join(DESIGN, "texts.json"), encoding="utf-8"))
        self.params = read_parameters()
        self.by_name = {p["name"]: (i, p) for i, p in enumerate(self.params)}
        self.themes = {k: {n: colour(v) for n, v in t.items()} for k, t in self.design["themes"].items()}
        self.type = Typesetter()

    def c(self, name):
        """(default, dark) colours of a theme entry."""
        return self.themes["default"][name], self.themes["dark"][name]

    def accent(self, param_name):
        _, p = self.by_name[param_name]
        return p["colour"], p["darkColour"]

    def paint(self, name, alpha=None):
        d, k = self.c(name)
        if alpha is not None:
            d, k = with_alpha(d, alpha), with_alpha(k, alpha)
        return fill(d), fill(k)

    def text_of(self, key, lang):
        entry = self.texts[key]
        return entry.get(lang) or entry["en"]

    # -- text ---------------------------------------------------------------
    STYLES = {
        "label": ("text", 0.06, False), "dim": ("textDim", 0.06, False), "title": ("title", 0.1, True),
        "big": ("text", 0.0, True), "onDisplay": ("textDim", 0.08, False), "tagline": ("textDim", 0.04, False),
    }

    def text_element(self, tag, text, rect, size, align, style, lang, colours=None, valign="middle"):
        """Text fitted into rect (shrunk, then narrowed, when too wide)."""
        colour_key, tracking, bold = self.STYLES[style]
        latin_caps = lang not in ("ko", "ja", "zh-Hans", "zh-Hant", "ar", "he")
        if latin_caps and style != "big":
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
        if rtl and align == "left":
            align = "right"
        elif rtl and align == "right":
            align = "left"
        ox = {"left": x, "center": x + (w - width) / 2, "right": x + w - width}[align]
        oy = y + h / 2 + cap / 2 if valign == "middle" else y + cap
        placed = [(ox + px * sx, oy + py) for px, py in pts]
        d, k = colours if colours else self.c(colour_key)
        box = (ox, oy - cap * 1.35, width, cap * 1.7) if placed else (0, 0, 0, 0)
        paints = ({"fill": ["f", d]}, {"fill": ["f", k]})
        if lang in ("ko", "ja", "zh-Hans", "zh-Hant"):
            # The only CJK font has one weight: a hairline stroke brings it up to the labels' weight.
            paints = ({"fill": ["f", d], "stroke": [d, round(size * 0.045, 3)]},
                      {"fill": ["f", k], "stroke": [k, round(size * 0.045, 3)]})
        return Element(tag, (placed, verbs), box, {"default": paints[0], "dark": paints[1]})

    # -- backgrounds --------------------------------------------------------
    def background(self, pane):
        out = []
        full_w = self.design["size"]["main"][0] if pane == "main" else self.design["size"]["full"][0]
        x0 = 0 if pane == "main" else self.design["size"]["main"][0]
        w, h = full_w - x0, self.design["size"]["main"][1]
        holes = [rect_path(*hr, reverse=True) for hr in self.design["holes"][pane]]
        panel = join(rect_path(x0, 0, w, h), *holes)
        out.append(themed("panel", panel, *self.paint("panel"), box=(x0, 0, w, h)))
        if pane == "adv":
            out.append(themed("pane-edge", line_path(x0 + 0.5, 0, x0 + 0.5, h, 1.0), *self.paint("cardEdge")))
        for card in self.design["cards"][pane]:
            cx, cy, cw, ch = card["rect"]
            # Openings over the sketches, cut to the card: a reversed contour reaching
            # outside the card would fill there (winding -1).
            card_holes = []
            for hx, hy, hw, hh in self.design["holes"][pane]:
                l, t = max(hx, cx), max(hy, cy)
                r, b = min(hx + hw, cx + cw), min(hy + hh, cy + ch)
                if r > l and b > t:
                    card_holes.append(rect_path(l, t, r - l, b - t, reverse=True))
            # A soft edge under the card in two flat layers (a blurred shadow would cost
            # most of a redraw).
            sd, sk = self.c("cardShadow")
            for grow, dy, share in ((1.5, 1.5, 0.45), (0.6, 0.8, 0.7)):
                # Only the ring outside the card: the card covers the rest.
                layer = join(rect_path(cx - grow, cy - grow + dy, cw + 2 * grow, ch + 2 * grow, 6 + grow),
                             rect_path(cx + 1, cy + 1, cw - 2, ch - 2, 5, reverse=True))
                out.append(themed("card-shadow", layer, fill(with_alpha(sd, (sd >> 24) / 255.0 * share)),
                                  fill(with_alpha(sk, (sk >> 24) / 255.0 * share))))
            body = join(rect_path(cx, cy, cw, ch, 6), *card_holes)
            cd, ck = self.c("card")
            ed, ek = self.c("cardEdge")
            out.append(Element("card", body, (cx, cy, cw, ch),
                               {"default": {"fill": ["f", cd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", ck], "stroke": [ek, 1.0]}}))
            if not card.get("flat"):
                ad, ak = self.accent(card["accent"])
                out.append(themed("card-accent", rect_path(cx + 1, cy + 8, 2.5, min(ch - 16, 18), 1.2),
                                  fill(ad), fill(ak)))
        for hr in self.design["holes"][pane]:
            bx, by, bw, bh = hr
            bezel = join(rect_path(bx - 1.5, by - 1.5, bw + 3, bh + 3, 4), rect_path(bx, by, bw, bh, 3, reverse=True))
            out.append(themed("display-bezel", bezel, *self.paint("bezelEdge")))
        tb = self.design["toolbar"]
        if pane == "main":
            x, y, tw, th = tb["rect"]
            out.append(themed("toolbar", rect_path(x + 3, y, tw - 3, th - 2, 5), *self.paint("toolbar")))
            x, y, bw, bh = tb["banner"]
            out.append(themed("banner", rect_path(x, y, bw, bh), *self.paint("banner")))
            x, y, bw, bh = 500, 308, 62, 52
        else:
            x, y, bw, bh = tb["advBanner"]
            out.append(themed("banner", rect_path(x, y, bw, bh), *self.paint("banner")))
        return out

    def logo(self):
        out = []
        lg = self.design["logo"]
        x, y, w, h = lg["rect"]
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
            text = self.text_of(clump["text"], lang)
            colours = None
            if clump["style"] == "tagline":
                out += self.tagline(text, clump["rect"], clump["size"], lang)
                continue
            out.append(self.text_element("clump", text, clump["rect"], clump["size"], clump["align"], clump["style"], lang,
                                         colours))
        if pane == "main":
            out += self.logo()
        return out

    def tagline(self, text, rect, size, lang):
        """The product line under the logo, in at most two balanced lines."""
        x, y, w, h = rect
        words = text.split()
        if len(words) > 1:
            best = min(range(1, len(words)), key=lambda k: abs(len(" ".join(words[:k])) - len(" ".join(words[k:]))))
            lines = [" ".join(words[:best]), " ".join(words[best:])]
        else:
            lines = [text]
        top = y + 82
        return [self.text_element("tagline", line, (x + 2, top + i * 10, w - 4, 9), 6.5, "center", "tagline", lang)
                for i, line in enumerate(lines)]

    # -- controls -----------------------------------------------------------
    def control_background(self, name):
        i, p = self.by_name[name]
        spec = self.design["controls"].get(name, {})
        kind = spec.get("bg", "toggle" if name in self.design["notes"] else "field")
        bx, by, bw, bh = p["bounds"]
        cx, cy, cw, ch = p["content"]
        ad, ak = p["colour"], p["darkColour"]
        out = []
        if kind == "track_h":
            yc = cy + ch / 2
            groove = rect_path(cx, yc - 1.5, cw, 3, 1.5)
            out.append(themed("track", groove, *self.paint("track")))
            ticks = spec.get("ticks", 0)
            for k in range(ticks):
                tx = cx + cw * k / (ticks - 1)
                out.append(themed("tick", rect_path(tx - 0.6, yc + 5, 1.2, 3.5, 0.5), *self.paint("tick")))
            for k, lab in enumerate(spec.get("tickLabels", [])):
                tx = cx + cw * k / (len(spec["tickLabels"]) - 1)
                out.append(self.text_element("tick-label", lab, (tx - 12, yc + 8.5, 24, 7), 5.5, "center", "dim", "en"))
            ends = spec.get("ends")
            if ends:
                out.append(self.text_element("end", ends[0], (0, cy, cx - 2, ch), 6, "center", "dim", "en"))
                out.append(self.text_element("end", ends[1], (cx + cw + 2, cy, bw - cx - cw - 2, ch), 6, "center", "dim", "en"))
            centre = name in ("DryPan", "APanner", "BPanner")
            if centre:
                out.append(themed("tick", rect_path(cx + cw / 2 - 0.6, yc - 6, 1.2, 12, 0.5), *self.paint("tick")))
        elif kind == "track_v":
            xc = cx + cw / 2
            out.append(themed("track", rect_path(xc - 1.5, cy, 3, ch, 1.5), *self.paint("track")))
            n = spec.get("scale", 3)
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
            wd, wk = self.c("well")
            ed, ek = self.c("wellEdge")
            out.append(Element("knob-well", circle_path(kx, ky, r), (kx - r, ky - r, 2 * r, 2 * r),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
            arc_r = r - 3.5
            out.append(self.arc_ticks(kx, ky, arc_r))
        elif kind == "display":
            # The delay sketch draws the display; the panel marks the thumb's path on it.
            yc = cy + ch / 2
            out.append(themed("display-track", rect_path(cx, yc - 0.75, cw, 1.5, 0.75), *self.paint("tick", 0.35)))
        elif kind == "button":
            wd, wk = self.c("well")
            ed, ek = self.c("wellEdge")
            out.append(Element("button", rect_path(cx, cy, cw, ch, 3), (cx, cy, cw, ch),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
        elif kind == "toggle":
            vx, vy, vw, vh = p["value"] if p["valueCount"] else (bx + cx, by + cy, cw, ch)
            lx, ly = vx - bx, vy - by
            radius = 4 if vw > 30 else 3
            wd, wk = self.c("well")
            ed, ek = self.c("wellEdge")
            out.append(Element("toggle-well", rect_path(lx, ly, vw, vh, radius), (lx, ly, vw, vh),
                               {"default": {"fill": ["f", wd], "stroke": [ed, 1.0]}, "dark": {"fill": ["f", wk], "stroke": [ek, 1.0]}}))
        else:  # field
            vx, vy, vw, vh = p["value"] if p["valueCount"] else (bx + cx, by + cy, cw, ch)
            lx, ly = vx - bx, vy - by
            wd, wk = self.c("well")
            ed, ek = self.c("wellEdge")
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

    def control_label(self, name, lang):
        i, p = self.by_name[name]
        bx, by, bw, bh = p["bounds"]
        spec = self.design["controls"].get(name, {})
        out = []
        if name in self.design["notes"]:
            value, mark = self.design["notes"][name]
            vx, vy, vw, vh = p["value"]
            out += self.note(value, mark, (vx - bx, vy - by, vw, vh))
            return out
        if spec.get("glyph") == "power":
            cx, cy, cw, ch = p["content"]
            out += self.power_glyph(cx + cw / 2, cy + ch / 2, 10)
            return out
        label = spec.get("label")
        if label:
            rect = label.get("rect") or p["content"]
            text = label["literal"] if "literal" in label else self.text_of(label["text"], lang)
            out.append(self.text_element("label", text, rect, label["size"], label["align"], label["style"],
                                         lang if "text" in label else "en"))
        for k, literal in enumerate(spec.get("endLabels", [])):
            cx, cy, cw, ch = p["content"]
            rect = (0, cy, cx - 2, ch) if k == 0 else (cx + cw + 2, cy, bw - cx - cw - 2, ch)
            out.append(self.text_element("end", literal, rect, 6, "center", "dim", "en"))
        for k, key in enumerate(spec.get("endTexts", [])):
            cx, cy, cw, ch = p["content"]
            rect = (0, 0, cx, bh) if k == 0 else (cx + cw, 0, bw - cx - cw, bh)
            out.append(self.text_element("end", self.text_of(key, lang), rect, 5.5, "center", "dim", lang))
        return out

    def value_label(self, name, k, lang):
        """A choice value's label, drawn by the control centred in its value rectangle."""
        key = self.design["values"][name][k]
        i, p = self.by_name[name]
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

    def power_glyph(self, x, y, r):
        pts, verbs = [], []
        steps = 24
        a0, a1 = math.radians(-60), math.radians(240)
        outer, inner = r + 1.1, r - 1.1
        ring = [(x + outer * math.cos(a0 + (a1 - a0) * i / steps), y - outer * math.sin(a0 + (a1 - a0) * i / steps)) for i in range(steps + 1)]
        ring += [(x + inner * math.cos(a1 - (a1 - a0) * i / steps), y - inner * math.sin(a1 - (a1 - a0) * i / steps)) for i in range(steps + 1)]
        pts += ring
        verbs += [0] + [1] * (len(ring) - 1) + [5]
        p2, v2 = rect_path(x - 1.1, y - r - 2.5, 2.2, r + 1.5, 1.1)
        return [themed("power", join((pts, verbs), (p2, v2)), *self.paint("text"))]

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
    def pane_of(self, p):
        return "adv" if p["bounds"][0] >= self.design["size"]["main"][0] else "main"

    def build(self, languages):
        doc = {"checksum": "", "bg": [], "bg-adv": [], "clump-labels": {}, "clump-labels-adv": {}, "param-labels": {},
               "param-bgs": {}, "param-string-translations": {}, "hud-controls": {}, "flags": {}}
        if "en" in languages:
            doc["bg"] = [e.to_json() for e in self.background("main")]
            doc["bg-adv"] = [e.to_json() for e in self.background("adv")]
            for i, p in enumerate(self.params):
                doc["param-bgs"][str(i)] = [e.to_json() for e in self.control_background(p["name"])]
        for lang in languages:
            doc["clump-labels"][lang] = [e.to_json() for e in self.clump_labels("main", lang)]
            doc["clump-labels-adv"][lang] = [e.to_json() for e in self.clump_labels("adv", lang)]
            for i, p in enumerate(self.params):
                doc["param-labels"].setdefault(str(i), {})[lang] = [e.to_json() for e in self.control_label(p["name"], lang)]
                for k in range(len(self.design["values"].get(p["name"], []))):
                    slot = doc["param-string-translations"].setdefault(str(i), {}).setdefault(str(k), {})
                    slot[lang] = [e.to_json() for e in self.value_label(p["name"], k, lang)]
        if languages == ["en"]:
            return doc
        return {k: doc[k] for k in ("clump-labels", "clump-labels-adv", "param-labels", "param-string-translations")}


def gzip_bytes(document, name):
    text = json.dumps(document, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    out = io.BytesIO()
    with gzip.GzipFile(filename=name, mode="wb", fileobj=out, mtime=0, compresslevel=9) as z:
        z.write(text)
    return out.getvalue()


def make_all(folder):
    os.makedirs(folder, exist_ok=True)
    art = Artwork()
    outputs = {
        "code.json.gz": gzip_bytes(art.build(["en"]), "code.json"),
        "0352_i18n.gz": gzip_bytes(art.build([l for l in LANGUAGES if l != "en"]), "0352_i18n.json"),
    }
    for name, data in outputs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return outputs


def check(folder):
    import tempfile
    problems = []
    with tempfile.TemporaryDirectory() as fresh:
        made = make_all(fresh)
        for name, data in made.items():
            path = os.path.join(folder, name)
            if not os.path.exists(path) or open(path, "rb").read() != data:
                problems.append("%s differs from a fresh build" % name)
        again = make_all(os.path.join(fresh, "again"))
        if again != made:
            problems.append("two runs give different bytes")
    for p in problems:
        sys.stderr.write("make_artwork: %s\n" % p)
    return 1 if problems else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        sys.exit(check(sys.argv[2]))
    if len(sys.argv) != 2:
        die("usage: make_artwork.py OUTPUT_FOLDER | --check FOLDER")
    make_all(sys.argv[1])


if __name__ == "__main__":
    main()
