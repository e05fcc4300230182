#!/usr/bin/env python3
"""Draws the game's pictures as palette-indexed PNGs in data/pictures/.

Every pixel value is a game palette index; the PNG carries the game palette only so that the
pictures show their real colours in any viewer. Run from anywhere: python3 make_pictures.py
"""
import math
import os
import struct
import zlib

import palette_rules

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'pictures')

# ---------------------------------------------------------------- palette

# The game's colours and named ramps, from data/palette.txt: the pixels take the ramps' entry
# numbers, and the PNG carries the colours so that any viewer shows them.
PAL, RAMPS = palette_rules.read_rules()


def write_png(name, pixels):
    h, w = len(pixels), len(pixels[0])
    raw = b''.join(b'\0' + bytes(row) for row in pixels)

    def chunk(tag, data):
        return (struct.pack('>I', len(data)) + tag + data +
                struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff))

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 3, 0, 0, 0))
    png += chunk(b'PLTE', b''.join(bytes((r * 255 // 63, g * 255 // 63, b * 255 // 63))
                                   for r, g, b in PAL))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(png)


def canvas(w, h, c=0):
    return [[c] * w for _ in range(h)]

# ---------------------------------------------------------------- colour ramps

# Each block ramp lists five shades, brightest first: pale, light, full, dark, darkest.
GREYS, LIGHT = RAMPS['greys'], RAMPS['lightgreys']
GREY = [LIGHT[4], LIGHT[2], GREYS[7], GREYS[4], GREYS[1]]

# Block picture k of every set takes ramp k; the designer's thumbnails share each one's hue.
BLOCK_RAMPS = [GREY if k == 12 else RAMPS[f'block{k}'] for k in range(15)]
RED, ORANGE, YELLOW, GREEN, BLUE = (BLOCK_RAMPS[k] for k in (0, 1, 2, 3, 5))
SKY, AMBER = BLOCK_RAMPS[8], BLOCK_RAMPS[13]
APPLE_RED = RAMPS['applered']   # darkest first
STEM = RAMPS['stem']
CHROME = RAMPS['chrome']

# 4 x 4 ordered dither thresholds, 0..15.
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither(levels, t, x, y):
    """Picks from levels (dark to bright) for brightness t in 0..1 with ordered dithering."""
    t = max(0.0, min(1.0, t)) * (len(levels) - 1)
    i = int(t)
    if i >= len(levels) - 1:
        return levels[-1]
    return levels[i + 1] if (t - i) * 16 > BAYER[y % 4][x % 4] + 0.5 else levels[i]

# ---------------------------------------------------------------- blocks

def block(style, ramp):
    P, L, B, D, K = ramp
    b = [[B] * 9 for _ in range(9)]

    def bevel(o, tl, br):
        for i in range(o, 9 - o):
            b[o][i] = tl
            b[i][o] = tl
            b[8 - o][i] = br
            b[i][8 - o] = br
    if style == 0:      # bevelled: two-step raised edge, lit from the top left
        bevel(0, L, K)
        bevel(1, P, D)
        b[0][8] = b[8][0] = D
        b[1][7] = b[7][1] = B
        b[0][0] = P
    elif style == 1:    # flat tile with a dark rim and one glint
        bevel(0, D, K)
        b[0][0] = D
        b[2][2] = b[2][3] = b[3][2] = L
    elif style == 2:    # gem: a cut stone set in a dark bevelled mount
        bevel(0, L, K)
        for y in range(1, 8):
            for x in range(1, 8):
                b[y][x] = D
        for y in range(1, 8):
            for x in range(1, 8):
                dx, dy = x - 4, y - 4
                if abs(dx) + abs(dy) > 3:
                    continue
                if abs(dx) + abs(dy) <= 1:
                    c = L
                elif dx + dy < 0:
                    c = P
                elif dx + dy == 0:
                    c = L if dy < 0 or dx < 0 else B
                else:
                    c = B if abs(dx) + abs(dy) < 3 else K
                b[y][x] = c
        b[3][3] = 15
    elif style == 3:    # striped: diagonal bands under a bevelled rim
        for y in range(9):
            for x in range(9):
                b[y][x] = L if (x + y) % 4 < 2 else B
        bevel(0, P, K)
        b[8][0] = b[0][8] = D
    elif style == 4:    # ball: a shaded sphere in a dark socket
        for y in range(9):
            for x in range(9):
                dx, dy = (x - 4) / 4.5, (y - 4) / 4.5
                r2 = dx * dx + dy * dy
                if r2 > 1.0:
                    b[y][x] = K
                    continue
                nz = math.sqrt(1 - r2)
                t = (-0.5 * dx - 0.6 * dy + 0.63 * nz) * 0.5 + 0.45
                b[y][x] = [K, D, B, L, P][max(0, min(4, int(t * 5)))]
        b[2][2] = P
    elif style == 5:    # brick: two half bricks over one whole, in mortar
        bevel(0, L, K)
        for x in range(1, 8):
            b[4][x] = D
            b[1][x] = L
            b[5][x] = L
        for y in range(1, 4):
            b[y][4] = D
        b[1][5] = b[1][6] = b[1][7] = L
        b[0][8] = b[8][0] = D
        b[1][1] = b[5][1] = P
    elif style == 6:    # stud: a pyramid lit from the top left
        for y in range(9):
            for x in range(9):
                dx, dy = x - 4, y - 4
                if dx == 0 and dy == 0:
                    c = P
                elif -dy >= abs(dx):
                    c = P if -dy > 2 else L
                elif dx <= -abs(dy):
                    c = L if dx < -2 else B
                elif dx >= abs(dy):
                    c = D
                else:
                    c = K
                b[y][x] = c
    elif style == 7:    # framed: a groove round a raised centre
        bevel(0, L, K)
        bevel(1, D, P)
        bevel(2, L, D)
        b[4][4] = B
        b[3][3] = P
    else:               # glass: glossy upper half, deep lower half
        for y in range(9):
            for x in range(9):
                b[y][x] = L if y < 4 else B
        for y in range(5, 8):
            for x in range(1, 8):
                if y == 7 or (x + y) % 5 == 0:
                    b[y][x] = D if y == 7 else B
        bevel(0, P, K)
        b[1][1] = b[1][2] = b[2][1] = 15
        b[8][0] = b[0][8] = D
    return b


def draw_blocks():
    sheet = canvas(15 * 9, 9 * 9)
    for style in range(9):
        for k, ramp in enumerate(BLOCK_RAMPS):
            pic = block(style, ramp)
            for y in range(9):
                for x in range(9):
                    sheet[style * 9 + y][k * 9 + x] = pic[y][x]
    write_png('BLOCKS.png', sheet)

# ---------------------------------------------------------------- apple

def draw_apple():
    w, h = 51, 61
    img = canvas(w, h)
    cx, cy = 25.0, 37.0
    reds = APPLE_RED

    def inside(x, y):
        # Two round shoulders over a body that narrows to the bottom, with a dimple on top.
        dx = x - cx
        ry = 22.5 if y < cy else 22.0
        rx = 24.0 - max(0.0, (y - cy) / 22.0) ** 2 * 5.0
        e = (dx / rx) ** 2 + ((y - cy) / ry) ** 2
        dimple = 4.5 * math.exp(-(dx / 5.0) ** 2) if y < cy else 0.0
        bottom = 2.0 * math.exp(-(dx / 4.0) ** 2) if y > cy else 0.0
        return e <= 1.0 and y >= cy - ry + dimple and y <= cy + ry - bottom
    for y in range(h):
        for x in range(w):
            if not inside(x + 0.5, y + 0.5):
                continue
            nx = (x + 0.5 - cx) / 24.0
            ny = (y + 0.5 - cy) / 22.5
            nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
            lx, ly, lz = -0.55, -0.6, 0.58
            t = max(0.0, nx * lx + ny * ly + nz * lz)
            t = 0.12 + 0.85 * t
            img[y][x] = dither(reds[:-1], t, x, y)
    # Dark rim so the apple stands out on any backdrop.
    rim = [[img[y][x] != 0 and any(
        not (0 <= x + dx < w and 0 <= y + dy < h) or img[y + dy][x + dx] == 0
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))) for x in range(w)] for y in range(h)]
    for y in range(h):
        for x in range(w):
            if rim[y][x]:
                img[y][x] = reds[0]
    # Glossy highlight.
    for y in range(h):
        for x in range(w):
            d = ((x - 15) / 4.0) ** 2 + ((y - 27) / 6.0) ** 2
            if d <= 1.0 and img[y][x]:
                img[y][x] = 15 if d < 0.35 else reds[-1]
    # Stem: brown, leaning right.
    stem = [STEM[1], STEM[2], STEM[3]]
    for i in range(13):
        y = 17 - i
        x = 25 + i // 4
        img[y][x] = stem[0]
        img[y][x + 1] = stem[1]
        img[y][x + 2] = stem[2]
    # Leaf to the right of the stem, pointing up-right, vein along its middle.
    greens = GREEN[::-1]
    ax, ay, bx, by = 29.0, 12.0, 46.0, 3.0
    L = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / L, (by - ay) / L
    for y in range(h):
        for x in range(w):
            px, py = x + 0.5 - ax, y + 0.5 - ay
            s = px * ux + py * uy
            n = -px * uy + py * ux
            if 0 <= s <= L:
                half = 5.0 * math.sin(math.pi * s / L)
                if abs(n) <= half:
                    if abs(n) < 0.6:
                        c = greens[1]
                    elif abs(n) > half - 1:
                        c = greens[0]
                    else:
                        c = dither(greens[1:], 0.55 - n / 6.0, x, y)
                    img[y][x] = c
    write_png('APPLE.png', img)

# ---------------------------------------------------------------- buttons and markers

def arrow_button(left):
    w, h = 23, 15
    face, glint = LIGHT[0], LIGHT[3]
    img = canvas(w, h, face)
    for x in range(w):
        img[0][x] = LIGHT[4]
        img[h - 1][x] = GREYS[0]
        img[1][x] = LIGHT[2]
        img[h - 2][x] = GREYS[5]
    for y in range(h):
        img[y][0] = LIGHT[4]
        img[y][w - 1] = GREYS[0]
        if 0 < y < h - 1:
            img[y][1] = LIGHT[2]
            img[y][w - 2] = GREYS[5]
    img[h - 1][0] = GREYS[7]
    img[0][w - 1] = GREYS[7]
    # Arrow: triangle head and a shaft, dark blue with a light lower edge (engraved look).
    cy = 7
    pts = set()
    for y in range(3, 12):
        d = abs(y - cy)
        for x in range(5 + d, 11):
            pts.add((x, y))
    for y in range(5, 10):
        for x in range(11, 18):
            pts.add((x, y))
    for x, y in pts:
        xx = x if left else w - 1 - x
        img[y][xx] = BLUE[4]
    for x, y in pts:
        xx = x if left else w - 1 - x
        if (x, y + 1) not in pts:
            img[y + 1][xx] = glint if img[y + 1][xx] == face else img[y + 1][xx]
        if (x, y - 1) not in pts and img[y - 1][xx] == face:
            img[y - 1][xx] = GREYS[0]
    for x, y in pts:
        xx = x if left else w - 1 - x
        img[y][xx] = BLUE[4] if (x, y - 1) in pts else BLUE[3]
    return img


def marker(points_left):
    # The panel colour all round clears the trail the sliding animation leaves.
    w, h = 13, 11
    img = canvas(w, h, 52)
    pts = set()
    cy = 5
    for y in range(1, 10):
        d = abs(y - cy)
        for x in range(1 + d, 6):
            pts.add((x, y))
    for y in range(3, 8):
        for x in range(6, 12):
            pts.add((x, y))
    for x, y in pts:
        edge = any((x + dx, y + dy) not in pts for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
        if edge:
            c = RED[3]
        elif (x, y - 1) not in pts or (x, y - 2) not in pts:
            c = RED[1]
        else:
            c = RED[2]
        img[y][x if points_left else w - 1 - x] = c
    return img

# ---------------------------------------------------------------- title

# The logo's letters: the game font's own 8 x 8 shapes, smoothed and blown up.
LOGO = {
    'M': ["##....##", "###..###", "########", "##.##.##", "##....##", "##....##", "##....##",
          "##....##"],
    'E': ["########", "##......", "##......", "######..", "##......", "##......", "##......",
          "########"],
    'G': ["..#####.", ".##...##", "##......", "##......", "##..####", "##....##", ".##...##",
          "..######"],
    'A': ["..####..", ".##..##.", "##....##", "##....##", "########", "##....##", "##....##",
          "##....##"],
    'B': ["#######.", "##....##", "##....##", "#######.", "##....##", "##....##", "##....##",
          "#######."],
    'R': ["#######.", "##....##", "##....##", "##....##", "#######.", "##..##..", "##...##.",
          "##....##"],
    'I': ["..####..", "...##...", "...##...", "...##...", "...##...", "...##...", "...##...",
          "..####.."],
    'K': ["##....##", "##...##.", "##..##..", "#####...", "##.##...", "##..##..", "##...##.",
          "##....##"],
    'F': ["########", "##......", "##......", "######..", "##......", "##......", "##......",
          "##......"],
    'L': ["##......", "##......", "##......", "##......", "##......", "##......", "##......",
          "########"],
}


def scale2x(m):
    """Doubles a mask, rounding off its staircase diagonals."""
    h, w = len(m), len(m[0])
    out = [[False] * (2 * w) for _ in range(2 * h)]

    def at(x, y):
        return m[y][x] if 0 <= x < w and 0 <= y < h else False
    for y in range(h):
        for x in range(w):
            p = m[y][x]
            a, b, c, d = at(x, y - 1), at(x + 1, y), at(x - 1, y), at(x, y + 1)
            out[2 * y][2 * x] = a if (c == a and c != d and a != b) else p
            out[2 * y][2 * x + 1] = b if (a == b and a != c and b != d) else p
            out[2 * y + 1][2 * x] = c if (d == c and d != b and c != a) else p
            out[2 * y + 1][2 * x + 1] = d if (b == d and b != a and d != c) else p
    return out


# Template columns kept square when smoothing: straight stems stay straight.
SQUARE = {'B': {0, 1}, 'E': set(range(8)), 'F': set(range(8)), 'L': set(range(8)), 'K': {0, 1},
          'R': {0, 1}, 'M': {0, 1, 6, 7}, 'I': set(range(8))}


def logo_mask(text, lw, lh, gap, doublings):
    """The word as one mask, each letter lw x lh pixels, gap pixels apart."""
    w = len(text) * lw + (len(text) - 1) * gap
    m = [[False] * w for _ in range(lh)]
    for i, ch in enumerate(text):
        small = [[c == '#' for c in row] for row in LOGO[ch]]
        big = small
        for _ in range(doublings):
            big = scale2x(big)
        bh, bw = len(big), len(big[0])
        for y in range(lh):
            for x in range(lw):
                sx, sy = x * 8 // lw, y * 8 // lh
                v = small[sy][sx] if sx in SQUARE.get(ch, ()) else big[y * bh // lh][x * bw // lw]
                m[y][i * (lw + gap) + x] = v
    return m


def dilate(m):
    h, w = len(m), len(m[0])
    out = [[False] * (w + 2) for _ in range(h + 2)]
    for y in range(h):
        for x in range(w):
            if m[y][x]:
                for dy in (0, 1, 2):
                    for dx in (0, 1, 2):
                        out[y + dy][x + dx] = True
    return out


def render_logo(img, m, x0, y0, face, hi, lo, outline, shadow):
    """Bevelled letters: dark outline, light rims top and left, dark rims bottom and right,
    a banded face, and an extruded shadow below right. hi and lo list the rims from the
    outside in; face lists the bands from the top."""
    h, w = len(m), len(m[0])

    def at(x, y):
        return 0 <= x < w and 0 <= y < h and m[y][x]

    def dist(x, y, dx, dy):
        k = 1
        while k < 8 and at(x + k * dx, y + k * dy):
            k += 1
        return k
    for d in range(len(shadow), 0, -1):
        for y in range(h):
            for x in range(w):
                if m[y][x]:
                    img[y0 + y + d][x0 + x + d] = shadow[d - 1]
    for y in range(h):
        for x in range(w):
            if not m[y][x]:
                continue
            tl = min(dist(x, y, 0, -1), dist(x, y, -1, 0))
            br = min(dist(x, y, 0, 1), dist(x, y, 1, 0))
            if min(tl, br) == 1:
                c = outline
            elif tl <= len(hi) and tl <= br:
                c = hi[tl - 2]
            elif br <= len(lo):
                c = lo[br - 2]
            else:
                c = face[min(len(face) - 1, y * len(face) // h)]
            img[y0 + y][x0 + x] = c


def draw_title():
    w, h = 241, 87
    img = canvas(w, h)
    # Bricks piled at the bottom: the game in one picture.
    pile = [2, 1, 1, 2, 3, 2, 1, 1, 2, 3, 3, 2, 1, 2, 1, 1, 2, 3, 2, 1, 1, 2, 3, 2, 1, 2]
    for i, n in enumerate(pile):
        for j in range(n):
            k = (i * 7 + j * 5) % 15
            pic = block(0, BLOCK_RAMPS[k])
            for y in range(9):
                for x in range(9):
                    yy, xx = h - 9 * (j + 1) + y, 3 + i * 9 + x
                    if 0 <= xx < w:
                        img[yy][xx] = pic[y][x]
    # MEGA in chrome blue, with rules either side.
    mega = dilate(logo_mask('MEGA', 16, 16, 4, 1))
    mw = len(mega[0])
    mx = (w - mw) // 2
    for y, c in ((6, CHROME[0]), (7, CHROME[1]), (8, CHROME[3]), (12, CHROME[0]), (13, CHROME[2]),
                 (14, CHROME[3])):
        for x in list(range(10, mx - 8)) + list(range(mx + mw + 8, w - 11)):
            img[y][x] = c
    render_logo(img, mega, mx, 1, [CHROME[0], CHROME[1], SKY[2], CHROME[2], BLUE[2]], [15, 15],
                [CHROME[3], CHROME[3]], BLUE[4], [CHROME[3], BLUE[4]])
    # BRIKFALL in gold and fire.
    brik = dilate(logo_mask('BRIKFALL', 24, 32, 3, 2))
    bw = len(brik[0])
    bx = (w - bw) // 2 - 1
    render_logo(img, brik, bx, 23,
                [YELLOW[0], YELLOW[2], YELLOW[2], AMBER[2], AMBER[2], ORANGE[2], ORANGE[2], RED[1],
                 RED[1], RED[2]], [15, YELLOW[0], YELLOW[1]], [RED[4], RED[3], RED[2]], RED[4],
                [RED[3], RED[4], APPLE_RED[0]])
    write_png('TITLE.png', img)


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    draw_blocks()
    draw_apple()
    write_png('P_ARROW.png', arrow_button(True))
    write_png('N_ARROW.png', arrow_button(False))
    write_png('SL-.png', marker(True))
    write_png('SR-.png', marker(False))
    draw_title()
