// The well, its cells and the falling piece's shape.
#pragma once

#include <array>
#include <cstdint>

// The well's array: the 15 playing columns between two walls (columns 0 and 16), and the 20
// playing rows above the floor (row 20).
constexpr int kWellPlayingColumns = 15;
constexpr int kWellColumns = kWellPlayingColumns + 2; // the two walls
constexpr int kWellRows = 21;
// Column by column: the cell of column c, row r is element c * 21 + r.
extern std::array<std::int16_t, kWellColumns * kWellRows> Playfield;
// The current piece's shape: 1 where the piece has a cell, 0 elsewhere; playfield.cpp
// (SetPieceShape).
extern std::array<std::array<std::int16_t, 4>, 4> PieceBox; // [column offset][row offset]
extern std::int16_t PieceSize; // side of the used square of PieceBox, 1..4; playfield.cpp

constexpr std::int16_t kEmptyCell = -1;
constexpr std::int16_t kAppleCell = 100;
constexpr std::int16_t kPreviewEraser = -1; // the piece type that covers the whole 4 x 4 box

void DrawCell(std::int16_t column, std::int16_t row, std::int16_t code);
// DrawCell's picture alone, stored nowhere: for screens with a lattice of their own.
void DrawCellPicture(std::int16_t column, std::int16_t row, std::int16_t code);
// The code of a cell; outside the array, the walls and the floor (occupied), or empty above it.
std::int16_t CellCode(int column, int row);
void SetPieceShape(std::int16_t type);
void DrawPiece(std::int16_t column, std::int16_t row, std::int16_t code);
void ErasePiece(std::int16_t column, std::int16_t row);
std::int16_t BlockedBelow(std::int16_t column, std::int16_t row);
std::int16_t BlockedLeft(std::int16_t column, std::int16_t row);
std::int16_t BlockedRight(std::int16_t column, std::int16_t row);
std::int16_t RotatePiece(std::int16_t column, std::int16_t row);
