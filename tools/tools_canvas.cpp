/*
 * Draws shapes, sprites and text as palette indices, and turns them into RGB only when the canvas
 * is saved. Pixels are stored through Put, which drops those outside the canvas, so a shape may
 * hang over an edge; later drawing covers earlier. Print keeps its current colours in the canvas,
 * so a colour code stays in force for later calls.
 */
#include "tools_canvas.h"

#include "tools_png.h"

#include <cctype>
#include <cstdlib>

// Both corners are included; if x2 < x1 or y2 < y1 nothing is drawn.
void Canvas::Fill(int x1, int y1, int x2, int y2, int c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) Put(x, y, c);
}

// Each axis adds its distance to an error sum and steps once the sum exceeds n, the longer
// distance. The test is strict, so the first pass never steps and the start is drawn twice; hence
// n + 2 passes. From x 0 to 3 the passes draw 0, 0, 1, 2, 3.
void Canvas::Line(int x1, int y1, int x2, int y2, int c, int cx1, int cy1, int cx2, int cy2) {
    int dx = x2 - x1, dy = y2 - y1;
    const int sx = dx > 0 ? 1 : dx < 0 ? -1 : 0;
    const int sy = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    dx = std::abs(dx);
    dy = std::abs(dy);
    const int n = dx > dy ? dx : dy;
    int ex = 0, ey = 0, x = x1, y = y1;
    for (int i = 0; i < n + 2; ++i) {
        if (x >= cx1 && x <= cx2 && y >= cy1 && y <= cy2) Put(x, y, c);
        ex += dx;
        ey += dy;
        if (ex > n) {
            ex -= n;
            x += sx;
        }
        if (ey > n) {
            ey -= n;
            y += sy;
        }
    }
}

// The far edges are x + w and y + h inclusive, so the panel covers w + 1 by h + 1 pixels. The fill
// reaches under the innermost frame, which is drawn over it.
void Canvas::Panel3D(int x, int y, int w, int h, int fillColour, int frame, int step, int frames) {
    const int k = frames - 1;
    Fill(x + k, y + k, x + w - k, y + h - k, fillColour);
    int c = frame;
    for (int i = 0; i < frames; ++i) {
        for (int xx = x + i; xx <= x + w - i; ++xx) {
            Put(xx, y + i, c);
            Put(xx, y + h - i, c);
        }
        for (int yy = y + i; yy <= y + h - i; ++yy) {
            Put(x + i, yy, c);
            Put(x + w - i, yy, c);
        }
        // Frames run from the outside in: frame 20, step 2, frames 3 gives 20, 22, 24. The mask
        // wraps the colour within 0..255, for a negative step as well.
        c = (c + step) & 0xFF;
    }
}

void Canvas::Blit(const Sprite& s, int x, int y, bool transparentZero) {
    for (int r = 0; r < s.height; ++r)
        for (int k = 0; k < s.width; ++k) {
            const int p = s.pixels[static_cast<std::size_t>(r) * s.width + k];
            if (p != 0 || !transparentZero) Put(x + k, y + r, p);
        }
}

void Canvas::DrawGlyph(const Glyph& g, int x, int y, int text, int back) {
    for (int r = 0; r < kGlyphSize; ++r)
        for (int k = 0; k < kGlyphSize; ++k) {
            const int p = g[r * kGlyphSize + k];
            // Glyph pixels are colours relative to 56: with text 80, a pixel of 58 becomes 82, and
            // with text 56 it is unchanged. Zero pixels paint the back colour, so a glyph covers
            // what was beneath it.
            Put(x + k, y + r, p != 0 ? (p + text - 56) & 0xFF : back & 0xFF);
        }
}

void Canvas::Print(const std::vector<Glyph>& font, int x, int y, const std::string& text) {
    int cx = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        // A doubled # skips its first character and falls through to draw a single one.
        if (ch == '#' && i + 1 < text.size() && text[i + 1] == '#') {
            ++i;
        } else if (ch == '#' && i + 1 < text.size() && std::isdigit(text[i + 1])) {
            int v = 0;
            std::size_t j = i + 1;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                v = v * 10 + (text[j++] - '0');
            if (j < text.size() && (text[j] == 'p' || text[j] == 'c')) {
                (text[j] == 'p' ? textColour : backColour) = v;
                // Leaves i on the letter, and the loop's step moves past it: "#60pA" sets the text
                // colour to 60 and draws A. Digits with no p or c after them change nothing, and
                // the # is drawn as text.
                i = j;
                continue;
            }
        } else if (ch == '\n' || ch == '\r') {
            cx = x;
            y += kGlyphSize;
            continue;
        }
        // Where char is signed, codes from 128 up are negative in text[i], so ch is tested too.
        // Other control codes draw nothing and take no width.
        if (text[i] >= 32 || ch >= 128) {
            DrawGlyph(font[static_cast<unsigned char>(text[i]) - 32], cx, y, textColour,
                      backColour);
            cx += kGlyphSize;
        }
    }
}

void Canvas::Drawing(const std::vector<DrawRecord>& recs, int ox, int oy) {
    for (const auto& d : recs) {
        if (d.line)
            Line(d.x1 + ox, d.y1 + oy, d.x2 + ox, d.y2 + oy, d.colour);
        else
            Put(d.x1 + ox, d.y1 + oy, d.colour);
    }
}

void SavePng(const Canvas& c, const Palette& pal, int scale, const std::string& path) {
    const int w = c.width * scale, h = c.height * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    // 6-bit DAC values shown as 8-bit, the way the card's output looks.
    auto to8 = [](int v) { return static_cast<std::uint8_t>((v & 63) * 255 / 63); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division maps each block of scale x scale output pixels to one canvas pixel:
            // at scale 3, x 3 to 5 all read column 1.
            const Rgb& col = pal[c.Get(x / scale, y / scale)];
            auto* o = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            o[0] = to8(col.r);
            o[1] = to8(col.g);
            o[2] = to8(col.b);
        }
    WriteRgbPng(path, w, h, rgb);
}
