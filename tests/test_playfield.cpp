// The well's cells, the piece shapes, the three collision tests and the turn with its wall push.
#include "frontend/headless/headless.h"
#include "game/playfield.h"
#include "game/state.h"
#include "gfx/images.h"
#include "pc/pc.h"
#include "well_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

using Cells = std::set<std::pair<int, int>>;

// The shape of a type after some quarter turns, turned in a roomy empty well.
Cells TurnedShape(int type, int turns) {
    // Besides returning the cells, the helper leaves PieceBox and CurrentPiece set to the turned
    // piece, and the piece drawn at (6, 5). Callers rely on the first and empty the well again
    // because of the second.
    EmptyWell();
    SetPieceShape(static_cast<std::int16_t>(type));
    // RotatePiece is given only a position, so it needs the type set here.
    CurrentPiece = static_cast<std::int16_t>(type);
    DrawPiece(6, 5, CurrentPiece);
    // Column 6 is far from both walls, so no turn may push the piece.
    for (int t = 0; t < turns; ++t) EXPECT_EQ(RotatePiece(6, 5), 6);
    return PieceCells();
}

class PlayfieldTest : public WellTest {
  protected:
    void SetUp() override {
        WellTest::SetUp();
        EmptyWell();
    }
};

TEST_F(PlayfieldTest, ShapesOfEveryTypeMatchTheirPictures) {
    struct Case {
        int type;
        int size;
        Cells cells;
    };
    // Cells are (column, row) inside the box, and size is the side of the square box that turns,
    // not the extent of the cells: type 9 is a flat bar in the middle row of a 3 x 3 box. Types 12
    // and 13 are two cells that do not touch.
    const std::vector<Case> cases = {
        {0, 3, {{1, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {1, 3, {{0, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {2, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        {3, 3, {{1, 1}, {2, 1}, {0, 2}, {1, 2}}},
        {4, 3, {{2, 1}, {0, 2}, {1, 2}, {2, 2}}},
        {5, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {6, 3, {{0, 1}, {1, 1}, {1, 2}, {2, 2}}},
        {7, 3, {{0, 0}, {1, 0}, {2, 0}, {1, 1}, {1, 2}}},
        {8, 2, {{0, 0}, {1, 0}}},
        {9, 3, {{0, 1}, {1, 1}, {2, 1}}},
        {10, 2, {{0, 0}, {1, 0}, {1, 1}}},
        {11, 1, {{0, 0}}},
        {12, 3, {{0, 1}, {2, 2}}},
        {13, 3, {{2, 0}, {0, 1}}},
        {14, 4, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {3, 2}}},
    };
    // Going from a big shape to a small one must leave nothing of the big one behind.
    SetPieceShape(-1);
    // Type -1 sets the whole 4 x 4 box, the worst leftover a following shape can meet: after it,
    // type 11 must clear 15 of the 16 cells.
    EXPECT_EQ(PieceSize, 4);
    EXPECT_EQ(PieceCells().size(), 16u);
    for (const auto& c : cases) {
        SetPieceShape(-1);
        SetPieceShape(static_cast<std::int16_t>(c.type));
        EXPECT_EQ(PieceSize, c.size) << "type " << c.type;
        EXPECT_EQ(PieceCells(), c.cells) << "type " << c.type;
    }
}

// Every type in every orientation, one obstacle at a time around it: a move is blocked exactly
// when a cell the piece would take holds something that is not the piece itself.
TEST_F(PlayfieldTest, CollisionTestsOfEveryTypeAndTurnAgreeWithTheCellsTheMoveWouldTake) {
    // Obstacles reach from column 5 to 10 and row 7 to 12, so neither walls nor floor can cause a
    // block and only the obstacle counts.
    const int column = 6, row = 8;
    for (int type = 0; type < 15; ++type)
        for (int turns = 0; turns < 4; ++turns) {
            const Cells shape = TurnedShape(type, turns);
            for (int dx = -1; dx <= 4; ++dx)
                for (int dy = -1; dy <= 4; ++dy) {
                    // An obstacle on one of the piece's own cells would overwrite the piece.
                    if (shape.count({dx, dy})) continue;
                    // Removes the piece the helper drew and the previous obstacle. The turned
                    // shape survives, since it lives in PieceBox and not in the well.
                    EmptyWell();
                    DrawPiece(column, row, static_cast<std::int16_t>(type));
                    // For type 3 the obstacle has the same code as the piece, so the collision
                    // tests must know the piece's own cells by position and not by code.
                    WellCell(column + dx, row + dy) = 3;
                    // True when some cell, moved by (mx, my), lands on the obstacle. For the
                    // single cell of type 11 and an obstacle at (0, 1), takes(0, 1) holds and the
                    // two sideways moves are free.
                    auto takes = [&](int mx, int my) {
                        return std::any_of(shape.begin(), shape.end(), [&](const auto& cell) {
                            return cell.first + mx == dx && cell.second + my == dy;
                        });
                    };
                    const auto where = ::testing::Message()
                                       << "type " << type << " turns " << turns << " obstacle ("
                                       << dx << "," << dy << ")";
                    EXPECT_EQ(BlockedBelow(column, row), takes(0, 1) ? 1 : 0) << where;
                    EXPECT_EQ(BlockedLeft(column, row), takes(-1, 0) ? 1 : 0) << where;
                    EXPECT_EQ(BlockedRight(column, row), takes(1, 0) ? 1 : 0) << where;
                }
        }
}

TEST_F(PlayfieldTest, CollisionCasesThatMatter) {
    struct Case {
        const char* what;
        int type, turns;
        int dx, dy; // obstacle relative to the piece's position
        int below, left, right;
    };
    // These shapes have gaps and overhangs, so looking only at the lowest row or the outer columns
    // of the box would go wrong. For type 13, with cells (2, 0) and (0, 1), an obstacle at (1, 0)
    // stops the upper cell from moving left although it lies inside the box.
    const std::vector<Case> cases = {
        {"L 14: under its foot", 14, 0, 3, 3, 1, 0, 0},
        {"L 14: under the bar's first cell", 14, 0, 0, 2, 1, 0, 0},
        {"L 14: beside the foot", 14, 0, 4, 2, 0, 0, 1},
        {"L 14 turned: under its lowest cell", 14, 1, 1, 4, 1, 0, 0},
        {"L 14 turned twice: under the end of the bar", 14, 2, 0, 3, 1, 0, 0},
        {"L 14 turned twice: beside the raised foot", 14, 2, -1, 1, 0, 1, 0},
        {"L 14 turned three times: under the bar", 14, 3, 2, 4, 1, 0, 0},
        {"12: block between its cells", 12, 0, 2, 1, 0, 0, 0},
        {"12: block where the lower cell moves left", 12, 0, 1, 2, 0, 1, 0},
        {"12: block where the upper cell moves right", 12, 0, 1, 1, 0, 0, 1},
        {"12: under the upper cell", 12, 0, 0, 2, 1, 0, 0},
        {"13: block between its cells", 13, 0, 1, 0, 0, 1, 0},
        {"13: under the upper cell", 13, 0, 2, 1, 1, 0, 0},
        {"13: block where the lower cell moves right", 13, 0, 1, 1, 0, 0, 1},
        {"13: block in the box's empty corner", 13, 0, 0, 0, 0, 0, 0},
    };
    const int column = 6, row = 8;
    for (const auto& c : cases) {
        // Called for its effect on PieceBox; the returned cells are not needed.
        TurnedShape(c.type, c.turns);
        EmptyWell();
        DrawPiece(column, row, static_cast<std::int16_t>(c.type));
        WellCell(column + c.dx, row + c.dy) = 5;
        EXPECT_EQ(BlockedBelow(column, row), c.below) << c.what;
        EXPECT_EQ(BlockedLeft(column, row), c.left) << c.what;
        EXPECT_EQ(BlockedRight(column, row), c.right) << c.what;
    }
}

TEST_F(PlayfieldTest, WallsFloorAndAppleStopPieces) {
    SetPieceShape(5); // O
    // The O covers columns 1 and 2, rows 18 and 19, so it touches the wall in column 0 and the
    // floor in row 20 at once.
    DrawPiece(1, 18, 5);
    EXPECT_EQ(BlockedBelow(1, 18), 1); // floor
    EXPECT_EQ(BlockedLeft(1, 18), 1);  // left wall
    EXPECT_EQ(BlockedRight(1, 18), 0);
    ErasePiece(1, 18);
    DrawPiece(14, 3, 5);
    EXPECT_EQ(BlockedRight(14, 3), 1); // right wall
    // The piece fills rows 3 and 4, so row 5 is directly below it. A code far above the piece
    // types must block like any other.
    WellCell(14, 5) = 100;             // the apple
    EXPECT_EQ(BlockedBelow(14, 3), 1);
}

TEST_F(PlayfieldTest, FourTurnsBringEveryShapeBack) {
    for (int type = 0; type < 15; ++type) {
        const Cells start = TurnedShape(type, 0);
        EXPECT_EQ(TurnedShape(type, 4), start) << "type " << type;
    }
    // The square and the single cell fill their whole box, so even one turn changes nothing.
    EXPECT_EQ(TurnedShape(5, 1), TurnedShape(5, 0));
    EXPECT_EQ(TurnedShape(11, 1), TurnedShape(11, 0));
}

// In a box of side n a cell (x, y) goes to (y, n - 1 - x). The top of the T, (1, 0) with n = 3,
// goes to (0, 1).
TEST_F(PlayfieldTest, TurnIsAQuarterCounterClockwise) {
    // XX / .X turns into XX / X.
    EXPECT_EQ(TurnedShape(10, 1), (Cells{{0, 0}, {1, 0}, {0, 1}}));
    // The T (.X. / XXX) turns to point left.
    EXPECT_EQ(TurnedShape(0, 1), (Cells{{0, 1}, {1, 0}, {1, 1}, {1, 2}}));
}

TEST_F(PlayfieldTest, TurnAgainstAWallPushesThePieceOffIt) {
    CurrentPiece = 2;
    // A vertical I in column 15 (its bar is box column 1, so the piece stands at column 14).
    TurnedShape(2, 1);
    // The helper left its own copy of the bar at column 6, in the way of the turned piece.
    EmptyWell();
    DrawPiece(14, 5, 2);
    // Without contact with the wall the push below would prove nothing.
    ASSERT_EQ(BlockedRight(14, 5), 1);
    // Lying flat from column 14 the bar would cover 14 to 17, across the wall in column 16. Two
    // columns to the left it covers 12 to 15. Its row is box row 2, hence 5 + 2 = 7.
    EXPECT_EQ(RotatePiece(14, 5), 12);
    for (int c = 12; c <= 15; ++c) EXPECT_EQ(WellCell(c, 7), 2) << c;
    // The ends of the old upright bar must be erased; only its cell in row 7 is shared with the
    // new position.
    EXPECT_EQ(WellCell(15, 5), -1);
    EXPECT_EQ(WellCell(15, 8), -1);

    // The same against the left wall: standing at column 0, pushed to 1.
    TurnedShape(2, 1);
    EmptyWell();
    DrawPiece(0, 5, 2);
    EXPECT_EQ(RotatePiece(0, 5), 1);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(WellCell(c, 7), 2) << c;
    EXPECT_EQ(WellCell(0, 7), 1); // the wall is untouched
}

TEST_F(PlayfieldTest, RefusedTurnLeavesThePieceWhereItWas) {
    struct Case {
        const char* what;
        std::int16_t row;
        int obstacleColumn, obstacleRow; // -1: none
        std::int16_t code;
    };
    // A horizontal I at column 6: turning makes it the vertical bar of column 7, rows row..row+3.
    const std::vector<Case> cases = {
        {"block in the way", 5, 7, 8, 4},
        {"apple in the way", 5, 7, 5, 100},
        {"floor in the way", 17, -1, -1, 0},
    };
    for (const auto& c : cases) {
        EmptyWell();
        SetPieceShape(2);
        CurrentPiece = 2;
        if (c.obstacleColumn >= 0) WellCell(c.obstacleColumn, c.obstacleRow) = c.code;
        DrawPiece(6, c.row, 2);
        const Cells before = PieceCells();
        // Column 6 is also what a turn without a push returns, so the result alone cannot tell a
        // refusal. The box and the well's cells are therefore checked too.
        EXPECT_EQ(RotatePiece(6, c.row), 6) << c.what;
        EXPECT_EQ(PieceCells(), before) << c.what;
        for (int col = 6; col <= 9; ++col) EXPECT_EQ(WellCell(col, c.row + 1), 2) << c.what;
    }
}

TEST_F(PlayfieldTest, TurnIsAllowedWhenOnlyUnsetElementsOverlapBlocks) {
    SetPieceShape(2);
    CurrentPiece = 2;
    // Blocks in the turned box's corners, none on the vertical bar of column 7.
    WellCell(6, 5) = 4;
    // The turned box covers columns 6 to 9 and rows 5 to 8, so these are two opposite corners of
    // it.
    WellCell(9, 8) = 4;
    DrawPiece(6, 5, 2);
    EXPECT_EQ(RotatePiece(6, 5), 6);
    for (int r = 5; r <= 8; ++r) EXPECT_EQ(WellCell(7, r), 2) << r;
    // Unset elements must not be drawn as empty cells either, or the turn would wipe out blocks
    // lying inside the box.
    EXPECT_EQ(WellCell(6, 5), 4);
    EXPECT_EQ(WellCell(9, 8), 4);
}

TEST_F(PlayfieldTest, SplitPiecesTurnPastBlocksBetweenTheirCells) {
    SetPieceShape(12);
    CurrentPiece = 12;
    WellCell(7, 6) = 4; // the middle of the box, never a cell of 12 or 13
    DrawPiece(6, 5, 12);
    EXPECT_EQ(RotatePiece(6, 5), 6);
    // By the turning rule with n = 3, (0, 1) goes to (1, 2) and (2, 2) to (2, 0).
    EXPECT_EQ(PieceCells(), (Cells{{2, 0}, {1, 2}}));
    EXPECT_EQ(WellCell(7, 6), 4);
}

TEST_F(PlayfieldTest, DrawCellDrawsAndStoresTogether) {
    DrawCell(3, 4, 7);
    const int x = 148 + 27, y = 12 + 36;
    EXPECT_EQ(WellCell(3, 4), 7);
    EXPECT_EQ(ScreenAt(x, y), 107);
    // A cell is 9 x 9 pixels, so offset 8 is its last pixel and offset 9 already belongs to the
    // diagonal neighbour, which must stay black.
    EXPECT_EQ(ScreenAt(x + 8, y + 8), 107);
    EXPECT_EQ(ScreenAt(x + 9, y + 9), 0);
    DrawCell(3, 4, -1);
    EXPECT_EQ(WellCell(3, 4), -1);
    EXPECT_EQ(ScreenAt(x + 4, y + 4), 0);
}

TEST_F(PlayfieldTest, DrawCellBelowTheWellDoesNothingAndThePreviewIsNotStored) {
    const auto before = Playfield;
    // Row 19 is the last one of the well. Code 3 may neither replace what the well holds in row 20
    // nor appear on the screen.
    DrawCell(5, 20, 3);
    EXPECT_EQ(Playfield, before);
    EXPECT_EQ(ScreenAt(148 + 45, 12 + 180), 0);

    DrawCell(-5, 1, 9); // the preview's corner: x 103, y 21
    // The whole well is compared, since a cell stored for a negative column could turn up anywhere
    // in it.
    EXPECT_EQ(Playfield, before);
    EXPECT_EQ(ScreenAt(103, 21), 109);
}

TEST_F(PlayfieldTest, GridOutlinesEmptyCells) {
    ShowGrid = 1;
    // Filling the cell first shows that emptying it removes the old picture as well as drawing the
    // outline.
    DrawCell(2, 2, 4);
    DrawCell(2, 2, -1);
    const int x = 148 + 18, y = 12 + 18;
    EXPECT_EQ(ScreenAt(x, y), 2);
    EXPECT_EQ(ScreenAt(x + 8, y + 8), 2);
    EXPECT_EQ(ScreenAt(x + 4, y), 2);
    EXPECT_EQ(ScreenAt(x + 4, y + 4), 0);
}

TEST_F(PlayfieldTest, CellPictureAloneStoresNothing) {
    // The picture's place follows WellLeft: x = 0 + 3 x 9 = 27, while y stays 12 + 4 x 9 = 48.
    WellLeft = 0;
    const auto before = Playfield;
    DrawCellPicture(3, 4, 6);
    EXPECT_EQ(Playfield, before);
    EXPECT_EQ(ScreenAt(27, 48), 106);
}

TEST_F(PlayfieldTest, OutsideCodesReadAsWallsAndFloor) {
    EXPECT_GE(CellCode(-1, 5), 0);
    EXPECT_GE(CellCode(17, 5), 0);
    EXPECT_GE(CellCode(5, 21), 0);
    // Above the top reads as free, unlike the other three sides, so a piece partly above row 0 is
    // not blocked there.
    EXPECT_EQ(CellCode(5, -1), -1);
}

} // namespace
