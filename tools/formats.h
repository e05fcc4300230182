// The game's binary data files: encoders for the build, decoders for the previews.
#pragma once

#include "palette.h"
#include "sources.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct Sprite {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

Bytes encode_sprite(const Sprite& s);
Bytes encode_font(const std::vector<Glyph>& glyphs);
Bytes encode_zones(const std::vector<Zone>& zones);
Bytes encode_drawing(const std::vector<DrawRecord>& records);
Bytes encode_keys(const KeyTable& keys);
Bytes encode_scores(const std::vector<ScoreEntry>& scores);

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& data);

// Decoders throw std::runtime_error on a short or malformed file.
std::vector<Sprite> decode_sprites(const Bytes& data); // one or more records back to back
Palette decode_palette(const Bytes& data);
std::vector<Glyph> decode_font(const Bytes& data);
std::vector<DrawRecord> decode_drawing(const Bytes& data);
std::vector<Zone> decode_zones(const Bytes& data);
