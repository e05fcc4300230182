// The ten best results as the score file and the high-score screen hold them.
#pragma once

#include <array>
#include <cstdint>

struct HighScore {
    // Decimal digits, no sign or leading zeros; room for the ten digits of the largest score.
    std::array<char, 11> score{};
    std::array<char, 20> name{}; // as entered, upper case
    std::int16_t zone = 0;       // zone in play at the end, from 1
    std::int16_t set = 0;        // block set 0..2
};

// Best first; scores.cpp (score file), score_screens.cpp (a new record).
extern std::array<HighScore, 10> HighScoreTable;

// The place a new score takes (ties go below), or -1 when it beats no entry.
int RecordPlace(std::uint32_t score);
// Moves the entries from place down one (the last is dropped) and stores the new one there.
void InsertRecord(int place, std::uint32_t score, const char* name, std::int16_t zone,
                  std::int16_t set);
// An entry's score text as a number: its leading digits, none giving 0, capped at 32 bits.
std::uint32_t ScoreValue(const HighScore& entry);
