// The game's program-wide state and the reset of a new game.
#include "game/state.h"

#include "game/playfield.h"

#include <array>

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
std::int16_t WellWidth = kWellColumns;
std::int16_t WellLeft = 148;
std::int16_t ShowGrid = 0;

void ResetGame(std::int16_t blockSet, std::int16_t firstZone) {
    static constexpr std::array<std::int16_t, 3> kPieceCounts{7, 12, 15};
    ZoneIndex = firstZone;
    Score = 0;
    Lines = 0;
    Blocks = 1; // the first piece counts
    Level = 0;
    PictureSet = 8;
    ApplePresent = 0;
    GameOver = 0;
    PieceCount = kPieceCounts[static_cast<std::size_t>(blockSet - 1)];
    BlockSet = blockSet;
    // The well centred on x 220; the designer moves it to 0, so every game puts it back.
    WellLeft = static_cast<std::int16_t>(220 - (WellWidth / 2) * 9);
}
