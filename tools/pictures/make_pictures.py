#!/usr/bin/env python3
# Draws the installer's pictures: resources/kivsfx.ico and resources/title.bmp.
# Run: python3 tools/pictures/make_pictures.py [--check | --self-test] [--preview DIR]
#   (no option)    draw both, write them, then validate the written files
#   --check        only validate the files in resources/ (headers, padding, RLE codes, icon entries)
#   --self-test    only test the RLE8 coder and the checker on made-up data
#   --preview DIR  also write enlarged PNG views to DIR for looking at (needs ImageMagick)
# Needs python3 and, for the banner's lettering, ImageMagick `convert` with Liberation Sans Bold.
# The font's rasterisation may differ between ImageMagick versions, so the committed files are the
# reference; regenerate only when the pictures are meant to change.

import argparse
import os
import struct
import subprocess
import random
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ICO_PATH = os.path.join(ROOT, "resources", "kivsfx.ico")
BMP_PATH = os.path.join(ROOT, "resources", "title.bmp")
FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"

BANNER_W, BANNER_H = 261, 49

# ---------------------------------------------------------------------------------------------
# Drawing. A picture is a list of rows of role names (None = transparent); each output maps the
# roles to colours, so the 256- and 16-colour icons share one drawing.


def blank(w, h, fill=None):
    return [[fill] * w for _ in range(h)]


def inside(pts, x, y):
    # Even-odd test of the point (x, y) against a polygon.
    hit = False
    n = len(pts)
    for i in range(n):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % n]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def fill_poly(pic, pts, role):
    # Pixels whose centres lie in the polygon; corners on whole numbers give clean 45° steps.
    for y in range(len(pic)):
        for x in range(len(pic[0])):
            if inside(pts, x + 0.5, y + 0.5):
                pic[y][x] = role


def shape_mask(w, h, polys):
    m = blank(w, h, False)
    for pts in polys:
        for y in range(h):
            for x in range(w):
                if inside(pts, x + 0.5, y + 0.5):
                    m[y][x] = True
    return m


def outline_of(m):
    # Pixels of the shape with a 4-neighbour outside it.
    h, w = len(m), len(m[0])
    out = blank(w, h, False)
    for y in range(h):
        for x in range(w):
            if not m[y][x]:
                continue
            for nx, ny in ((x - 1, y), (x + 1, y), (x, y - 1), (x, y + 1)):
                if not (0 <= nx < w and 0 <= ny < h) or not m[ny][nx]:
                    out[y][x] = True
                    break
    return out


# A closed parcel seen from the front and above right, with a tape strip over its lid and down
# its front, and a down arrow coming into it from above.
#
# At 16x16 every pixel is placed by hand; a drawn-by-rule version loses the arrow head there.
PARCEL16 = """
......gggg......
......ghag......
......ghag......
......ghag......
...gggghagggg...
....gaaaaaagoooo
...oTgaaaagTTTTo
..oTTTgaagTTTTSo
.oTTTTtggTTTTSSo
oLLLLttLLLLDSSSo
oFFFFffFFFFDSSSo
oFFFFffFFFFDSSSo
oFFFFffFFFFDSSo.
oFFFFffFFFFDSo..
oFFFFffFFFFDo...
oooooooooooo....
"""
ART_ROLES = {
    ".": None, "o": "outline", "T": "top", "F": "front", "S": "side", "L": "edge_light",
    "D": "edge_dark", "t": "tape_top", "f": "tape_front", "a": "arrow", "h": "arrow_light",
    "g": "arrow_line",
}

# At 32x32 (and larger, for the banner) the same parcel by rule: front face [fx0, fx1) x [fy0, fy1), lid and side d deep at
# 45 degrees, tape 2*t wide; arrow centred on ax, shaft [ay0, ah) 2*sw wide, head from ah down to
# its tip, 2*hw wide.
GEOMETRY = {
    32: dict(fx0=2, fx1=22, fy0=15, fy1=31, d=8, t=2, ax=16, ay0=0, ah=8, sw=3, hw=7),
    38: dict(fx0=2, fx1=26, fy0=18, fy1=37, d=10, t=2, ax=19, ay0=0, ah=9, sw=3, hw=9),
}


def draw_parcel(size):
    if size == 16:
        return [[ART_ROLES[c] for c in line] for line in PARCEL16.split()]
    g = GEOMETRY[size]
    fx0, fx1, fy0, fy1, d = g["fx0"], g["fx1"], g["fy0"], g["fy1"], g["d"]
    pic = blank(size, size)
    top = [(fx0, fy0), (fx0 + d, fy0 - d), (fx1 + d, fy0 - d), (fx1, fy0)]
    side = [(fx1, fy0), (fx1 + d, fy0 - d), (fx1 + d, fy1 - d), (fx1, fy1)]
    front = [(fx0, fy0), (fx1, fy0), (fx1, fy1), (fx0, fy1)]
    fill_poly(pic, top, "top")
    fill_poly(pic, side, "side")
    fill_poly(pic, front, "front")
    # Tape along the lid's depth and down the front, in the middle of the front.
    cx = (fx0 + fx1) / 2
    t = g["t"]
    tape_top = [(cx - t, fy0), (cx - t + d, fy0 - d), (cx + t + d, fy0 - d), (cx + t, fy0)]
    fill_poly(pic, tape_top, "tape_top")
    fill_poly(pic, [(cx - t, fy0), (cx + t, fy0), (cx + t, fy1), (cx - t, fy1)], "tape_front")
    # Edges between the faces: a light lid edge, a dark corner edge.
    for x in range(fx0, fx1):
        if pic[fy0][x] == "front":
            pic[fy0][x] = "edge_light"
        elif pic[fy0][x] == "tape_front":
            pic[fy0][x] = "tape_top"
    for y in range(fy0, fy1):
        pic[y][fx1 - 1] = "edge_dark"
    box = shape_mask(size, size, [top, side, front])
    line = outline_of(box)
    for y in range(size):
        for x in range(size):
            if line[y][x]:
                pic[y][x] = "outline"
    # The arrow, outlined on its own so that it stands out against the lid.
    ax, sw, hw, ah = g["ax"], g["sw"], g["hw"], g["ah"]
    shaft = [(ax - sw, g["ay0"]), (ax + sw, g["ay0"]), (ax + sw, ah), (ax - sw, ah)]
    head = [(ax - hw, ah), (ax + hw, ah), (ax, ah + hw)]
    arrow = shape_mask(size, size, [shaft, head])
    aline = outline_of(arrow)
    for y in range(size):
        for x in range(size):
            if arrow[y][x]:
                if aline[y][x]:
                    pic[y][x] = "arrow_line"
                elif x < ax - sw + 2 and y < ah:
                    pic[y][x] = "arrow_light"
                else:
                    pic[y][x] = "arrow"
    return pic


# Colours of the parcel's roles in full colour and in the 16 standard colours.
FULL = {
    "outline": (0x5A, 0x39, 0x16),
    "top": (0xEC, 0xC8, 0x8E),
    "front": (0xD2, 0x9A, 0x55),
    "side": (0xA9, 0x71, 0x36),
    "edge_light": (0xF5, 0xDC, 0xB0),
    "edge_dark": (0x8E, 0x5C, 0x2A),
    "tape_top": (0xF7, 0xE6, 0xC4),
    "tape_front": (0xE6, 0xC5, 0x8E),
    "arrow": (0x2F, 0x9E, 0x3E),
    "arrow_light": (0x74, 0xCC, 0x6A),
    "arrow_line": (0x12, 0x55, 0x1C),
}

VGA16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, OLIVE, SILVER, GREY, LIME, YELLOW, WHITE = 0, 1, 2, 3, 7, 8, 10, 11, 15
SIXTEEN = {
    "outline": BLACK,
    "top": YELLOW,
    "front": OLIVE,
    "side": MAROON,
    "edge_light": YELLOW,
    "edge_dark": MAROON,
    "tape_top": WHITE,
    "tape_front": SILVER,
    "arrow": GREEN,
    "arrow_light": LIME,
    "arrow_line": BLACK,
}


# ---------------------------------------------------------------------------------------------
# Icon file: a directory of four classic entries (header with doubled height, palette, colour
# bits bottom-up, 1-bit AND mask with set bits where transparent), rows padded to 4 bytes.


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_rows(rows, bits):
    # rows: top-down lists of indices; returns the bottom-up, padded bitmap.
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(row_bytes(len(row), bits))
        for x, v in enumerate(row):
            bit = x * bits
            line[bit // 8] |= v << (8 - bits - bit % 8)
        out += line
    return bytes(out)


def icon_image(pic, bits):
    size = len(pic)
    if bits == 8:
        # Entry 0 is black: transparent pixels use it, and the screen is XORed with their colour.
        colours = [(0, 0, 0)] + sorted({FULL[r] for row in pic for r in row if r} - {(0, 0, 0)})
        palette = colours + [(0, 0, 0)] * (256 - len(colours))
        index = {c: i for i, c in enumerate(colours)}
        rows = [[index[FULL[r]] if r else 0 for r in row] for row in pic]
    else:
        palette = VGA16
        rows = [[SIXTEEN[r] if r else 0 for r in row] for row in pic]
    mask = [[0 if r else 1 for r in row] for row in pic]
    xor = pack_rows(rows, bits)
    andm = pack_rows(mask, 1)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, len(xor) + len(andm),
                         0, 0, 0, 0)
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + pal + xor + andm


def make_ico(images):
    # images: list of (size, bits, data)
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16 if bits == 4 else 0, 0, 1, bits,
                           len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return bytes(out)


# ---------------------------------------------------------------------------------------------
# Banner: a white card with a thin frame, the parcel at the left and the product name in bold
# dark blue, a blue strip along the bottom. Flat areas and few colours keep the RLE8 data small.

CARD = (0xFF, 0xFF, 0xFF)
FRAME = (0xA0, 0xA0, 0xA0)
INK = (0x1B, 0x3A, 0x6B)
STRIP = (0x2F, 0x6D, 0xB5)
PARCEL_SIZE, TEXT_PT = 38, 40
TEXT_LEVELS = 8  # coverage steps of the lettering's anti-aliasing


def render_text(text, pointsize):
    # Grey coverage of the text from ImageMagick, trimmed to its ink; rows of 0..255.
    w, h = 400, 120
    cmd = ["convert", "-size", f"{w}x{h}", "xc:black", "-font", FONT, "-pointsize",
           str(pointsize), "-fill", "white", "-annotate", "+10+90", text, "-depth", "8", "gray:-"]
    raw = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    if len(raw) != w * h:
        sys.exit(f"convert returned {len(raw)} bytes, expected {w * h}")
    rows = [list(raw[y * w:(y + 1) * w]) for y in range(h)]
    ys = [y for y in range(h) if any(rows[y])]
    xs = [x for x in range(w) if any(rows[y][x] for y in ys)]
    return [row[xs[0]:xs[-1] + 1] for row in rows[ys[0]:ys[-1] + 1]], 90 - ys[0]


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def draw_banner():
    w, h = BANNER_W, BANNER_H
    img = blank(w, h, CARD)
    for x in range(w):
        img[0][x] = img[h - 1][x] = FRAME
    for y in range(h):
        img[y][0] = img[y][w - 1] = FRAME
    for y in range(h - 5, h - 1):
        for x in range(1, w - 1):
            img[y][x] = STRIP
    parcel = draw_parcel(PARCEL_SIZE)
    px, py = 10, (h - 5 - PARCEL_SIZE) // 2
    for y, row in enumerate(parcel):
        for x, r in enumerate(row):
            if r:
                img[py + y][px + x] = FULL[r]
    cover, ascent = render_text("kivsfx", TEXT_PT)
    tx, baseline = px + PARCEL_SIZE + 12, py + PARCEL_SIZE - 1
    ty = baseline - ascent
    for y, row in enumerate(cover):
        for x, c in enumerate(row):
            level = round(c * TEXT_LEVELS / 255)
            if level:
                img[ty + y][tx + x] = blend(CARD, INK, level / TEXT_LEVELS)
    return img


# ---------------------------------------------------------------------------------------------
# BMP with RLE8 data. Rows bottom-up; each row is coded alone (runs never cross rows) with the
# fewest bytes: a run is (count, index), a literal stretch is 00 n (n >= 3) with its bytes padded
# to an even length. Rows end with 00 00, the picture with 00 01.


def rle8_row(row):
    n = len(row)
    inf = float("inf")
    cost = [0] + [inf] * n
    step = [None] * (n + 1)
    for i in range(n):
        if cost[i] == inf:
            continue
        # An encoded run of the same index.
        j = i
        while j < n and j - i < 255 and row[j] == row[i]:
            j += 1
            if cost[i] + 2 < cost[j]:
                cost[j], step[j] = cost[i] + 2, ("run", i)
        # A literal stretch of 3 to 255 indices.
        for j in range(i + 3, min(n, i + 255) + 1):
            c = cost[i] + 2 + (j - i) + ((j - i) & 1)
            if c < cost[j]:
                cost[j], step[j] = c, ("lit", i)
    pieces = []
    j = n
    while j:
        kind, i = step[j]
        if kind == "run":
            pieces.append(bytes((j - i, row[i])))
        else:
            pieces.append(bytes((0, j - i)) + bytes(row[i:j]) + (b"\0" if (j - i) & 1 else b""))
        j = i
    return b"".join(reversed(pieces))


def rle8(rows):
    out = bytearray()
    bottom_up = list(reversed(rows))
    for k, row in enumerate(bottom_up):
        out += rle8_row(row)
        out += b"\0\1" if k == len(bottom_up) - 1 else b"\0\0"
    return bytes(out)


def make_bmp(img, full_palette=False, rle=True):
    # An 8 bpp bitmap whose palette lists only the colours used (biClrUsed), unless full_palette.
    colours = sorted({c for row in img for c in row})
    if len(colours) > 256:
        sys.exit(f"banner uses {len(colours)} colours")
    index = {c: i for i, c in enumerate(colours)}
    rows = [[index[c] for c in row] for row in img]
    data = rle8(rows) if rle else pack_rows(rows, 8)
    used = 256 if full_palette else len(colours)
    palette = colours + [(0, 0, 0)] * (used - len(colours))
    pal = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    w, h = len(img[0]), len(img)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1 if rle else 0, len(data), 0, 0,
                       0 if full_palette else used, 0)
    offset = 14 + len(info) + len(pal)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + pal + data


# ---------------------------------------------------------------------------------------------
# Validation of written files, read back from the bytes alone.


class Bad(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Bad(what)


def read_info(data, pos, what):
    need(len(data) >= pos + 40, f"{what}: header cut short")
    f = struct.unpack_from("<IiiHHIIiiII", data, pos)
    keys = ("size", "width", "height", "planes", "bits", "compression", "size_image",
            "xppm", "yppm", "clr_used", "clr_important")
    info = dict(zip(keys, f))
    need(info["size"] == 40, f"{what}: header size {info['size']}, not 40")
    need(info["planes"] == 1, f"{what}: {info['planes']} planes")
    return info


def unpack_rows(bits, width, height, data):
    stride = row_bytes(width, bits)
    need(len(data) == stride * height, "pixel data size")
    rows = []
    for y in range(height):
        line = data[y * stride:(y + 1) * stride]
        row = []
        for x in range(width):
            bit = x * bits
            row.append((line[bit // 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1))
        need(all(b == 0 for b in line[(width * bits + 7) // 8:]), "row padding not zero")
        rows.append(row)
    return list(reversed(rows))


def check_ico(data, expect=((32, 8), (32, 4), (16, 8), (16, 4))):
    need(len(data) >= 6, "icon: file too short")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    need(reserved == 0 and kind == 1, "icon: not an icon directory")
    need(count == len(expect), f"icon: {count} images")
    end = 6 + 16 * count
    images = []
    for i, (size, bits) in enumerate(expect):
        w, h, ncol, res, planes, bitcount, nbytes, offset = struct.unpack_from(
            "<BBBBHHII", data, 6 + 16 * i)
        what = f"icon image {i} ({size}x{size} {bits} bpp)"
        need((w, h) == (size, size), f"{what}: entry says {w}x{h}")
        need(ncol == (1 << bits if bits < 8 else 0), f"{what}: colour count {ncol}")
        need(res == 0 and planes == 1 and bitcount == bits, f"{what}: reserved/planes/bit count")
        need(offset == end, f"{what}: offset {offset}, expected {end} (images packed in order)")
        need(offset + nbytes <= len(data), f"{what}: runs past the end of the file")
        info = read_info(data, offset, what)
        need(info["width"] == size and info["height"] == 2 * size, f"{what}: header size")
        need(info["bits"] == bits and info["compression"] == 0, f"{what}: header format")
        ncolours = info["clr_used"] or (1 << bits)
        need(ncolours == 1 << bits, f"{what}: {ncolours} palette entries")
        xor_size = row_bytes(size, bits) * size
        and_size = row_bytes(size, 1) * size
        need(nbytes == 40 + 4 * ncolours + xor_size + and_size,
             f"{what}: {nbytes} bytes in the entry, pieces add up to something else")
        need(info["size_image"] in (0, xor_size + and_size), f"{what}: image size field")
        pal_at = offset + 40
        palette = [tuple(data[pal_at + 4 * k + 2 - c] for c in range(3)) for k in range(ncolours)]
        need(all(data[pal_at + 4 * k + 3] == 0 for k in range(ncolours)), f"{what}: palette pad")
        bits_at = pal_at + 4 * ncolours
        xor = unpack_rows(bits, size, size, data[bits_at:bits_at + xor_size])
        mask = unpack_rows(1, size, size, data[bits_at + xor_size:bits_at + xor_size + and_size])
        need(all(palette[v] == (0, 0, 0) for r, m in zip(xor, mask) for v, t in zip(r, m) if t),
             f"{what}: transparent pixels must be black, or the screen behind is XORed")
        need(any(t == 0 for m in mask for t in m) and any(t for m in mask for t in m),
             f"{what}: mask is all one thing")
        images.append(([[palette[v] if not t else None for v, t in zip(r, m)]
                        for r, m in zip(xor, mask)]))
        end = offset + nbytes
    need(end == len(data), f"icon: {len(data) - end} stray bytes at the end")
    return images


def decode_rle8(data, width, height):
    # Strict: every row is filled exactly and ends with 00 00, the last with 00 01; no deltas.
    rows, row, pos = [], [], 0
    while True:
        need(pos + 2 <= len(data), "RLE8: data ends without the end-of-bitmap code")
        a, b = data[pos], data[pos + 1]
        pos += 2
        if a:
            need(len(row) + a <= width, f"RLE8: run past the end of row {len(rows)}")
            row += [b] * a
        elif b in (0, 1):
            need(len(row) == width, f"RLE8: row {len(rows)} has {len(row)} pixels")
            rows.append(row)
            row = []
            if b == 1:
                need(len(rows) == height, f"RLE8: end of bitmap after {len(rows)} rows")
                need(pos == len(data), "RLE8: bytes after the end of bitmap")
                break
            need(len(rows) < height, "RLE8: more rows than the height")
        elif b == 2:
            raise Bad("RLE8: delta code (not used by this encoder)")
        else:
            need(len(row) + b <= width, f"RLE8: literal past the end of row {len(rows)}")
            need(pos + b + (b & 1) <= len(data), "RLE8: literal cut short")
            row += list(data[pos:pos + b])
            need(not (b & 1) or data[pos + b] == 0, "RLE8: literal pad byte not zero")
            pos += b + (b & 1)
    return list(reversed(rows))


def check_bmp(data, width=BANNER_W, height=BANNER_H):
    need(len(data) >= 54 and data[:2] == b"BM", "bitmap: no BM header")
    _, size, r1, r2, offset = struct.unpack_from("<2sIHHI", data, 0)
    need(size == len(data), f"bitmap: file size field {size}, file {len(data)}")
    need(r1 == 0 and r2 == 0, "bitmap: reserved fields")
    info = read_info(data, 14, "bitmap")
    need((info["width"], info["height"]) == (width, height),
         f"bitmap: {info['width']}x{info['height']}, expected {width}x{height} (bottom-up)")
    need(info["bits"] == 8, f"bitmap: {info['bits']} bits per pixel")
    need(info["compression"] in (0, 1), "bitmap: compression neither none nor RLE8")
    ncolours = info["clr_used"] or 256
    need(1 <= ncolours <= 256, "bitmap: colour count")
    need(info["clr_important"] <= ncolours, "bitmap: important colours")
    need(offset == 54 + 4 * ncolours, f"bitmap: pixel offset {offset}")
    palette = [tuple(data[54 + 4 * k + 2 - c] for c in range(3)) for k in range(ncolours)]
    need(all(data[54 + 4 * k + 3] == 0 for k in range(ncolours)), "bitmap: palette pad")
    pixels = data[offset:]
    if info["compression"] == 1:
        need(info["size_image"] == len(pixels), "bitmap: image size field is not the RLE size")
        rows = decode_rle8(pixels, width, height)
    else:
        need(info["size_image"] in (0, len(pixels)), "bitmap: image size field")
        rows = unpack_rows(8, width, height, pixels)
    need(all(v < ncolours for row in rows for v in row), "bitmap: index beyond the palette")
    return [[palette[v] for v in row] for row in rows], info


def self_test():
    # The RLE8 coder on rows it does not meet in today's banner (runs and literals longer than
    # 255, literals of every parity, one-pixel rows), and the checker on broken streams.
    rnd = random.Random(7)
    for _ in range(200):
        w, h = rnd.choice((1, 2, 3, 254, 255, 256, 257, 511, rnd.randint(1, 700))), rnd.randint(1, 3)
        rows = []
        for _ in range(h):
            row = []
            while len(row) < w:
                if rnd.random() < 0.5:
                    row += [rnd.randrange(4)] * rnd.randint(1, 600)
                else:
                    row += [rnd.randrange(256) for _ in range(rnd.randint(1, 600))]
            rows.append(row[:w])
        need(decode_rle8(rle8(rows), w, h) == rows, f"RLE8 round trip, {w}x{h}")
    # A 7-pixel row: a run of four, then a literal of three with its pad byte.
    row = bytes((4, 1, 0, 3, 2, 3, 4, 0))
    eol, eob = b"\0\0", b"\0\1"
    need(decode_rle8(row + eol + row + eob, 7, 2) == [[1, 1, 1, 1, 2, 3, 4]] * 2, "hand-made RLE8")
    broken = {
        "no end of bitmap": row + eol + row,
        "end of line in place of end of bitmap": row + eol + row + eol,
        "a row one pixel short": row + eol + bytes((3, 1)) + row[2:] + eob,
        "a run past the end of the row": row + eol + bytes((5, 1)) + row[2:] + eob,
        "a literal pad byte that is not zero": row + eol + row[:-1] + b"\7" + eob,
        "a delta code": row + eol + b"\0\2\0\0" + row + eob,
        "bytes after the end": row + eol + row + eob + eob,
    }
    for what, data in broken.items():
        try:
            decode_rle8(data, 7, 2)
        except Bad:
            continue
        raise Bad(f"the checker accepted a stream with {what}")


# ---------------------------------------------------------------------------------------------


def write_ppm(path, pic, scale, back=(0xF0, 0xF0, 0xF0)):
    h, w = len(pic), len(pic[0])
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w * scale, h * scale))
        for row in pic:
            line = b"".join(bytes(c or back) * scale for c in row)
            f.write(line * scale)


def preview(out_dir, icons, banner):
    os.makedirs(out_dir, exist_ok=True)
    for i, pic in enumerate(icons):
        for name, back in (("light", (0xF0, 0xF0, 0xF0)), ("classic", (0xD4, 0xD0, 0xC8))):
            tmp = os.path.join(out_dir, f"icon{i}_{name}.ppm")
            write_ppm(tmp, pic, 256 // len(pic), back)
            subprocess.run(["convert", tmp, tmp[:-4] + ".png"], check=True)
            os.remove(tmp)
    tmp = os.path.join(out_dir, "title.ppm")
    write_ppm(tmp, banner, 4)
    subprocess.run(["convert", tmp, os.path.join(out_dir, "title_x4.png")], check=True)
    write_ppm(tmp, banner, 1)
    subprocess.run(["convert", tmp, os.path.join(out_dir, "title.png")], check=True)
    os.remove(tmp)


def check_files():
    with open(ICO_PATH, "rb") as f:
        ico = f.read()
    with open(BMP_PATH, "rb") as f:
        bmp = f.read()
    icons = check_ico(ico)
    banner, info = check_bmp(bmp)
    print(f"{os.path.relpath(ICO_PATH, ROOT)}: {len(ico)} bytes, 4 images, well-formed")
    print(f"{os.path.relpath(BMP_PATH, ROOT)}: {len(bmp)} bytes, {info['width']}x{info['height']}"
          f" 8 bpp, {'RLE8' if info['compression'] == 1 else 'uncompressed'},"
          f" {info['clr_used'] or 256} palette entries, well-formed")
    return icons, banner


def main():
    ap = argparse.ArgumentParser(description="Draw or check the installer's icon and banner.")
    ap.add_argument("--check", action="store_true", help="only validate resources/")
    ap.add_argument("--self-test", action="store_true",
                    help="only test the RLE8 coder and the checker on made-up data")
    ap.add_argument("--preview", metavar="DIR", help="also write enlarged PNG views to DIR")
    ap.add_argument("--full-palette", action="store_true",
                    help="write all 256 palette entries of the banner, not only the used ones")
    ap.add_argument("--uncompressed", action="store_true",
                    help="store the banner's pixels plainly instead of RLE8")
    args = ap.parse_args()
    try:
        if args.self_test:
            self_test()
            print("self-test passed")
            return
        if not args.check:
            self_test()
            images = []
            pics = {size: draw_parcel(size) for size in (32, 16)}
            for size, bits in ((32, 8), (32, 4), (16, 8), (16, 4)):
                images.append((size, bits, icon_image(pics[size], bits)))
            ico = make_ico(images)
            banner = draw_banner()
            bmp = make_bmp(banner, args.full_palette, not args.uncompressed)
            # The written files must read back as exactly what was drawn.
            back = check_ico(ico)
            for (size, bits, _), got in zip(images, back):
                colours = FULL if bits == 8 else {r: VGA16[i] for r, i in SIXTEEN.items()}
                want = [[colours[r] if r else None for r in row] for row in pics[size]]
                need(got == want, f"icon {size}x{size} {bits} bpp does not read back as drawn")
            need(check_bmp(bmp)[0] == banner, "banner does not read back as drawn")
            with open(ICO_PATH, "wb") as f:
                f.write(ico)
            with open(BMP_PATH, "wb") as f:
                f.write(bmp)
        icons, banner = check_files()
        if args.preview:
            preview(args.preview, icons, banner)
    except Bad as e:
        sys.exit(f"make_pictures: {e}")


if __name__ == "__main__":
    main()
