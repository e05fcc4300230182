// The well, its cells and the falling piece's shape.
#pragma once

#include <array>
#include <cstdint>

constexpr int kWellColumns = 17;
constexpr int kWellRows = 21;
// Column by column: the cell of column c, row r is element c * 21 + r.
extern std::array<std::int16_t, kWellColumns * kWellRows> Playfield;
extern std::array<std::array<std::int16_t, 4>, 4> PieceBox; // [column offset][row offset]
extern std::int16_t PieceSize;

void DrawCell(std::int16_t column, std::int16_t row, std::int16_t code);
void SetPieceShape(std::int16_t type);
void DrawPiece(std::int16_t column, std::int16_t row, std::int16_t code);
void ErasePiece(std::int16_t column, std::int16_t row);
std::int16_t BlockedBelow(std::int16_t column, std::int16_t row);
std::int16_t BlockedLeft(std::int16_t column, std::int16_t row);
std::int16_t BlockedRight(std::int16_t column, std::int16_t row);
std::int16_t RotatePiece(std::int16_t column, std::int16_t row);
