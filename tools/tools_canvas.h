// A small framebuffer of palette indices for the previews, with the drawing rules the game
// screens use (line stepping, framed panels, font colour arithmetic).
#pragma once

#include "tools_formats.h"

#include <cstdint>
#include <string>
#include <vector>

struct Canvas {
    int width;
    int height;
    std::vector<std::uint8_t> px;

    Canvas(int w, int h, std::uint8_t fill = 0)
        : width(w), height(h), px(static_cast<std::size_t>(w) * h, fill) {}

    void Put(int x, int y, int c) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            px[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(c);
    }
    std::uint8_t Get(int x, int y) const {
        return (x >= 0 && y >= 0 && x < width && y < height)
                   ? px[static_cast<std::size_t>(y) * width + x]
                   : 0;
    }
    void Fill(int x1, int y1, int x2, int y2, int c);
    // Clipped to the rectangle (cx1, cy1)-(cx2, cy2), the game's stepping.
    void Line(int x1, int y1, int x2, int y2, int c, int cx1 = 0, int cy1 = 0, int cx2 = 319,
              int cy2 = 199);
    void Panel3D(int x, int y, int w, int h, int fillColour, int frame, int step, int frames);
    void Blit(const Sprite& s, int x, int y, bool transparentZero = false);
    void DrawGlyph(const Glyph& g, int x, int y, int text, int back);
    // Text with the "#Np" / "#Nc" colour codes and line breaks, 10-pixel pitch.
    void Print(const std::vector<Glyph>& font, int x, int y, const std::string& text);
    void Drawing(const std::vector<DrawRecord>& recs, int ox, int oy);
    int textColour = 56;
    int backColour = 0;
};

// Saves the canvas through the palette, each pixel scaled up to scale x scale.
void SavePng(const Canvas& c, const Palette& pal, int scale, const std::string& path);
