// The game's program-wide state, shared by the play loop, the screens and the zone designer.
// Flags are 16-bit integers holding 0 (false) or 1 (true). "Written by" names the files that
// change a variable; ResetGame (below) sets the values every game starts from.
#pragma once

#include <cstdint>

// --- One game: score and progress -------------------------------------------------------------
extern std::uint32_t Score;    // points; play_loop.cpp (drops), scoring.cpp (rows, bonuses)
extern std::uint16_t Lines;    // rows cleared in this game; scoring.cpp
extern std::uint16_t Blocks;   // pieces brought into play, 1 for the first; play_loop.cpp
extern std::int16_t Level;     // speed level 0..10, back to 0 after 10; scoring.cpp
extern std::int16_t ZoneIndex; // zone being played, 0-based (shown plus 1); game_screen.cpp,
                               // scoring.cpp (next zone)
extern std::int16_t GameOver;  // flag: the game has ended (blocked at row 0, or Esc); play_loop.cpp

// --- One game: the player's choices -----------------------------------------------------------
extern std::int16_t BlockSet;   // piece set: 1 STANDARD, 2 EXTENDED, 3 PROFESSIONAL; ResetGame
extern std::int16_t PieceCount; // piece types of that set: 7, 12 or 15; ResetGame

// --- Pieces ------------------------------------------------------------------------------------
extern std::int16_t CurrentPiece; // falling piece type 0..PieceCount-1; play_loop.cpp
extern std::int16_t NextPiece;    // piece type shown as next, 0..PieceCount-1; play_loop.cpp

// --- The zone's apple and timer ---------------------------------------------------------------
extern std::int16_t ApplePresent; // flag: the apple is in the well; scoring.cpp
extern std::int16_t AppleCol;     // the apple's well column 1..15 when present; scoring.cpp
extern std::int16_t AppleRow;     // the apple's well row 0..19 when present; scoring.cpp
extern std::uint16_t Seconds;     // zone time shown as TIME, in seconds from the zone's start;
                                  // game_screen.cpp (zone start), play_loop.cpp, scoring.cpp
extern std::uint32_t LastTick;    // calendar second (ClockSeconds) of the timer's last step;
                                  // game_screen.cpp, play_loop.cpp

// --- Drawing of the well -----------------------------------------------------------------------
extern std::int16_t PictureSet; // block picture set drawing the cells, 0..8; scoring.cpp (every
                                // 5 rows), zone_designer.cpp (8 on its screen)
extern std::int16_t WellWidth;  // well columns, walls included: kWellColumns (playfield.h);
                                // main.cpp at start-up
extern std::int16_t WellLeft;   // x pixel of well column 0: 148 in a game, 0 in the designer;
                                // ResetGame, zone_designer.cpp
extern std::int16_t ShowGrid;   // flag: empty cells drawn with a grid outline; zone_designer.cpp

// --- The whole run -----------------------------------------------------------------------------
extern std::int16_t SoundOn; // flag: speaker sounds on; 1 at start, toggled by the sound key in
                             // play_loop.cpp, kept from game to game

// Sets the state a new game starts from: piece set blockSet (1..3), first zone firstZone (0-based,
// 0..9); score, rows, level and pieces back to their start, the picture set to the last one.
void ResetGame(std::int16_t blockSet, std::int16_t firstZone);
