// The game's program-wide state.
#include "game/state.h"

std::uint32_t Score = 0;
std::uint16_t Lines = 0;
std::uint16_t Blocks = 1;
std::int16_t Level = 0;
std::int16_t ZoneIndex = 0;
std::int16_t BlockSet = 1;
std::int16_t PieceCount = 7;
std::int16_t PictureSet = 8;
std::int16_t CurrentPiece = 0;
std::int16_t NextPiece = 0;
std::int16_t ApplePresent = 0;
std::int16_t AppleCol = 0;
std::int16_t AppleRow = 0;
std::uint16_t Seconds = 0;
std::uint32_t LastTick = 0;
std::int16_t GameOver = 0;
std::int16_t SoundOn = 1; // the player's choice lasts for the whole run
std::int16_t WellWidth = 17;
std::int16_t WellLeft = 148;
std::int16_t ShowGrid = 0;
