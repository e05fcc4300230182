#!/usr/bin/env python3
"""Writes data/drawing.txt, the line drawing replayed under the title and on the game screen:
a city skyline at night with a moon, stars and two bricks falling between the towers.

Coordinates are relative to the origin the game passes; everything stays within x 60..205,
y 35..109. Each bright stroke is first laid down in black one pixel lower right, so the drawing
keeps a crisp edge on the bright band of the game screen and costs nothing on black.
"""
import math
import os

import palette_rules

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'drawing.txt')
recs = []


def line(x1, y1, x2, y2, c, shadow=True):
    if shadow:
        recs.append(('L', x1 + 1, y1 + 1, x2 + 1, y2 + 1, 0))
    recs.append(('L', x1, y1, x2, y2, c))


def pixel(x, y, c):
    recs.append(('P', x, y, c))


GROUND = 108
_, RAMPS = palette_rules.read_rules()
AMBER = RAMPS['block13'][2]    # lamp-lit windows
STREAK = RAMPS['greys'][5]     # speed lines, seen on black and on the band
# (left, right, roof, outline colour, window colour)
TOWERS = [(62, 75, 72, 9, 14), (78, 91, 54, 11, AMBER), (94, 104, 80, 13, 14),
          (107, 123, 45, 11, 14), (126, 137, 66, 9, AMBER), (140, 155, 58, 13, 14),
          (158, 168, 82, 11, AMBER), (171, 186, 50, 9, 14), (189, 203, 74, 13, AMBER)]

# Ground first, then the towers one by one as a hand would draw them.
line(60, GROUND, 204, GROUND, 7)
for i, (l, r, top, c, win) in enumerate(TOWERS):
    line(l, GROUND - 1, l, top, c)
    line(l, top, r, top, c)
    line(r, top, r, GROUND - 1, c)
    # Windows: short lit strips, a few rooms dark.
    for y in range(top + 4, GROUND - 4, 5):
        for x in range(l + 3, r - 2, 4):
            if (x * 7 + y * 3 + i) % 5 == 0:
                continue
            recs.append(('L', x, y, x + 1, y, win))
    # Roof details.
    if i == 3:
        line(115, 45, 115, 36, 7)
        pixel(115, 35, 12)
    elif i == 7:
        line(174, 50, 174, 44, 7)
        line(183, 50, 183, 46, 7)
        line(174, 44, 183, 46, 7)
    elif i == 1:
        line(81, 54, 84, 49, c)
        line(84, 49, 88, 54, c)

# Crescent moon between the first towers: the outer rim and the shadow's edge meet at the horns.
cx, cy, R = 70, 45, 8
angles = [math.radians(d) for d in range(70, 291, 20)]
outer = [(cx + round(R * math.cos(a)), cy + round(R * math.sin(a))) for a in angles]
horn = R * math.cos(angles[0])
inner = [(cx + round(R * math.cos(a) * 0.6 + horn * 0.4), cy + round(R * math.sin(a)))
         for a in angles]
for pts in (outer, inner):
    for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
        line(x1, y1, x2, y2, 14)

# Stars.
for x, y in [(76, 37), (92, 41), (101, 36), (98, 58), (128, 40), (136, 52), (150, 38),
             (163, 45), (166, 64), (192, 38), (199, 56), (187, 44), (110, 63), (145, 47),
             (203, 45), (124, 56), (159, 36), (86, 66), (69, 60)]:
    pixel(x, y, 15 if (x + y) % 3 else 7)


def piece(cells, x0, y0, s, c):
    """Outline of a falling piece: every cell edge that borders no other cell of the piece."""
    cs = set(cells)
    for (cx_, cy_) in cells:
        x, y = x0 + cx_ * s, y0 + cy_ * s
        if (cx_, cy_ - 1) not in cs:
            line(x, y, x + s, y, c)
        if (cx_, cy_ + 1) not in cs:
            line(x, y + s, x + s, y + s, c)
        if (cx_ - 1, cy_) not in cs:
            line(x, y, x, y + s, c)
        if (cx_ + 1, cy_) not in cs:
            line(x + s, y, x + s, y + s, c)
    # A dot in every cell, like the stud of a brick.
    for (cx_, cy_) in cells:
        pixel(x0 + cx_ * s + s // 2, y0 + cy_ * s + s // 2, c)


# Two bricks tumbling down between the towers, with speed lines above them.
piece([(0, 0), (0, 1), (0, 2), (1, 2)], 93, 52, 5, 12)
for x in (94, 97, 100):
    recs.append(('L', x, 40, x, 48, STREAK))
piece([(0, 0), (1, 0), (2, 0), (1, 1)], 141, 40, 5, 10)
for x in (143, 148, 153):
    recs.append(('L', x, 35, x, 38, STREAK))

with open(OUT, 'w') as f:
    f.write('; SQZ001.VKT: the skyline drawing, one record a line, in replay order.\n'
            '; L x1 y1 x2 y2 colour = a line, P x y colour = a pixel; relative to the origin.\n'
            '; Written by tools/art/make_drawing.py.\n')
    for r in recs:
        f.write(' '.join(str(v) for v in r) + '\n')
xs = [v for r in recs for v in ((r[1], r[3]) if r[0] == 'L' else (r[1],))]
ys = [v for r in recs for v in ((r[2], r[4]) if r[0] == 'L' else (r[2],))]
print(len(recs), min(xs), max(xs), min(ys), max(ys))
