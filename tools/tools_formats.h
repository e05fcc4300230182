// The game's binary data files: encoders for the build, decoders for the previews.
#pragma once

#include "tools_palette.h"
#include "tools_sources.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct Sprite {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

Bytes EncodeSprite(const Sprite& s);
Bytes EncodeFont(const std::vector<Glyph>& glyphs);
Bytes EncodeZones(const std::vector<Zone>& zones);
Bytes EncodeDrawing(const std::vector<DrawRecord>& records);
Bytes EncodeKeys(const KeyTable& keys);
Bytes EncodeScores(const std::vector<ScoreEntry>& scores);

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& data);

// Decoders throw std::runtime_error on a short or malformed file.
std::vector<Sprite> DecodeSprites(const Bytes& data); // one or more records back to back
Palette DecodePalette(const Bytes& data);
std::vector<Glyph> DecodeFont(const Bytes& data);
std::vector<DrawRecord> DecodeDrawing(const Bytes& data);
std::vector<Zone> DecodeZones(const Bytes& data);
