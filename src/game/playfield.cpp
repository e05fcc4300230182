// The well's cells, the piece shapes, the collision tests and the rotation.
#include "game/playfield.h"

#include "game/scoring.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"

#include <cstddef>

std::array<std::int16_t, kWellColumns * kWellRows> Playfield{};
std::array<std::array<std::int16_t, 4>, 4> PieceBox{};
std::int16_t PieceSize = 1;

namespace {

struct PieceShape {
    std::int16_t size;
    std::array<const char*, 4> rows; // 'X' a set element; row j, character i
};

// Types 0..14 as the three piece sets use them.
constexpr std::array<PieceShape, 15> kShapes{{
    {3, {".X.", "XXX", "...", ""}},
    {3, {"...", "X..", "XXX", ""}},
    {4, {"....", "XXXX", "....", "...."}},
    {3, {"...", ".XX", "XX.", ""}},
    {3, {"...", "..X", "XXX", ""}},
    {2, {"XX", "XX", "", ""}},
    {3, {"...", "XX.", ".XX", ""}},
    {3, {"XXX", ".X.", ".X.", ""}},
    {2, {"XX", "..", "", ""}},
    {3, {"...", "XXX", "...", ""}},
    {2, {"XX", ".X", "", ""}},
    {1, {"X", "", "", ""}},
    {3, {"...", "X..", "..X", ""}},
    {3, {"..X", "X..", "...", ""}},
    {4, {"....", "XXXX", "...X", "...."}},
}};

bool InArray(int column, int row) {
    return column >= 0 && column < kWellColumns && row >= 0 && row < kWellRows;
}

std::size_t Index(int column, int row) {
    return static_cast<std::size_t>(column) * kWellRows + static_cast<std::size_t>(row);
}

bool Occupied(int column, int row) {
    return CellCode(column, row) >= 0;
}

bool Set(int i, int j) {
    if (i < 0 || j < 0 || i >= 4 || j >= 4) return false;
    return PieceBox[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != 0;
}

} // namespace

std::int16_t CellCode(int column, int row) {
    if (InArray(column, row)) return Playfield[Index(column, row)];
    // Above the well is open; beside and below it stand the walls and the floor.
    if (row < 0 && column >= 1 && column <= kWellColumns - 2) return kEmptyCell;
    return 1;
}

void DrawCellPicture(std::int16_t column, std::int16_t row, std::int16_t code) {
    if (row >= 20) return;
    const auto x = static_cast<std::int16_t>(WellLeft + 9 * column);
    const auto y = static_cast<std::int16_t>(12 + 9 * row);
    if (code == kAppleCell) {
        BlinkApple();
    } else if (code >= 0) {
        // A code without a picture of its own (a damaged zone file) shows the first one.
        const int picture = code < kBlockPictures ? code : 0;
        const int set = PictureSet >= 0 && PictureSet < kPictureSets ? PictureSet : 0;
        PutImage(blockpic[static_cast<std::size_t>(set)][static_cast<std::size_t>(picture)], x, y,
                 9, 9);
    } else {
        FillRect(x, y, static_cast<std::int16_t>(x + 8), static_cast<std::int16_t>(y + 8), 0);
        if (ShowGrid)
            DrawRect(x, y, static_cast<std::int16_t>(x + 8), static_cast<std::int16_t>(y + 8), 2);
    }
}

void DrawCell(std::int16_t column, std::int16_t row, std::int16_t code) {
    if (row >= 20) return;
    DrawCellPicture(column, row, code);
    // Cells left of the well (the preview) are drawn but not stored.
    if (InArray(column, row)) Playfield[Index(column, row)] = code;
}

void SetPieceShape(std::int16_t type) {
    for (auto& column : PieceBox) column.fill(0);
    // The eraser (kPreviewEraser, negative) and any type out of range cover the whole box.
    if (type < 0 || type >= static_cast<int>(kShapes.size())) {
        for (auto& column : PieceBox) column.fill(1);
        PieceSize = 4;
        return;
    }
    const PieceShape& shape = kShapes[static_cast<std::size_t>(type)];
    for (int j = 0; j < shape.size; ++j)
        for (int i = 0; i < shape.size; ++i)
            if (shape.rows[static_cast<std::size_t>(j)][i] == 'X')
                PieceBox[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1;
    PieceSize = shape.size;
}

void DrawPiece(std::int16_t column, std::int16_t row, std::int16_t code) {
    for (int i = 0; i < PieceSize; ++i)
        for (int j = 0; j < PieceSize; ++j)
            if (Set(i, j))
                DrawCell(static_cast<std::int16_t>(column + i), static_cast<std::int16_t>(row + j),
                         code);
}

void ErasePiece(std::int16_t column, std::int16_t row) {
    DrawPiece(column, row, kEmptyCell);
}

namespace {

// Looks at the cell next to every set element whose neighbour in that direction is not the
// piece's own.
std::int16_t Blocked(int column, int row, int di, int dj) {
    for (int i = 0; i < PieceSize; ++i)
        for (int j = 0; j < PieceSize; ++j) {
            if (!Set(i, j)) continue;
            const int ni = i + di;
            const int nj = j + dj;
            const bool inSquare = ni >= 0 && nj >= 0 && ni < PieceSize && nj < PieceSize;
            if (inSquare && Set(ni, nj)) continue;
            if (Occupied(column + ni, row + nj)) return 1;
        }
    return 0;
}

} // namespace

std::int16_t BlockedBelow(std::int16_t column, std::int16_t row) {
    return Blocked(column, row, 0, 1);
}

std::int16_t BlockedLeft(std::int16_t column, std::int16_t row) {
    return Blocked(column, row, -1, 0);
}

std::int16_t BlockedRight(std::int16_t column, std::int16_t row) {
    return Blocked(column, row, 1, 0);
}

std::int16_t RotatePiece(std::int16_t column, std::int16_t row) {
    const int n = PieceSize;
    std::array<std::array<std::int16_t, 4>, 4> turned{};
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            turned[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
                PieceBox[static_cast<std::size_t>(n - 1 - j)][static_cast<std::size_t>(i)];

    // Keep the turned square inside the playing columns: a piece turned against a wall is
    // pushed off it.
    int newColumn = column;
    if (column < 1)
        newColumn = 1;
    else if (column + n > WellWidth - 2)
        newColumn = WellWidth - n - 1;

    ErasePiece(column, row);
    bool fits = true;
    for (int i = 0; i < n && fits; ++i)
        for (int j = 0; j < n; ++j) {
            if (!turned[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) continue;
            const int r = row + j;
            if (r >= 20 || Occupied(newColumn + i, r)) {
                fits = false;
                break;
            }
        }
    if (fits) {
        PieceBox = turned;
        column = static_cast<std::int16_t>(newColumn);
    }
    DrawPiece(column, row, CurrentPiece);
    return column;
}
