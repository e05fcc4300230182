// The static game screen, the well rebuilt for a zone, and the GAME OVER picture.
#include "game/game_screen.h"

#include "game/playfield.h"
#include "game/random.h"
#include "game/scoring.h"
#include "game/sound.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/line_drawing.h"
#include "input/input.h"
#include "pc/pc.h"
#include "zones/zone_table.h"

#include <cstddef>

// clang-format off
const std::array<std::array<std::int8_t, 15>, 20> GameOverPattern{{
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    { 0,  0,  0, 11, 11,  1, 11, 11,  7, 11,  7, 11,  4,  4,  4},
    { 0, 11, 11, 11,  1, 11,  1, 11,  7,  7,  7, 11,  4, 11, 11},
    { 0,  0,  0, 11,  1,  1,  1, 11,  7, 11,  7, 11,  4,  4, 11},
    { 0, 11,  0, 11,  1, 11,  1, 11,  7, 11,  7, 11,  4, 11, 11},
    { 0,  0,  0, 11,  1, 11,  1, 11,  7, 11,  7, 11,  4,  4,  4},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 14, 11, 11,  6, 11,  6, 11,  8,  8,  8, 11,  2,  2,  2},
    {14, 11, 14, 11,  6, 11,  6, 11,  8, 11, 11, 11,  2, 11,  2},
    {14, 11, 14, 11,  6, 11,  6, 11,  8,  8, 11, 11,  2,  2, 11},
    {14, 11, 14, 11,  6, 11,  6, 11,  8, 11, 11, 11,  2, 11,  2},
    {11, 14, 11, 11, 11,  6, 11, 11,  8,  8,  8, 11,  2, 11,  2},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
    {11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11},
}};
// clang-format on

namespace {

// r x n / 32767 from a fresh 15-bit random number: 0..n.
std::int16_t RandomUpTo(int n) {
    // n itself comes up only when Random15 returns 32767: with n = 23, 32766 * 23 / 32767 is
    // already 22. The product needs 32 bits (320 * 32767 is 10,485,440), while the quotient fits
    // the 16-bit result.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(Random15()) * n / 32767);
}

} // namespace

// Paints from back to front, so the order of the calls matters: background, random lines, apple,
// then the panels over them. The black fill takes rows 0 to 123 and the gradient's 76 rows take
// 124 to 199.
void DrawGameScreen() {
    FillRect(0, 0, 319, 123, 0);
    DrawFloorGradient(0, 124, 319);

    SetViewport(0, 0, 319, 123, 15, 1);
    CurrentViewport = 1;
    for (int k = 0; k < 200; ++k) {
        // Each colour falls in 176 to 199.
        Viewports[CurrentViewport].colour = static_cast<std::uint8_t>(176 + RandomUpTo(23));
        {
            // Separate declarations fix the order in which the random numbers are drawn; as
            // arguments of one call their order would be unspecified. The ends reach outside the
            // viewport: x1 is -100 to 220, y1 -100 to 100, x2 100 to 420, y2 0 to 200.
            const int x1 = RandomUpTo(320) - 100, y1 = RandomUpTo(200) - 100;
            const int x2 = RandomUpTo(320) + 100, y2 = RandomUpTo(200);
            DrawLine(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                     static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
        }
        Viewports[CurrentViewport].colour = static_cast<std::uint8_t>(176 + RandomUpTo(23));
        {
            // The x offsets are swapped here, so this line tends to lean the other way.
            const int x1 = RandomUpTo(320) + 100, y1 = RandomUpTo(200) - 100;
            const int x2 = RandomUpTo(320) - 100, y2 = RandomUpTo(200);
            DrawLine(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                     static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
        }
    }
    DrawApple(3, 1);
    // CurrentViewport is shared state, so it goes back to 0 before the panels are drawn.
    CurrentViewport = 0;

    Panel3D(0, 61, 142, 62, 8, 178, 3, 5);
    Panel3D(90, 7, 56, 54, 0, 152, 1, 5);
    Panel3D(150, 0, 148, 197, 0, 224, 1, 5);
    PlayDrawing(-60, 90, 0);
    SetFastTypematic();
}

// Four ramps of 19 rows: colours 37 up to 55, 79 down to 61, 61 up to 79, 55 down to 37. Rows i
// and 75 - i therefore match. The right end is x + w, so w is one less than the width in columns.
void DrawFloorGradient(std::int16_t x, std::int16_t y, std::int16_t w) {
    for (int i = 0; i < 76; ++i) {
        int colour;
        if (i <= 18)
            colour = 37 + i;
        else if (i <= 37)
            colour = 98 - i;
        else if (i <= 56)
            colour = 23 + i;
        else
            colour = 112 - i;
        HLine(x, static_cast<std::int16_t>(x + w), static_cast<std::int16_t>(y + i),
              static_cast<std::uint8_t>(colour));
    }
}

void SetupZone() {
    // A first zone beyond the loaded set plays a zone of the set, counted round from the start.
    if (ZoneCount > 0 && (ZoneIndex < 0 || ZoneIndex >= ZoneCount))
        ZoneIndex = static_cast<std::int16_t>(((ZoneIndex % ZoneCount) + ZoneCount) % ZoneCount);
    // With no zones loaded the wrap above is skipped, so this keeps the table index in range
    // without changing ZoneIndex.
    const int zone = ZoneIndex >= 0 && ZoneIndex < kMaxZones ? ZoneIndex : 0;
    const Zone& pattern = ZoneTable[static_cast<std::size_t>(zone)];

    for (int r = 0; r < 10; ++r)
        for (int c = 1; c <= 15; ++c)
            DrawCell(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), kEmptyCell);
    for (int r = 10; r < 20; ++r)
        for (int c = 1; c <= 15; ++c) {
            // Well columns count from 1 and the pattern's from 0: column 1, row 10 takes
            // pattern[0][0].
            std::int16_t code =
                pattern[static_cast<std::size_t>(r - 10)][static_cast<std::size_t>(c - 1)];
            // The apple is placed below, never read from a zone: a file holding its code has a
            // plain block there, like any other code without a picture of its own.
            if (code == kAppleCell) code = 0;
            DrawCell(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r), code);
        }
    // Comes after all twenty rows are drawn, since a later DrawCell could overwrite the apple.
    PlaceApple();

    // Playfield is stored column by column, at column * kWellRows + row. Row 20 and columns 0 and
    // 16 frame the 15 by 20 cells.
    for (int c = 0; c <= 15; ++c) Playfield[static_cast<std::size_t>(c) * kWellRows + 20] = 1;
    for (int r = 0; r < 20; ++r) {
        Playfield[static_cast<std::size_t>(r)] = 1;
        Playfield[static_cast<std::size_t>(16) * kWellRows + static_cast<std::size_t>(r)] = 1;
    }
    Seconds = 0;
    LastTick = ClockSeconds();
}

// Fills the well from both ends towards row 10, one row from each end per pass.
void GameOverPicture() {
    for (int i = 0; i <= 10; ++i) {
        for (int c = 1; c <= 15; ++c) {
            const auto column = static_cast<std::int16_t>(c);
            DrawCell(column, static_cast<std::int16_t>(i),
                     GameOverPattern[static_cast<std::size_t>(i)][static_cast<std::size_t>(c - 1)]);
            // Pass 0 has no lower partner: 20 - 0 is the border row, past the pattern's last row,
            // 19.
            if (i >= 1)
                DrawCell(column, static_cast<std::int16_t>(20 - i),
                         GameOverPattern[static_cast<std::size_t>(20 - i)]
                                        [static_cast<std::size_t>(c - 1)]);
            SpeakerTone(static_cast<std::uint16_t>((c - 1) * 50));
            ClockDelay(1);
        }
        SpeakerTone(static_cast<std::uint16_t>(1000 - 300 * i));
        ClockDelay(16);
    }
    // The fall ends in silence while the picture waits for the player.
    SpeakerOff();
    // Drops keys pressed during the animation, which could otherwise end the wait at once.
    FlushKeys();
    WaitInput();
}

void SetFastTypematic() {
    KbdSetTypematic(0, 0);
}
