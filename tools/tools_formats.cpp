/*
 * Converts between the tools' structures and the bytes of the game's data files. Encoders append
 * to a byte vector through Put16, low byte first; most decoders read the same layout back through
 * a Cursor, which throws when the data ends too soon. The formats carry no signature or version,
 * so a change to an encoder's field order or widths needs the same change in its decoder.
 */
#include "tools_formats.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The cast keeps the low 16 bits, so negative values go out in two's complement: -2 becomes FE FF,
// which S16 reads back as -2.
void Put16(Bytes& out, int v) {
    const auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
}

// Sequential little-endian reader that refuses to run past the end.
struct Cursor {
    // A reference, not a copy: the bytes must outlive the cursor.
    const Bytes& data;
    std::size_t pos = 0;
    bool AtEnd() const { return pos >= data.size(); }
    std::uint8_t U8() {
        if (pos >= data.size()) throw std::runtime_error("file ends inside a record");
        return data[pos++];
    }
    std::int16_t S16() {
        // Two statements fix the order of the reads; within one expression the operands of | could
        // be evaluated in either order.
        const int lo = U8();
        const int hi = U8();
        return static_cast<std::int16_t>(lo | hi << 8);
    }
};

} // namespace

// Width and height, then the pixels by rows: a 13 x 11 sprite takes 4 + 143 = 147 bytes. No record
// length is stored, so a pixel count that disagreed with the size would shift whatever follows.
Bytes EncodeSprite(const Sprite& s) {
    if (s.pixels.size() != static_cast<std::size_t>(s.width) * s.height)
        throw std::runtime_error("sprite pixel count does not match its size");
    Bytes out;
    Put16(out, s.width);
    Put16(out, s.height);
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

Bytes EncodeFont(const std::vector<Glyph>& glyphs) {
    if (glyphs.size() != kGlyphCount) throw std::runtime_error("font needs 224 glyphs");
    Bytes out;
    Put16(out, kGlyphSize);
    Put16(out, kGlyphSize);
    for (const auto& g : glyphs) out.insert(out.end(), g.begin(), g.end());
    return out;
}

// The count comes first, then the cells row by row, 16 bits each.
Bytes EncodeZones(const std::vector<Zone>& zones) {
    Bytes out;
    Put16(out, static_cast<int>(zones.size()));
    for (const auto& z : zones)
        for (const auto& row : z)
            for (const auto cell : row) Put16(out, cell);
    return out;
}

// The type byte decides the length: a line takes 10 bytes, a pixel 6, since its second point is
// left out.
Bytes EncodeDrawing(const std::vector<DrawRecord>& records) {
    Bytes out;
    for (const auto& d : records) {
        out.push_back(d.line ? 1 : 0);
        Put16(out, d.x1);
        Put16(out, d.y1);
        if (d.line) {
            Put16(out, d.x2);
            Put16(out, d.y2);
        }
        out.push_back(d.colour);
    }
    return out;
}

Bytes EncodeKeys(const KeyTable& keys) {
    Bytes out;
    for (const auto k : keys) Put16(out, k);
    return out;
}

// No entry count is written. Each string is preceded by its length, so "ANN" is stored as 03 00
// and three letters, with no terminator.
Bytes EncodeScores(const std::vector<ScoreEntry>& scores) {
    Bytes out;
    for (const auto& e : scores) {
        Put16(out, static_cast<int>(e.score.size()));
        out.insert(out.end(), e.score.begin(), e.score.end());
        Put16(out, static_cast<int>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        Put16(out, e.zone);
        Put16(out, e.set);
    }
    return out;
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier contents. The directory must already exist, or the open fails and this
// throws.
void WriteBytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("write failed: " + path);
}

// Reads records until the data is used up, so one sprite and a whole block set decode alike; empty
// data gives an empty list.
std::vector<Sprite> DecodeSprites(const Bytes& data) {
    Cursor c{data};
    std::vector<Sprite> out;
    while (!c.AtEnd()) {
        Sprite s;
        // S16 is signed; the cast brings sizes above 32767 back to positive, 40000 instead of
        // -25536.
        s.width = static_cast<std::uint16_t>(c.S16());
        s.height = static_cast<std::uint16_t>(c.S16());
        const std::size_t n = static_cast<std::size_t>(s.width) * s.height;
        // Compares with what is left rather than adding to pos, so the sum cannot overflow; pos
        // never exceeds the size here, so the subtraction cannot wrap.
        if (n > data.size() - c.pos) throw std::runtime_error("sprite file too short");
        s.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(c.pos),
                        data.begin() + static_cast<std::ptrdiff_t>(c.pos + n));
        c.pos += n;
        out.push_back(std::move(s));
    }
    return out;
}

// Puts the file's order back into red, green, blue: entry 1 takes red from byte 5, green from 3
// and blue from 4. Bytes after the first 768 are ignored.
Palette DecodePalette(const Bytes& data) {
    if (data.size() < 768) throw std::runtime_error("palette file too short");
    Palette pal{};
    for (int i = 0; i < 256; ++i) pal[i] = {data[3 * i + 2], data[3 * i], data[3 * i + 1]};
    return pal;
}

std::vector<Glyph> DecodeFont(const Bytes& data) {
    Cursor c{data};
    // Reads left to right: the height is read only if the width matched, and both must be consumed
    // before the pixels.
    if (c.S16() != kGlyphSize || c.S16() != kGlyphSize)
        throw std::runtime_error("font is not 10 x 10");
    std::vector<Glyph> glyphs(kGlyphCount);
    for (auto& g : glyphs)
        for (auto& p : g) p = c.U8();
    return glyphs;
}

std::vector<DrawRecord> DecodeDrawing(const Bytes& data) {
    Cursor c{data};
    std::vector<DrawRecord> out;
    while (!c.AtEnd()) {
        const auto type = c.U8();
        // Only the type byte is consumed, and the next byte is taken as a new type.
        if (type > 1) continue; // a one-byte record the player skips
        DrawRecord d;
        d.line = type == 1;
        d.x1 = c.S16();
        d.y1 = c.S16();
        if (d.line) {
            d.x2 = c.S16();
            d.y2 = c.S16();
        }
        d.colour = c.U8();
        out.push_back(d);
    }
    return out;
}

std::vector<Zone> DecodeZones(const Bytes& data) {
    Cursor c{data};
    const int n = c.S16();
    // Checked before the vector is sized from it. Zero is allowed and gives an empty list; a count
    // larger than the data holds throws in the cursor.
    if (n < 0 || n > kMaxZones) throw std::runtime_error("zone count outside 0..100");
    std::vector<Zone> zones(static_cast<std::size_t>(n));
    for (auto& z : zones)
        for (auto& row : z)
            for (auto& cell : row) cell = c.S16();
    return zones;
}
