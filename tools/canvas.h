// A small framebuffer of palette indices for the previews, with the drawing rules the game
// screens use (line stepping, framed panels, font colour arithmetic).
#pragma once

#include "formats.h"

#include <cstdint>
#include <string>
#include <vector>

struct Canvas {
    int width;
    int height;
    std::vector<std::uint8_t> px;

    Canvas(int w, int h, std::uint8_t fill = 0)
        : width(w), height(h), px(static_cast<std::size_t>(w) * h, fill) {}

    void put(int x, int y, int c) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            px[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(c);
    }
    std::uint8_t get(int x, int y) const {
        return (x >= 0 && y >= 0 && x < width && y < height)
                   ? px[static_cast<std::size_t>(y) * width + x]
                   : 0;
    }
    void fill(int x1, int y1, int x2, int y2, int c);
    // Clipped to the rectangle (cx1, cy1)-(cx2, cy2), the game's stepping.
    void line(int x1, int y1, int x2, int y2, int c, int cx1 = 0, int cy1 = 0, int cx2 = 319,
              int cy2 = 199);
    void panel3d(int x, int y, int w, int h, int fill_colour, int frame, int step, int frames);
    void blit(const Sprite& s, int x, int y, bool transparent_zero = false);
    void glyph(const Glyph& g, int x, int y, int text, int back);
    // Text with the "#Np" / "#Nc" colour codes and line breaks, 10-pixel pitch.
    void print(const std::vector<Glyph>& font, int x, int y, const std::string& text);
    void drawing(const std::vector<DrawRecord>& recs, int ox, int oy);
    int text_colour = 56;
    int back_colour = 0;
};

// Saves the canvas through the palette, each pixel scaled up to scale x scale.
void save_png(const Canvas& c, const Palette& pal, int scale, const std::string& path);
