#!/usr/bin/python3
"""Writes chinamap/Map.RgnData.Tables.cpp: the outlines, names and code lists of the China map
(the six big regions, the provincial parts, the prefectures of eight provinces, and Taiwan).

The country's border and Taiwan come from the 1:50m country outlines of Natural Earth (public
domain) in the Debian package r-cran-rnaturalearthdata, read with R, projected by Mercator onto
the country frame X 3..703, Y 1..514; Taiwan is fitted into its own bounds. The inner borders
are schematic: every part is the cell of its bounds' centre in a division of the frame (a
point goes to the nearest centre among the parts whose bounds hold it), cut to the border. A
region is the union of its provinces (Tibet counted with the north-west). A prefecture table
divides the area its parts' bounds cover together (its outer corners rounded) the same way, so
that the parts fill their province with no blank between them.

Every outline: 4 to 68 vertices (Taiwan up to 11), integer, within its bounds, a simple
polygon that holds its own centre (the vertex mean) and no other part's centre.

Run by hand after `apt-get install r-base-core r-cran-rnaturalearthdata python3-shapely`, from
the source folder:
    /usr/bin/python3 scripts/make_china_map.py
The build never runs it; the written file is committed.
"""

import math
import subprocess
from pathlib import Path

from shapely.geometry import MultiPolygon, Point, Polygon, box
from shapely.ops import unary_union

TARGET = Path(__file__).resolve().parent.parent / "chinamap" / "Map.RgnData.Tables.cpp"
FRAME = (3, 703, 1, 514)  # left, right, top, bottom
TAIWAN_BOUNDS = (532, 426, 554, 468)
SICHUAN_CODES = [5101] + list(range(5103, 5112)) + list(range(5113, 5123)) + list(range(5124, 5140)) + [5190]

# Per table: frame (left, right, top, bottom) and rows (code, name, codes, bounds l, t, r, b).
TABLES = {
    "Regions": ((3, 703, 1, 514), [
        (1, "华北", [1], (265, 4, 601, 306)),
        (2, "东北", [2], (524, 1, 703, 243)),
        (3, "华东", [3], (460, 248, 564, 447)),
        (4, "中南", [4], (358, 280, 500, 514)),
        (5, "西南", [5], (276, 307, 420, 478)),
        (6, "西北", [6], (3, 79, 431, 407)),
    ]),
    "Province": ((3, 703, 1, 514), [
        (13, "河北", [13, 11, 12], (457, 186, 531, 281)),
        (14, "山西", [14], (421, 215, 470, 306)),
        (15, "内蒙", [15], (265, 4, 601, 261)),
        (21, "辽宁", [21], (524, 176, 596, 243)),
        (22, "吉林", [22], (550, 131, 660, 213)),
        (23, "黑龙", [23], (548, 1, 703, 174)),
        (32, "江苏", [32], (487, 297, 559, 357)),
        (33, "浙江", [31, 33], (512, 350, 564, 404)),
        (34, "安徽", [34], (475, 300, 528, 374)),
        (35, "福建", [35], (484, 389, 538, 447)),
        (36, "江西", [36], (460, 364, 518, 432)),
        (37, "山东", [37], (480, 248, 563, 300)),
        (41, "河南", [41], (421, 280, 487, 347)),
        (42, "湖北", [42], (399, 321, 487, 385)),
        (43, "湖南", [43], (405, 365, 467, 433)),
        (44, "广东", [44], (414, 425, 500, 483)),
        (45, "广西", [45], (358, 414, 441, 474)),
        (46, "海南", [46], (403, 479, 428, 514)),
        (50, "重庆", [50, 5102, 5112, 5123], (366, 336, 420, 385)),
        (51, "四川", SICHUAN_CODES, (276, 307, 400, 416)),
        (52, "贵州", [52], (349, 379, 413, 436)),
        (53, "云南", [53], (276, 337, 375, 478)),
        (54, "西藏", [54], (58, 283, 292, 407)),
        (61, "陕西", [61], (366, 236, 431, 342)),
        (62, "甘肃", [62], (219, 185, 402, 330)),
        (63, "青海", [63], (185, 237, 340, 342)),
        (64, "宁夏", [64], (356, 231, 391, 292)),
        (65, "新疆", [65, 66], (3, 79, 265, 308)),
    ]),
    "HuNan": ((63, 500, 24, 566), [
        (1, "长沙", [4301], (300, 172, 494, 242)),
        (2, "株洲", [4302], (399, 240, 485, 412)),
        (3, "湘潭", [4303, 4321], (311, 240, 405, 288)),
        (4, "衡阳", [4304, 4327], (272, 287, 420, 414)),
        (5, "邵阳", [4305, 4326], (127, 266, 316, 407)),
        (6, "岳阳", [4306, 4322], (334, 43, 500, 180)),
        (7, "常德", [4307, 4324], (176, 24, 334, 192)),
        (8, "张家界", [4308], (106, 52, 248, 144)),
        (9, "益阳", [4309, 4323], (208, 77, 367, 232)),
        (10, "郴州", [4310, 4328], (332, 347, 485, 510)),
        (11, "永州", [4311, 4329], (213, 340, 343, 566)),
        (12, "怀化", [4312, 4330], (66, 128, 228, 441)),
        (13, "娄底", [4313, 4325], (206, 227, 356, 306)),
        (31, "湘西", [4331], (63, 65, 163, 254)),
    ]),
    "SanXI": ((166, 439, 23, 503), [
        (1, "西安", [6101], (270, 327, 378, 393)),
        (3, "宝鸡", [6103], (204, 311, 288, 395)),
        (4, "咸阳", [6104, 6122], (268, 274, 341, 358)),
        (5, "渭南", [6105, 6121], (333, 250, 408, 355)),
        (2, "铜川", [6102], (322, 281, 358, 320)),
        (6, "延安", [6106, 6126], (265, 153, 408, 286)),
        (8, "榆林", [6108, 6127], (247, 23, 428, 197)),
        (9, "安康", [6109, 6124], (291, 381, 398, 503)),
        (7, "汉中", [6107, 6123], (166, 390, 297, 486)),
        (10, "商洛", [6110, 6125], (318, 342, 439, 424)),
    ]),
    "GanSU": ((13, 623, 35, 448), [
        (1, "兰州", [6201], (395, 261, 470, 316)),
        (9, "酒泉", [6209, 6221], (13, 35, 266, 244)),
        (3, "金昌", [6203], (324, 179, 370, 226)),
        (5, "天水", [6205, 6225], (484, 321, 558, 367)),
        (2, "嘉峪关", [6202], (195, 158, 216, 176)),
        (6, "武威", [6206, 6223], (338, 137, 425, 278)),
        (7, "张掖", [6207, 6222], (183, 157, 356, 248)),
        (4, "白银", [6204], (419, 225, 506, 316)),
        (8, "平凉", [6208, 6227], (505, 284, 592, 323)),
        (10, "庆阳", [6210, 6228], (529, 215, 623, 294)),
        (11, "定西", [6211, 6224], (433, 289, 515, 387)),
        (12, "陇南", [6212, 6226], (469, 360, 565, 445)),
        (29, "临夏", [6229], (404, 297, 452, 347)),
        (30, "甘南", [6230], (348, 331, 506, 448)),
    ]),
    "HuBei": ((9, 720, 14, 494), [
        (1, "武汉", [4201], (497, 230, 619, 385)),
        (6, "襄阳", [4206, 4225, 429002, 429003], (228, 88, 437, 246)),
        (3, "十堰", [4203, 4226], (112, 14, 304, 212)),
        (9, "孝感", [4209, 4222], (460, 180, 572, 340)),
        (10, "荆州", [4210], (271, 310, 516, 446)),
        (2, "黄石", [4202], (558, 199, 720, 411)),
        (5, "宜昌", [4205, 4227], (183, 206, 344, 392)),
        (7, "鄂州", [4207], (568, 313, 619, 378)),
        (8, "荆门", [4204, 4208, 4224], (325, 205, 477, 341)),
        (11, "黄冈", [4211, 4221], (558, 199, 720, 411)),
        (12, "咸宁", [4212, 4223], (482, 360, 610, 494)),
        (13, "随州", [4213, 429001], (406, 105, 527, 231)),
        (28, "恩施", [4228], (9, 237, 212, 486)),
        (2401, "仙桃", [429004], (427, 326, 507, 378)),
        (2405, "潜江", [429005], (387, 321, 436, 380)),
        (2404, "天门", [429006], (393, 283, 471, 337)),
        (26, "神农架", [422921, 429021], (151, 173, 245, 238)),
    ]),
    "NeiMeng": ((5, 674, 1, 459), [
        (1, "呼和浩特", [1501], (301, 354, 337, 408)),
        (2, "包头", [1502], (271, 309, 322, 378)),
        (3, "乌海", [1503], (194, 369, 210, 406)),
        (4, "赤峰", [1504, 1524], (449, 260, 552, 383)),
        (5, "通辽", [1505, 1523], (519, 246, 616, 357)),
        (6, "鄂尔多斯", [1506, 1527], (186, 353, 313, 459)),
        (7, "呼伦贝尔", [1507, 1521], (448, 1, 674, 200)),
        (8, "巴彦淖尔", [1508, 1528], (176, 301, 280, 369)),
        (9, "乌兰察布", [1509, 1526], (308, 293, 388, 394)),
        (22, "兴安盟", [1522], (527, 192, 618, 298)),
        (25, "锡林郭勒盟", [1525], (327, 209, 535, 363)),
        (29, "阿拉善盟", [1529], (5, 219, 205, 439)),
    ]),
    "SiChuan": ((13, 532, 13, 486), [
        (1, "成都", [5101, 5127, 5190], (280, 176, 367, 249)),
        (3, "自贡", [5103], (337, 277, 395, 312)),
        (4, "攀枝花", [5104], (197, 401, 247, 486)),
        (5, "泸州", [5105], (391, 286, 450, 379)),
        (6, "德阳", [5106], (310, 158, 378, 220)),
        (7, "绵阳", [5107, 5128], (311, 88, 398, 206)),
        (8, "广元", [5108], (349, 83, 436, 158)),
        (9, "遂宁", [5109], (367, 182, 420, 238)),
        (10, "内江", [5110, 5124], (340, 251, 400, 294)),
        (11, "乐山", [5111, 5126], (282, 259, 340, 342)),
        (13, "南充", [5113, 5129], (389, 140, 461, 216)),
        (14, "眉山", [5114, 5138], (282, 235, 348, 290)),
        (15, "宜宾", [5115, 5125], (316, 299, 392, 377)),
        (16, "广安", [5116, 5136], (415, 194, 483, 239)),
        (17, "达州", [5117, 5130], (415, 101, 532, 239)),
        (18, "雅安", [5118, 5131], (233, 211, 298, 324)),
        (19, "巴中", [5119, 5137], (431, 88, 491, 167)),
        (20, "资阳", [5120, 5139], (332, 216, 412, 267)),
        (32, "阿坝", [5132], (163, 13, 328, 223)),
        (33, "甘孜", [5133], (13, 34, 260, 379)),
        (34, "凉山", [5134], (152, 300, 325, 486)),
    ]),
    "NingXia": ((9, 317, 7, 482), [
        (1, "银川", [6401, 642103, 642125], (150, 68, 226, 154)),
        (2, "石嘴山", [6402], (164, 7, 253, 95)),
        (3, "吴忠", [6403, 642101, 642102, 642121, 642122, 642126, 642127], (128, 136, 317, 327)),
        (4, "固原", [6404, 642221, 642223, 642224, 642225, 642226], (108, 336, 254, 482)),
        (5, "中卫", [6405, 642123, 642124, 642222], (9, 200, 209, 372)),
    ]),
    "QingHai": ((24, 671, 22, 479), [
        (1, "西宁", [6301], (574, 167, 622, 236)),
        (3, "海东", [6321], (608, 185, 671, 283)),
        (4, "海北", [6322], (459, 65, 650, 205)),
        (5, "黄南", [6323, 632421], (555, 236, 647, 359)),
        (2, "海南", [6325], (480, 176, 608, 328)),
        (6, "果洛", [6326], (375, 264, 590, 446)),
        (8, "玉树", [6327], (24, 160, 405, 479)),
        (9, "海西", [6328], (97, 22, 516, 277)),
    ]),
}

# The province tables, each with its prefectures' parts.
PREFECTURE_TABLES = ["HuNan", "SanXI", "GanSU", "HuBei", "NeiMeng", "SiChuan", "NingXia", "QingHai"]
# Cell centres where the bounds' centre would not do: two parts with the same bounds.
SEEDS = {("HuBei", 2): (610, 360), ("HuBei", 11): (650, 260)}

R_READER = r'''
suppressMessages(library(sp)); d <- rnaturalearthdata::countries50
for (name in c("China", "Taiwan")) { i <- which(d$admin == name); ps <- d@polygons[[i]]@Polygons
  for (k in seq_along(ps)) { if (ps[[k]]@hole) next; cat("P", name, "\n")
    write.table(ps[[k]]@coords, row.names = FALSE, col.names = FALSE) } }
'''


def read_countries():
    out = subprocess.run(["Rscript", "-e", R_READER], check=True, capture_output=True, text=True).stdout
    polys = {"China": [], "Taiwan": []}
    cur = None
    for line in out.splitlines():
        if line.startswith("P "):
            cur = []
            polys[line.split()[1]].append(cur)
        else:
            lon, lat = map(float, line.split())
            cur.append((lon, math.log(math.tan(math.pi / 4 + math.radians(lat) / 2))))
    return [Polygon(p) for p in polys["China"]], [Polygon(p) for p in polys["Taiwan"]]


def stretch(geom, src, dst):
    """Maps the rectangle src (minx, miny, maxx, maxy) onto dst (left, top, right, bottom);
    a flip turns the y axis downwards."""
    from shapely.affinity import affine_transform
    sx = (dst[2] - dst[0]) / (src[2] - src[0])
    sy = (dst[3] - dst[1]) / (src[3] - src[1])
    return lambda flip: affine_transform(
        geom, [sx, 0, 0, -sy, dst[0] - src[0] * sx, dst[3] + src[1] * sy] if flip
        else [sx, 0, 0, sy, dst[0] - src[0] * sx, dst[1] - src[1] * sy])


def cells(shape, rows, table):
    """Each part's piece of the shape: the points of its bounds nearer to its centre than to the
    centre of any other part whose bounds hold them."""
    boxes = [box(*r[3]) for r in rows]
    seeds = [SEEDS.get((table, r[0]), ((r[3][0] + r[3][2]) / 2, (r[3][1] + r[3][3]) / 2)) for r in rows]
    big = 4000
    result = []
    for i, bi in enumerate(boxes):
        # A part whose bounds miss the shape keeps its plain cell.
        cell = bi.intersection(shape) if largest(bi.intersection(shape)).area > 0.1 * bi.area else bi
        for j, bj in enumerate(boxes):
            if i == j or not bi.intersects(bj):
                continue
            (xi, yi), (xj, yj) = seeds[i], seeds[j]
            mx, my, dx, dy = (xi + xj) / 2, (yi + yj) / 2, xj - xi, yj - yi
            n = math.hypot(dx, dy)
            ux, uy = dx / n, dy / n  # towards j
            px, py = -uy, ux
            half = Polygon([(mx + px * big, my + py * big), (mx - px * big, my - py * big),
                            (mx - px * big + ux * big, my - py * big + uy * big),
                            (mx + px * big + ux * big, my + py * big + uy * big)])
            cell = cell.difference(bj.intersection(half))
        result.append(cell)
    return result


def largest(geom):
    if isinstance(geom, Polygon):
        return geom
    parts = [g for g in getattr(geom, "geoms", []) if isinstance(g, Polygon)]
    return max(parts, key=lambda g: g.area) if parts else Polygon()


def bridged(geom):
    """One polygon: the pieces (an island) joined to the largest by a narrow strip. The pieces
    are thinned first, so that the strip outlives the thinning to 68 vertices."""
    from shapely.geometry import LineString
    from shapely.ops import nearest_points
    pieces = [g for g in getattr(geom, "geoms", [geom]) if g.area >= 20]
    if len(pieces) < 2:
        return largest(geom)
    main = max(pieces, key=lambda g: g.area)
    tol = 0.5
    while len(main.simplify(tol, preserve_topology=True).exterior.coords) > 52:
        tol *= 1.3
    main = main.simplify(tol, preserve_topology=True)
    for piece in pieces:
        if piece is max(pieces, key=lambda g: g.area):
            continue
        piece = piece.simplify(1.5, preserve_topology=True)
        a, b = nearest_points(main, piece)
        main = largest(unary_union([main, piece, LineString([a, b]).buffer(4, cap_style=3)]))
    return main


def centre(pts):
    n = len(pts)
    return (sum(p[0] for p in pts) // n, sum(p[1] for p in pts) // n)


def to_outline(geom, bounds, most=68, must=()):
    """Integer vertices of the largest piece, simplified until the count fits and the outline
    still holds the points it must."""
    poly = Polygon(largest(geom).exterior)
    l, t, r, b = bounds
    for candidate in (poly, poly.convex_hull):
        for tol in (0.3, 0.6, 1, 1.5, 2, 3, 4, 6, 8, 12, 16, 24):
            s = candidate.simplify(tol, preserve_topology=True)
            if not isinstance(s, Polygon) or s.is_empty:
                continue
            pts = []
            for x, y in s.exterior.coords[:-1]:
                p = (min(max(round(x), l), r), min(max(round(y), t), b))
                if not pts or pts[-1] != p:
                    pts.append(p)
            if len(pts) > 1 and pts[0] == pts[-1]:
                pts.pop()
            while 3 <= len(pts) < 4:
                k = max(range(len(pts)), key=lambda i: math.dist(pts[i], pts[(i + 1) % len(pts)]))
                a, c = pts[k], pts[(k + 1) % len(pts)]
                pts.insert(k + 1, ((a[0] + c[0]) // 2, (a[1] + c[1]) // 2))
            if not 4 <= len(pts) <= most:
                continue
            ring = Polygon(pts)
            if ring.is_valid and ring.area > 0 and ring.contains(Point(centre(pts))) and \
                    all(ring.contains(Point(m)) for m in must):
                return pts
    raise SystemExit(f"no outline within {bounds}")


def separate(outlines, geoms, rows):
    """Cuts a slot into any outline that holds another part's centre, out to its bounds."""
    for _ in range(4):
        clean = True
        for i, pts in enumerate(outlines):
            ring = Polygon(pts)
            for j, other in enumerate(outlines):
                c = centre(other)
                if i != j and ring.intersects(Point(c)):
                    clean = False
                    l, t, r, b = rows[i][3]
                    x0, x1 = (l - 1, c[0]) if c[0] - l < r - c[0] else (c[0], r + 1)
                    geoms[i] = largest(geoms[i].difference(box(x0, c[1] - 3, x1, c[1] + 3))
                                       .difference(Polygon(other).buffer(1)))
                    outlines[i] = to_outline(geoms[i], rows[i][3])
                    ring = Polygon(outlines[i])
        if clean:
            return outlines
    raise SystemExit("outlines still hold each other's centres")


def build():
    china, taiwan = read_countries()
    china = unary_union([p for p in china if p.area > 1e-4])
    frame_src = china.bounds
    border = stretch(china, frame_src, (FRAME[0], FRAME[2], FRAME[1], FRAME[3]))(True)
    tw = largest(unary_union(taiwan))
    tw = stretch(tw, tw.bounds, TAIWAN_BOUNDS)(True)

    out = {}
    prov_rows = TABLES["Province"][1]
    prov_geoms = [largest(g) for g in cells(border, prov_rows, "Province")]
    prov_lines = separate([to_outline(g, r[3]) for g, r in zip(prov_geoms, prov_rows)], prov_geoms, prov_rows)
    out["Province"] = prov_lines

    reg_rows = TABLES["Regions"][1]
    reg_geoms, reg_musts = [], []
    for code, _name, _codes, bounds in reg_rows:
        members = [Polygon(p) for p, r in zip(prov_lines, prov_rows)
                   if (6 if r[0] == 54 else r[0] // 10) == code]
        joined = unary_union([m.buffer(1.5, join_style=2) for m in members]).buffer(-1.5, join_style=2)
        reg_geoms.append(bridged(joined.intersection(box(*bounds))))
        reg_musts.append([centre(p) for p, r in zip(prov_lines, prov_rows) if (6 if r[0] == 54 else r[0] // 10) == code])
    out["Regions"] = separate([to_outline(g, r[3], must=m) for g, r, m in zip(reg_geoms, reg_rows, reg_musts)],
                              reg_geoms, reg_rows)

    for table in PREFECTURE_TABLES:
        frame, rows = TABLES[table]
        area = unary_union([box(*r[3]) for r in rows]).buffer(-20, join_style=1).buffer(20, join_style=1)
        geoms = [largest(g) for g in cells(area, rows, table)]
        out[table] = separate([to_outline(g, r[3]) for g, r in zip(geoms, rows)], geoms, rows)
    out["Taiwan"] = to_outline(tw, TAIWAN_BOUNDS, 11)
    return out


def c_ints(values):
    return ", ".join(str(v) for v in values)


def write(out):
    lines = ["// Generated by scripts/make_china_map.py; do not edit. Outlines: Natural Earth (public",
             "// domain) for the country's border and Taiwan; the inner borders are schematic.",
             '#include "chinamap/Map.RgnData.h"', "", "namespace kv::rgndata {", "namespace {", ""]
    for table, (_frame, rows) in TABLES.items():
        for i, (code, name, codes, _b) in enumerate(rows):
            lines.append(f"const int {table}Codes{i}[] = {{{c_ints(codes)}}};")
            pts = [v for p in out[table][i] for v in p]
            lines.append(f"const int {table}Points{i}[] = {{{c_ints(pts)}}};")
        lines.append("")
    lines += ["", "} // namespace", ""]
    for table, (_frame, rows) in TABLES.items():
        lines.append(f"const TRgnRow {table}Rows[] = {{")
        for i, (code, name, codes, _b) in enumerate(rows):
            lines.append(f'    {{{code}, "{name}", {table}Codes{i}, {len(codes)}, '
                         f"{table}Points{i}, {len(out[table][i])}}},")
        lines.append("};")
        lines.append(f"const TRgnTable {table}Table{{{table}Rows, {len(rows)}}};")
        lines.append("")
    lines.append(f"const int TaiwanPoints[] = {{{c_ints(v for p in out['Taiwan'] for v in p)}}};")
    lines.append(f"const int TaiwanPointCount = {len(out['Taiwan'])};")
    lines += ["", "} // namespace kv::rgndata", ""]
    TARGET.write_text("\n".join(lines), encoding="utf-8")


if __name__ == "__main__":
    write(build())
