/*
 * Parses text sources into the tables the header declares, checking the range of each number
 * before it is narrowed to its stored type. Each reader builds its own LineReader, which holds the
 * open stream and a running line count, so calls share no state. Record and heading lines come
 * through NextContent, while grid rows come through Next so that their width can be checked
 * exactly. A failed check leaves as an exception, so a partly filled table is never returned.
 * Checks on a whole source run after its last line and name only the path.
 */
#include "tools_sources.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The source file as lines, with '#' comments (outside grids) and trailing blanks removed by
// the callers that want it.
struct LineReader {
    std::string path;
    std::ifstream in;
    // Number of the line last read, counting from 1. Next() raises it for skipped lines and grid
    // rows too, so Fail() points at the true place in the file.
    int number = 0;

    explicit LineReader(const std::string& p) : path(p), in(p) {
        // Without this test an unreadable file would look like an empty one, which
        // ReadDrawingSource accepts.
        if (!in) throw std::runtime_error("cannot open " + p);
    }
    bool Next(std::string& line) {
        while (std::getline(in, line)) {
            ++number;
            // Drops the '\r' left by CRLF line ends; otherwise a ten-cell glyph row would measure
            // 11 and be refused.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        return false;
    }
    // Next line that is neither blank nor a comment, with any ';' comment cut off. Grid rows
    // are read with Next() and keep every character.
    bool NextContent(std::string& line) {
        while (Next(line)) {
            // With no ';' in the line, find() gives npos and substr() keeps the whole line.
            line = line.substr(0, line.find(';'));
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            return true;
        }
        return false;
    }
    // Being noreturn, it lets callers end a branch with Fail() and need no return value or
    // fallback after it.
    [[noreturn]] void Fail(const std::string& msg) const {
        throw std::runtime_error(path + ":" + std::to_string(number) + ": " + msg);
    }
};

// Base 0 lets the prefix choose the radix: "65" and "0x41" both give 65, but "010" gives 8.
long ParseNumber(LineReader& r, const std::string& word) {
    try {
        std::size_t used = 0;
        const long v = std::stol(word, &used, 0);
        // stol stops at the first character it can't use: "12x" gives used 2 against size 3, so
        // the word is refused.
        if (used != word.size()) r.Fail("not a number: " + word);
        return v;
    } catch (const std::logic_error&) {
        // Reached when stol finds no digits or the value overflows long. The error thrown by
        // Fail() above is a runtime_error, so it isn't caught here.
        r.Fail("not a number: " + word);
    }
}

std::vector<std::string> WordsOf(const std::string& line) {
    std::istringstream s(line);
    std::vector<std::string> w;
    for (std::string t; s >> t;) w.push_back(t);
    return w;
}

} // namespace

// Font: "char N" (N the code, decimal) followed by ten rows of ten cells: '.' no ink, '#' the
// body ink 56, '+' one step above it (57), '-' one step below (55).
std::vector<Glyph> ReadFontSource(const std::string& path) {
    LineReader r(path);
    std::vector<Glyph> glyphs(kGlyphCount);
    std::vector<bool> seen(kGlyphCount, false);
    std::string line;
    while (r.NextContent(line)) {
        const auto w = WordsOf(line);
        if (w.size() < 2 || w[0] != "char") r.Fail("expected 'char CODE'");
        const long code = ParseNumber(r, w[1]);
        if (code < 32 || code > 255) r.Fail("character code outside 32..255");
        const int g = static_cast<int>(code) - 32;
        if (seen[g]) r.Fail("character defined twice");
        seen[g] = true;
        // The ten rows must follow the heading directly, since a blank or comment line between
        // them would be taken as a row.
        for (int row = 0; row < kGlyphSize; ++row) {
            if (!r.Next(line)) r.Fail("glyph ends early");
            if (line.size() != kGlyphSize) r.Fail("glyph row must be 10 cells wide");
            for (int col = 0; col < kGlyphSize; ++col) {
                std::uint8_t v = 0;
                switch (line[col]) {
                case '.': v = 0; break;
                case '#': v = 56; break;
                case '+': v = 57; break;
                case '-': v = 55; break;
                default: r.Fail(std::string("unknown glyph cell '") + line[col] + "'");
                }
                // Cells are stored row by row: row 2, column 3 lands at index 23.
                glyphs[g][row * kGlyphSize + col] = v;
            }
        }
    }
    // Every code needs a glyph, in whatever order the file gives them. The first gap is reported
    // as a code, so index 33 is named as 65.
    const auto missing = std::find(seen.begin(), seen.end(), false);
    if (missing != seen.end())
        throw std::runtime_error(path + ": no glyph for code " +
                                 std::to_string(32 + (missing - seen.begin())));
    return glyphs;
}

// Zones: for every zone a line "zone" and ten rows of fifteen cells: '.' empty, '0'..'9' and
// 'a'..'e' block pictures 0..14.
std::vector<Zone> ReadZoneSource(const std::string& path) {
    LineReader r(path);
    std::vector<Zone> zones;
    std::string line;
    while (r.NextContent(line)) {
        const auto w = WordsOf(line);
        if (w.size() != 1 || w[0] != "zone") r.Fail("expected 'zone'");
        Zone z{};
        for (int row = 0; row < kZoneRows; ++row) {
            if (!r.Next(line)) r.Fail("zone ends early");
            if (line.size() != kZoneColumns) r.Fail("zone row must be 15 cells wide");
            for (int col = 0; col < kZoneColumns; ++col) {
                const char c = line[col];
                // -1 marks an empty cell, because 0 is already a block picture. Letters carry on
                // after the digits, so 'e' becomes 10 + 4 = 14.
                std::int16_t v = -1;
                if (c >= '0' && c <= '9')
                    v = static_cast<std::int16_t>(c - '0');
                else if (c >= 'a' && c <= 'e')
                    v = static_cast<std::int16_t>(10 + c - 'a');
                else if (c != '.')
                    r.Fail(std::string("unknown zone cell '") + c + "'");
                z[row][col] = v;
            }
        }
        zones.push_back(z);
    }
    if (zones.empty() || zones.size() > kMaxZones)
        throw std::runtime_error(path + ": a zone set holds 1..100 zones");
    return zones;
}

// Drawing: "L x1 y1 x2 y2 colour" for a line, "P x y colour" for a pixel.
std::vector<DrawRecord> ReadDrawingSource(const std::string& path) {
    LineReader r(path);
    std::vector<DrawRecord> out;
    std::string line;
    auto coord = [&](const std::string& s) {
        const long v = ParseNumber(r, s);
        if (v < -32768 || v > 32767) r.Fail("coordinate out of 16-bit range");
        return static_cast<std::int16_t>(v);
    };
    auto colour = [&](const std::string& s) {
        const long v = ParseNumber(r, s);
        if (v < 0 || v > 255) r.Fail("colour outside 0..255");
        return static_cast<std::uint8_t>(v);
    };
    // A source with no records is valid and gives an empty list. Records keep file order.
    while (r.NextContent(line)) {
        const auto w = WordsOf(line);
        DrawRecord d;
        if (w.size() == 6 && w[0] == "L") {
            // Braced initialisers run left to right, so the first bad field on the line is the one
            // reported.
            d = {true, coord(w[1]), coord(w[2]), coord(w[3]), coord(w[4]), colour(w[5])};
        } else if (w.size() == 4 && w[0] == "P") {
            d = {false, coord(w[1]), coord(w[2]), 0, 0, colour(w[3])};
        } else {
            r.Fail("expected 'L x1 y1 x2 y2 colour' or 'P x y colour'");
        }
        out.push_back(d);
    }
    return out;
}

// Keys: one "action code" line for each of left, right, rotate, down, sound, pause.
KeyTable ReadKeysSource(const std::string& path) {
    // The order here fixes the layout of KeyTable: "rotate" fills keys[2] wherever its line stands
    // in the file. Reordering the names would change what each slot means.
    static constexpr std::array<const char*, 6> names{"left", "right", "rotate",
                                                      "down", "sound", "pause"};
    LineReader r(path);
    KeyTable keys{};
    std::array<bool, 6> seen{};
    std::string line;
    while (r.NextContent(line)) {
        const auto w = WordsOf(line);
        if (w.size() != 2) r.Fail("expected 'action code'");
        const auto it =
            std::find_if(names.begin(), names.end(), [&](const char* n) { return w[0] == n; });
        if (it == names.end()) r.Fail("unknown action " + w[0]);
        const auto i = static_cast<std::size_t>(it - names.begin());
        if (seen[i]) r.Fail("action given twice");
        const long v = ParseNumber(r, w[1]);
        if (v < 0 || v > 0xFFFF) r.Fail("key code outside 16 bits");
        keys[i] = static_cast<std::uint16_t>(v);
        seen[i] = true;
    }
    // The table starts as zeros, so a missing action would otherwise pass for key code 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!seen[i]) throw std::runtime_error(path + ": no key for " + names[i]);
    return keys;
}

// Scores: "score zone set name..." with set STD, EXT or PRO; exactly ten lines, best first.
std::vector<ScoreEntry> ReadScoresSource(const std::string& path) {
    LineReader r(path);
    std::vector<ScoreEntry> out;
    std::string line;
    while (r.NextContent(line)) {
        std::istringstream s(line);
        std::string score, zone, set, name;
        s >> score >> zone >> set;
        // The name is the rest of the line after leading blanks, so it may contain spaces. If any
        // field is missing, the name stays empty, and the one test below catches every short line.
        std::getline(s >> std::ws, name);
        if (name.empty()) r.Fail("expected 'score zone set name'");
        // Nine digits at most keep the stoul calls below within even a 32-bit unsigned long. A
        // lone "0" is allowed; "007" is not.
        if (score.size() > 9 || !std::all_of(score.begin(), score.end(), ::isdigit) ||
            (score.size() > 1 && score[0] == '0'))
            r.Fail("score must be 1..9 digits without leading zeros");
        if (name.size() > 19) r.Fail("name longer than 19 characters");
        const long z = ParseNumber(r, zone);
        if (z < 1 || z > 100) r.Fail("zone outside 1..100");
        static constexpr std::array<const char*, 3> sets{"STD", "EXT", "PRO"};
        const auto it =
            std::find_if(sets.begin(), sets.end(), [&](const char* n) { return set == n; });
        if (it == sets.end()) r.Fail("set must be STD, EXT or PRO");
        // Compared as numbers, since as text "900" would sort above "1000". Equal neighbours pass.
        if (!out.empty() && std::stoul(out.back().score) < std::stoul(score))
            r.Fail("scores must descend");
        // The score stays text, the zone stays counted from 1, and the set becomes its index: STD
        // 0, EXT 1, PRO 2.
        out.push_back({score, name, static_cast<std::int16_t>(z),
                       static_cast<std::int16_t>(it - sets.begin())});
    }
    if (out.size() != 10) throw std::runtime_error(path + ": need exactly ten entries");
    return out;
}
