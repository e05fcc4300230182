// Clearing full rows, scoring, levels, the apple and the zone bonus.
#pragma once

#include <cstdint>

extern std::uint16_t BlinkCount;

void ClearFullRows();
void ClearRow(std::int16_t row);
void ZoneBonus();
void PlaceApple();
void BlinkApple();
void DrawPanel();
