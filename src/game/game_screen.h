// The game screen, the start of a zone and the game-over picture.
#pragma once

#include <array>
#include <cstdint>

// Block pictures of the GAME OVER words, [row][column - 1].
extern const std::array<std::array<std::int8_t, 15>, 20> GameOverPattern;

void DrawGameScreen();
void DrawFloorGradient(std::int16_t x, std::int16_t y, std::int16_t w);
void SetupZone();
void GameOverPicture();
void SetFastTypematic();
