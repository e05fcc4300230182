// Font file loading and glyph drawing.
#include "text/font.h"

#include "gfx/fatal.h"
#include "pc/pc.h"

#include <cctype>
#include <cstring>
#include <memory>

FontRecord GameFont;
FontRecord* CurrentFont = nullptr;
std::int16_t FntColor = 0;
std::int16_t FntBack = -2;
std::uint8_t FntColorBase = 56;
std::int8_t FntCharSpacing = 0;
std::int8_t FntLineSpacing = 5;

namespace {
// One glyph for each character code from 32 to 255.
constexpr int kGlyphs = 224;
// 224 * 292 is 65408 bytes; 293 would give 65632 and pass 65536.
constexpr int kMaxGlyphBytes = 292; // 224 glyphs must fit one 64 KB block
} // namespace

// The file is a 4-byte header, width and height with the low byte first, followed by the glyphs at
// one byte per pixel.
void LoadFnt(const char* name, FontRecord& fs) {
    std::unique_ptr<std::FILE, DosFileCloser> file(DosOpen(name, "rb"));
    if (!file) FileError("Font file", "Reading");
    fs.name.fill('\0');
    // Copies at most 12 characters; the fill above has already supplied the closing zero.
    for (std::size_t i = 0; i + 1 < fs.name.size() && name[i] != '\0'; ++i)
        fs.name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    std::uint8_t header[4] = {};
    if (std::fread(header, 1, 4, file.get()) != 4) FileError("Font file", "Reading the buffer");
    fs.width = static_cast<std::int16_t>(header[0] | header[1] << 8);
    fs.height = static_cast<std::int16_t>(header[2] | header[3] << 8);
    // Sizes that cannot make a font are refused rather than trusted.
    if (fs.width <= 0 || fs.height <= 0 || fs.width * fs.height > kMaxGlyphBytes)
        FileError("Font file", "Reading the buffer");
    defaultfont_vars(fs);
    // Eight glyphs are read at a time, 28 times. For a 10 x 10 font that is 28 * 800 = 22400
    // bytes, exactly the size defaultfont_vars has just reserved.
    const std::size_t piece = static_cast<std::size_t>(8 * fs.width * fs.height);
    for (std::size_t i = 0; i < kGlyphs / 8; ++i)
        if (std::fread(fs.fontptr.data() + i * piece, 1, piece, file.get()) != piece)
            FileError("Font file", "Reading the buffer");
}

// Needs width and height set beforehand, since they decide the size of the glyph table. It also
// resets the shared text and background colours, not just the record.
void defaultfont_vars(FontRecord& fs) {
    const std::size_t size = static_cast<std::size_t>(fs.width) * fs.height * kGlyphs;
    Allocate("'fs->fontptr' in 'defaultfont_vars'", static_cast<std::uint32_t>(size),
             [&] { fs.fontptr.assign(size, 0); });
    fs.firstchar = 32;
    FntColor = 0;
    FntBack = -2;
}

// Keeps a pointer to the record, which must therefore outlive its use as the current font.
void SelectFnt(FontRecord& fs) {
    CurrentFont = &fs;
}
void SetFntColor(std::int16_t colour) {
    FntColor = colour;
}
void SetFntBack(std::int16_t colour) {
    FntBack = colour;
}

// Paints the whole cell, background included, so new text covers old text without clearing. A
// pixel of 58 with FntColor 80 and a base of 56 becomes 82; a pixel of 0 takes the low byte of
// FntBack.
void PutGlyph(const std::uint8_t* glyph, std::int16_t x, std::int16_t y, std::int16_t w,
              std::int16_t h) {
    auto vga = VgaMemory();
    for (int r = 0; r < h; ++r) {
        const int sy = y + r;
        for (int k = 0; k < w; ++k) {
            const int sx = x + k;
            // Cells crossing the screen edge are clipped.
            if (sx < 0 || sx >= kScreenWidth || sy < 0 || sy >= kScreenHeight) continue;
            const std::uint8_t p = glyph[r * w + k];
            vga[static_cast<std::size_t>(sy * kScreenWidth + sx)] =
                p != 0 ? static_cast<std::uint8_t>(p + FntColor - FntColorBase)
                       : static_cast<std::uint8_t>(FntBack);
        }
    }
}

// Control codes and a font without glyphs draw nothing. In a 10 x 10 font 'A' (65) is glyph 33 and
// starts at byte 3300.
void PutFntChar(std::int16_t x, std::int16_t y, std::uint8_t ch) {
    const FontRecord* f = CurrentFont;
    if (f == nullptr || ch < 32 || f->fontptr.empty()) return;
    const std::size_t glyphBytes = static_cast<std::size_t>(f->width) * f->height;
    const std::size_t offset = glyphBytes * static_cast<std::size_t>(ch - 32);
    if (offset + glyphBytes > f->fontptr.size()) return;
    PutGlyph(f->fontptr.data() + offset, x, y, f->width, f->height);
}

int FntAdvance() {
    return CurrentFont ? CurrentFont->width + FntCharSpacing : 0;
}

void PutFntStr(std::int16_t x, std::int16_t y, const char* text) {
    const int a = FntAdvance();
    const int total = static_cast<int>(std::strlen(text)) * a;
    // Comparing pixels rather than characters means that a zero advance, as with no font selected,
    // draws nothing.
    for (int i = 0; i * a < total; ++i)
        PutFntChar(static_cast<std::int16_t>(x + i * a), y, static_cast<std::uint8_t>(text[i]));
}

// Counts every character at the full advance, so inline colour codes would be measured as if they
// were visible.
std::int16_t FntWidth(const char* text) {
    return static_cast<std::int16_t>(static_cast<int>(std::strlen(text)) * FntAdvance());
}
