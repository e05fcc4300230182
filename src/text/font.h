// The bitmap font: the font file, the shared font state and glyph drawing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct FontRecord {
    std::array<char, 13> name{};
    std::vector<std::uint8_t> fontptr; // 224 glyphs of width x height bytes; empty before loading
    std::uint8_t firstchar = 32;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

// Font state: global and persistent, each screen sets what it needs before it prints.
extern FontRecord GameFont;        // the program's one font; font.cpp (LoadFnt)
extern FontRecord* CurrentFont;    // the font PutFntChar draws with; font.cpp (SelectFnt)
extern std::int16_t FntColor;      // text colour: a glyph's colour index shifts by FntColor -
                                   // FntColorBase; font.cpp (SetFntColor, "#Np" codes)
extern std::int16_t FntBack;       // background colour, its low 8 bits painted (-2 paints 254);
                                   // font.cpp (SetFntBack, "#Nc" codes)
extern std::uint8_t FntColorBase;  // the glyphs' own base colour, 56; main.cpp at start-up
extern std::int8_t FntCharSpacing; // extra pixels between characters; each screen sets it
extern std::int8_t FntLineSpacing; // extra pixels between lines; each screen sets it

void LoadFnt(const char* name, FontRecord& fs);
void defaultfont_vars(FontRecord& fs);
void SelectFnt(FontRecord& fs);
void SetFntColor(std::int16_t colour);
void SetFntBack(std::int16_t colour);
void PutGlyph(const std::uint8_t* glyph, std::int16_t x, std::int16_t y, std::int16_t w,
              std::int16_t h);
void PutFntChar(std::int16_t x, std::int16_t y, std::uint8_t ch);
void PutFntStr(std::int16_t x, std::int16_t y, const char* text);
std::int16_t FntWidth(const char* text);
// The font's advance and line pitch as the screens lay text out.
int FntAdvance();
