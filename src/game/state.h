// The game's program-wide state, shared by the play loop, the screens and the zone designer.
#pragma once

#include <cstdint>

extern std::uint32_t Score;
extern std::uint16_t Lines;
extern std::uint16_t Blocks;
extern std::int16_t Level;
extern std::int16_t ZoneIndex;
extern std::int16_t BlockSet;
extern std::int16_t PieceCount;
extern std::int16_t PictureSet;
extern std::int16_t CurrentPiece;
extern std::int16_t NextPiece;
extern std::int16_t ApplePresent;
extern std::int16_t AppleCol;
extern std::int16_t AppleRow;
extern std::uint16_t Seconds;
extern std::uint32_t LastTick;
extern std::int16_t GameOver;
extern std::int16_t SoundOn;
extern std::int16_t WellWidth;
extern std::int16_t WellLeft;
extern std::int16_t ShowGrid;
