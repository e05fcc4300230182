// The ten best scores: table, file, screen and the entry of a new record.
#pragma once

#include <cstdint>

void ReadScores();
void WriteScores();
void ShowScores();
void EnterRecord(std::uint32_t score, std::uint16_t zone, std::int16_t set);
