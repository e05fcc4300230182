// One game cycle: menu, game screen, the falling pieces and the end of the game.
#pragma once

#include <cstdint>

void PlayGame();
void SpawnNextPiece(std::int16_t& column, std::int16_t& row);
void ShowTime();
// Polling passes per row at this level for this speed unit (low 16 bits, as the loop counts).
std::int16_t FallCountdown(std::int16_t level, std::int16_t delayUnit);
// A piece type of the chosen set, 0..PieceCount - 1.
std::int16_t RandomPieceType();
// The passes of one row's countdown: timer, apple, and the playing keys acting on the piece.
void FallPasses(std::int16_t& column, std::int16_t row);
void SoundBox();
void PauseBox();
