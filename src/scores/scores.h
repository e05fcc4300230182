// The ten best scores: table, file, screen and the entry of a new record.
#pragma once

#include <cstdint>

void ReadScores();
void WriteScores();
// Enters a new result in the score file: read again, the entry inserted where it ranks now (if
// it still does), written back; safe while another copy of the game saves too.
void SaveRecord(std::uint32_t score, const char* name, std::int16_t zone, std::int16_t set);
void ShowScores();
void EnterRecord(std::uint32_t score, std::uint16_t zone, std::int16_t set);
