// The fall benchmarks' common ground (native and browser): a well with one piece, moved down a
// number of rows through the real paced pass loop, and the time the pass count says a row takes.
#pragma once

#include "game/play_loop.h"
#include "game/playfield.h"
#include "game/state.h"
#include "input/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "shell/command_line.h"

#include <cstdint>

// The unit today's machines calibrate to.
inline constexpr std::int16_t kFallDelayUnit = 119;

// An empty well at this level, piece 2 ready at its top; the machine must be configured first.
inline void SetUpFall(std::int16_t level) {
    VideoSetGraphicsMode(false);
    DelayUnit = kFallDelayUnit;
    Level = level;
    GameOver = 0;
    WellLeft = 148;
    WellWidth = kWellColumns;
    KeyTable = {0x4B00, 0x4D00, kBuiltInKeys, 0x5000, kBuiltInKeys, kBuiltInKeys};
    Playfield.fill(-1);
    CurrentPiece = 2;
    SetPieceShape(CurrentPiece);
    LastTick = ClockSeconds();
}

// Lets the piece fall this many rows, pass by pass as in a game.
inline void FallRows(int rows) {
    std::int16_t column = 6;
    for (int r = 0; r < rows; ++r) {
        const auto row = static_cast<std::int16_t>(r);
        DrawPiece(column, row, CurrentPiece);
        FallPasses(column, row);
        ErasePiece(column, row);
    }
}

// Seconds a row takes by the pass count at this level.
inline double FormulaSecondsPerRow(std::int16_t level) {
    return FallCountdown(level, kFallDelayUnit) * static_cast<double>(machine::kMicrosPerSlice) /
           1e6;
}
