// Readers for the text sources under data/: font grids, zone grids, the line drawing, keys and
// scores. Every reader throws std::runtime_error naming the file and line of a fault.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kGlyphSize = 10;
inline constexpr int kGlyphCount = 224; // codes 32..255
using Glyph = std::array<std::uint8_t, kGlyphSize * kGlyphSize>;

inline constexpr int kZoneRows = 10;
inline constexpr int kZoneCols = 15;
using Zone = std::array<std::int16_t, kZoneRows * kZoneCols>;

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

std::vector<Glyph> read_font_source(const std::string& path);
std::vector<Zone> read_zone_source(const std::string& path);
std::vector<DrawRecord> read_drawing_source(const std::string& path);
KeyTable read_keys_source(const std::string& path);
std::vector<ScoreEntry> read_scores_source(const std::string& path);
