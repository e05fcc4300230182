"""Reads data/palette.txt, the rules the game's 256 colours are built from.

The data tool (tools/tools_palette.cpp) builds BRIKFALL.PAL from the same rules; this copy gives the
art scripts the colours for their PNGs and the entry numbers of the named ramps.
"""
import os

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data',
                      'palette.txt')


def dac8(v):
    """The 8-bit level the DAC shows for a 6-bit intensity."""
    v = int(v) & 63
    return (v << 2) | (v >> 4)


def channel_linear(c8):
    s = c8 / 255.0
    return s / 12.92 if s <= 0.04045 else ((s + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    """Relative luminance of a 6-bit colour as the DAC shows it."""
    r, g, b = (channel_linear(dac8(v)) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def _lum_continuous(rgb):
    r, g, b = (channel_linear(min(255.0, v * 255.0 / 63.0)) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def _mix(c, t):
    """t < 0 darkens towards black, t > 0 lightens towards white, by |t| of the way."""
    if t < 0:
        return [v * (1.0 + t) for v in c]
    return [v + (63.0 - v) * t for v in c]


def _at_luminance(c, target):
    lo, hi = -1.0, 1.0
    for _ in range(60):
        mid = (lo + hi) / 2
        if _lum_continuous(_mix(c, mid)) < target:
            lo = mid
        else:
            hi = mid
    return _mix(c, (lo + hi) / 2)


def _stop(tok, names, where):
    if ',' in tok:
        parts = tok.split(',')
        if len(parts) != 3:
            raise ValueError(f'{where}: colour {tok} needs three intensities')
        return [float(int(p)) for p in parts]
    for op in ('@', '+', '-'):
        if op in tok:
            name, arg = tok.split(op, 1)
            if name not in names:
                raise ValueError(f'{where}: no colour named {name}')
            c = names[name]
            if op == '@':
                return _at_luminance(c, float(arg))
            f = float(arg) / 100.0
            return _mix(c, f if op == '+' else -f)
    if tok not in names:
        raise ValueError(f'{where}: no colour named {tok}')
    return list(names[tok])


def read_rules(path=SOURCE):
    """Returns (palette, ramps): 256 (r, g, b) 6-bit entries, and each named run of entries."""
    names, ramps = {}, {}
    pal = [None] * 256
    with open(path) as f:
        for n, raw in enumerate(f, 1):
            line = raw.split(';', 1)[0].split()
            where = f'{path}:{n}'
            if not line:
                continue
            if line[0] == 'colour':
                if len(line) != 5:
                    raise ValueError(f'{where}: colour NAME R G B')
                names[line[1]] = [float(int(v)) for v in line[2:5]]
                continue
            span, label, stops = line[0], None, line[1:]
            if stops and stops[0].endswith(':'):
                label, stops = stops[0][:-1], stops[1:]
            first, _, last = span.partition('-')
            first = int(first)
            last = int(last) if last else first
            if not (0 <= first <= last <= 255) or not stops:
                raise ValueError(f'{where}: entries FIRST[-LAST] then one or more colours')
            cols = [_stop(t, names, where) for t in stops]
            count = last - first + 1
            for i in range(count):
                if len(cols) == 1 or count == 1:
                    c = cols[0]
                else:
                    pos = i * (len(cols) - 1) / (count - 1)
                    k = min(int(pos), len(cols) - 2)
                    t = pos - k
                    c = [a + (b - a) * t for a, b in zip(cols[k], cols[k + 1])]
                if pal[first + i] is not None:
                    raise ValueError(f'{where}: entry {first + i} is given twice')
                pal[first + i] = tuple(max(0, min(63, int(v + 0.5))) for v in c)
            if label:
                ramps.setdefault(label, []).extend(range(first, last + 1))
    missing = [i for i, c in enumerate(pal) if c is None]
    if missing:
        raise ValueError(f'{path}: entries without a colour: {missing}')
    return pal, ramps
