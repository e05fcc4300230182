// Clearing full rows, scoring, levels, the apple and the zone bonus.
#pragma once

#include <cstdint>

// Apple blink pacing: polling passes since the last colour step (steps at 10); 0 at program
// start, never reset by a game; scoring.cpp.
extern std::uint16_t BlinkCount;

void ClearFullRows();
void ClearRow(std::int16_t row);
void ZoneBonus();
void PlaceApple();
void BlinkApple();
void DrawPanel();
