#!/usr/bin/env python3
"""Writes plugins/rsqa/CVN0347CompTables.cpp: the compressor's static-curve tables and its
three program-dependent weight tables (21 ratio rows by 23 level columns).

The two 21-entry curve tables and rows 0 and 20 of each weight table are fixed values of
the design and are written exactly as they stand. Rows 1 to 19 are ours, made here:

- every row is a blend of rows 0 and 20, column by column, with a weight that rises
  smoothly with the ratio index (fast at first, flat towards the top, so row 19 is within
  half a percent of row 20);
- a few features give each table the extremes the design states, attained at one cell
  each (a Gaussian dip or bump added around that cell, scaled so the cell reaches the bound
  exactly); the target/delta table has its four cells above 13.5 (row 17 at -18 dB, row 18
  at -15, -12 and -9 dB), its largest 34.1302892441803 at row 18, -12 dB;
- columns 0 to 6 repeat column 7 (column k stands for 3k - 66 dB).

The script checks the bounds and the shape before it writes, and is deterministic: run it
again and the file is the same. Usage: make_comp_weights.py [output] (default: the file
in the tree), or --stdout.
"""

import math
import os
import sys

ROWS, COLUMNS, FIRST = 21, 23, 7

RATIO_CEILINGS = """12.3394963828193 12.3431198176595 14.5881748720763 17.2557382233218 18.6209113542677
19.9797808862931 21.4047538988671 22.6357835871443 24.4095063146395 25.6599928750187 27.345134098531
29.2329994873789 31.8600230644104 35.5851384766052 38.2549014016284 41.9565736089101 48.8913587480457
60.2159836419324 89.6842725457487 89.7044790746328 89.7013755095699""".split()

RATIO_CURVE_SCALES = """0.0375084054545187 0.0375070536903744 0.0360859098566024 0.033569853796298
0.0321699191612591 0.030775901327683 0.0293485585315719 0.0281611853009995 0.0265420027355842
0.0254709422206063 0.0241215867837763 0.0227348345391789 0.0210098166951651 0.0189220382571486
0.0176442375259674 0.0161191381821468 0.0138540719964323 0.011255062975725 0.00755761923717818
0.00755591684938576 0.00755617827300797""".split()

# Columns 7 to 22 of the telling rows.
TELLING = {
    "compTimeTargetWeights": (
        "-0.320951038727541, -0.315892360980495, -0.317214726626216, -0.338439531672238, -0.34362193403753, "
        "-0.35794343300838, -0.374447296558421, -0.386736773874322, -0.390945135579629, -0.361843398364891, "
        "-0.401376625143336, -0.384470797290179, -0.405771863831358, -0.37646185938151, -0.382188531396474, "
        "-0.387733294187418",
        "0.0302010324803482, 0.0187722991432031, -0.00750422194886838, -0.0190118384543517, -0.028680636129076, "
        "-0.0312546866771176, -0.0361694768741274, -0.038401935709686, -0.0390008280175909, -0.0434663045516695, "
        "-0.139774916492717, -0.140274903392122, -0.127031843569503, -0.117657438567321, -0.113080790077204, "
        "-0.109140594337242"),
    "compTimeDeltaWeights": (
        "-0.247513367760215, -0.255215268145493, -0.252823009389672, -0.253789280536712, -0.25254685002553, "
        "-0.24533519367725, -0.248341884391544, -0.251080646193619, -0.235799355510279, -0.250457710382364, "
        "-0.217075759662703, -0.227161350871326, -0.209699553632617, -0.231319536171619, -0.227559808001591, "
        "-0.220858717254655",
        "-0.183687577069505, -0.19363523267598, -0.172267761932732, -0.162884971331632, -0.150141194793787, "
        "-0.144211225665747, -0.132362779133329, -0.123470283985098, -0.115223562950837, -0.10104743188268, "
        "-0.00834864217348259, 0.00426289646062309, 0.00106771039129082, 0.000381599996795949, 0.00379435318211923, "
        "0.00719678627831225"),
    "compTargetDeltaWeights": (
        "0.515444350569141, 0.537567825386817, 0.588994211438786, 0.416811602874209, 0.457726715938419, "
        "0.440115535987419, 0.30007257965554, 0.241002422405492, 0.325375312569224, 0.926187783129089, "
        "0.670316885238258, 0.686124509757367, 0.558901837722146, 0.557787567899947, 0.584934418555179, "
        "0.562161428853143",
        "8.37827458768307, 8.37841650135178, 8.37866141729977, 8.37874815255197, 8.37880847255349, "
        "8.37882462618699, 8.37884933745492, 8.37886177743915, 8.3788462809272, 8.37888218484559, "
        "8.37949501938696, 8.01047471053315, 8.01054177983871, 8.01060630592419, 8.01059472147431, "
        "8.01058337277675"),
}

BOUNDS = {
    "compTimeTargetWeights": (-0.406147340858614, 0.0302493486717879),
    "compTimeDeltaWeights": (-0.300146441279881, 0.0301227681038663),
    "compTargetDeltaWeights": (-0.424966152608303, 34.1302892441803),
}


def column(db):
    return (db + 66) // 3


# (row, column, value, spread in rows, spread in columns): the value the cell reaches, the
# feature around it falling off as a Gaussian of those widths.
FEATURES = {
    "compTimeTargetWeights": [
        (1, column(-9), "-0.406147340858614", 1.0, 1.5),
        (19, column(-45), "0.0302493486717879", 0.0, 0.0),
    ],
    "compTimeDeltaWeights": [
        (4, column(-36), "-0.300146441279881", 1.5, 2.0),
        (16, column(-3), "0.0301227681038663", 1.0, 1.0),
    ],
    "compTargetDeltaWeights": [
        (2, column(-27), "-0.424966152608303", 1.0, 1.5),
        (17, column(-18), "21.6873150918562", 0.0, 0.0),
        (18, column(-15), "27.9065718462143", 0.0, 0.0),
        (18, column(-12), "34.1302892441803", 0.0, 0.0),
        (18, column(-9), "16.4219840053907", 0.0, 0.0),
    ],
}


def blend_weight(r):
    """0 at row 0, 1 at row 20, rising fast at first and flat towards the top."""
    if r >= 20:
        return 1.0
    x = r / 19.0
    return 0.996 * (1.0 - (1.0 - x) ** 2.2)


def make_table(name):
    top = [float(v) for v in TELLING[name][0].split(",")]
    bottom = [float(v) for v in TELLING[name][1].split(",")]
    rows = []
    for r in range(ROWS):
        s = blend_weight(r)
        rows.append([top[k] + s * (bottom[k] - top[k]) for k in range(len(top))])
    fixed = set()
    for (r, k, value, sr, sk) in FEATURES[name]:
        target = float(value)
        c = k - FIRST
        delta = target - rows[r][c]
        if sr == 0.0 and sk == 0.0:
            rows[r][c] = target
        else:
            for rr in range(1, 20):
                for cc in range(len(top)):
                    g = math.exp(-0.5 * (((rr - r) / sr) ** 2 + ((cc - c) / sk) ** 2))
                    if (rr, cc) != (r, c) and (rr, cc) not in fixed:
                        rows[rr][cc] += delta * g * 0.999
            rows[r][c] = target
        fixed.add((r, c))
    return [[row[0]] * FIRST + row for row in rows]


def check(name, table):
    lo, hi = BOUNDS[name]
    assert len(table) == ROWS and all(len(row) == COLUMNS for row in table), name
    for row in table:
        assert all(row[k] == row[FIRST] for k in range(FIRST)), name
    values = [v for row in table for v in row]
    assert min(values) == lo and max(values) == hi, (name, min(values), max(values))
    for r in (19,):
        for k in range(COLUMNS):
            assert abs(table[r][k] - table[20][k]) <= 0.01 * max(1.0, abs(table[20][k])), (name, r, k)
    if name == "compTargetDeltaWeights":
        above = sorted((r, k) for r in range(ROWS) for k in range(COLUMNS) if table[r][k] > 13.5)
        assert above == [(17, column(-18)), (18, column(-15)), (18, column(-12)), (18, column(-9))], above


def number(v, text=None):
    return text if text is not None else repr(v)


def format_table(name, table):
    top = [t.strip() for t in TELLING[name][0].split(",")]
    bottom = [t.strip() for t in TELLING[name][1].split(",")]
    features = {(r, k): v for (r, k, v, _, _) in FEATURES[name]}
    lines = [f"const CompWeightTable {name} {{ {{"]
    for r, row in enumerate(table):
        cells = []
        for k, v in enumerate(row):
            c = max(k, FIRST)
            if r == 0:
                cells.append(top[c - FIRST])
            elif r == 20:
                cells.append(bottom[c - FIRST])
            elif (r, c) in features:
                cells.append(features[(r, c)])
            else:
                cells.append(number(v))
        lines.append(f"    {{ {', '.join(cells)} }}, // {r}")
    lines.append("} };")
    return "\n".join(lines)


def render():
    tables = {name: make_table(name) for name in TELLING}
    for name, table in tables.items():
        check(name, table)
    out = [
        "// Written by tools/make_comp_weights.py, which says how rows 1 to 19 of the weight",
        "// tables are made; run it again rather than editing this file.",
        "",
        '#include "plugins/rsqa/CVN0347CompTables.h"',
        "",
        "namespace rsqa",
        "{",
        "",
        "const CompRatioTable compRatioCeilings { { " + ", ".join(RATIO_CEILINGS) + " } };",
        "",
        "const CompRatioTable compRatioCurveScales { { " + ", ".join(RATIO_CURVE_SCALES) + " } };",
    ]
    for name in ("compTargetDeltaWeights", "compTimeDeltaWeights", "compTimeTargetWeights"):
        out += ["", format_table(name, tables[name])]
    out += ["", "} // namespace rsqa"]
    return "\n".join(out) + "\n"


def main():
    text = render()
    if len(sys.argv) > 1 and sys.argv[1] == "--stdout":
        sys.stdout.write(text)
        return
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "plugins", "rsqa", "CVN0347CompTables.cpp")
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
