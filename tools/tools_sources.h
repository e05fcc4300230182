// Readers for the text sources under data/: font grids, zone grids, the line drawing, keys and
// scores. Every reader throws std::runtime_error naming the file and line of a fault.
#pragma once

// A zone as the game holds and stores it: kZoneRows rows of kZoneColumns cells, row by row.
#include "zones/zone_table.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kGlyphSize = 10;
inline constexpr int kGlyphCount = 224; // codes 32..255
using Glyph = std::array<std::uint8_t, kGlyphSize * kGlyphSize>;

struct DrawRecord {
    bool line = true; // false: a single pixel at (x1, y1)
    std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::uint8_t colour = 0;
};

using KeyTable = std::array<std::uint16_t, 6>;

struct ScoreEntry {
    std::string score;
    std::string name;
    std::int16_t zone = 1;
    std::int16_t set = 0;
};

std::vector<Glyph> ReadFontSource(const std::string& path);
std::vector<Zone> ReadZoneSource(const std::string& path);
std::vector<DrawRecord> ReadDrawingSource(const std::string& path);
KeyTable ReadKeysSource(const std::string& path);
std::vector<ScoreEntry> ReadScoresSource(const std::string& path);
