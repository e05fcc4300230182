// Row clearing, points, levels and picture sets, the apple and the end of a zone.
#include "game/scoring.h"

#include "game/game_screen.h"
#include "game/playfield.h"
#include "game/random.h"
#include "game/sound.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "input/input.h"
#include "pc/pc.h"
#include "text/font.h"
#include "text/print_fnt.h"
#include "zones/zone_table.h"

#include <cstddef>

std::uint16_t BlinkCount = 0;

namespace {

constexpr int kFirstColumn = 1;
constexpr int kLastColumn = 15;
constexpr int kRows = 20;

// The apple's look: a block picture of the current set drawn over its cell, code unchanged.
void DrawApplePicture(std::int16_t picture) {
    const int set = PictureSet >= 0 && PictureSet < kPictureSets ? PictureSet : 0;
    PutImage(blockpic[static_cast<std::size_t>(set)][static_cast<std::size_t>(picture)],
             static_cast<std::int16_t>(WellLeft + 9 * AppleCol),
             static_cast<std::int16_t>(12 + 9 * AppleRow), 9, 9);
}

bool RowFull(int row) {
    for (int c = kFirstColumn; c <= kLastColumn; ++c)
        if (CellCode(c, row) < 0) return false;
    return true;
}

} // namespace

void ClearFullRows() {
    // Clearing shifts only the rows above, so one pass from the top meets every full row once.
    for (int row = 0; row < kRows; ++row)
        if (RowFull(row)) ClearRow(static_cast<std::int16_t>(row));
}

void ClearRow(std::int16_t row) {
    for (int c = kFirstColumn; c <= kLastColumn; ++c)
        if (CellCode(c, row) == kAppleCell) ApplePresent = 0;

    for (int p = 0; p < 16; ++p) {
        for (int c = kFirstColumn; c <= kLastColumn; ++c) {
            SpeakerTone(static_cast<std::uint16_t>(p * c * 20));
            DrawCell(static_cast<std::int16_t>(c), row,
                     static_cast<std::int16_t>(static_cast<std::int32_t>(Random15()) * 15 / 32768));
            SpeakerTone(static_cast<std::uint16_t>(4000 - p * c * 20));
        }
        FlushKeys();
        ClockDelay(1);
    }
    SpeakerOff();

    bool appleMoved = false;
    if (AppleRow < row && ApplePresent == 1) {
        ++AppleRow;
        appleMoved = true;
    }

    for (int r = row; r >= 1; --r)
        for (int c = kFirstColumn; c <= kLastColumn; ++c)
            DrawCell(static_cast<std::int16_t>(c), static_cast<std::int16_t>(r),
                     CellCode(c, r - 1));

    ++Lines;
    Score += 100;
    if (Lines % 5 == 0) {
        // Intended: level 10 falls back to 0 (slow again), and cells on screen keep their old
        // pictures until they are redrawn.
        PictureSet = PictureSet < 8 ? static_cast<std::int16_t>(PictureSet + 1) : 0;
        Level = Level < 10 ? static_cast<std::int16_t>(Level + 1) : 0;
    }
    if (appleMoved) DrawApplePicture(0);
    FlushKeys();
}

void PlaceApple() {
    constexpr int kTop = 11, kBottom = 17, kLeft = 1, kRight = 14;
    ApplePresent = 0;

    bool anyBlock = false;
    for (int r = kTop; r <= kBottom; ++r)
        for (int c = kLeft; c <= kRight; ++c)
            if (CellCode(c, r) != kEmptyCell) anyBlock = true;

    if (anyBlock) {
        while (!ApplePresent) {
            for (int r = kTop; r <= kBottom && !ApplePresent; ++r)
                for (int c = kLeft; c <= kRight && !ApplePresent; ++c) {
                    if (CellCode(c, r) == kEmptyCell) continue;
                    if (static_cast<std::int32_t>(Random15()) * 15 / 32767 < 2) {
                        ApplePresent = 1;
                        AppleCol = static_cast<std::int16_t>(c);
                        AppleRow = static_cast<std::int16_t>(r);
                    }
                }
        }
    } else {
        // A zone without blocks in the apple's area would never finish: give it a block there.
        AppleCol = static_cast<std::int16_t>(kLeft + static_cast<std::int32_t>(Random15()) *
                                                         (kRight - kLeft + 1) / 32768);
        AppleRow = static_cast<std::int16_t>(kTop + static_cast<std::int32_t>(Random15()) *
                                                        (kBottom - kTop + 1) / 32768);
        ApplePresent = 1;
    }
    Playfield[static_cast<std::size_t>(AppleCol) * kWellRows + static_cast<std::size_t>(AppleRow)] =
        kAppleCell;
    DrawApplePicture(13);
}

void BlinkApple() {
    ++BlinkCount;
    if (BlinkCount < 10) return;
    BlinkCount = 0;

    const int x0 = WellLeft + 9 * AppleCol;
    const int y0 = 12 + 9 * AppleRow;
    bool lit = false;
    for (int y = y0; y < y0 + 9; ++y)
        for (int x = x0; x < x0 + 9; ++x) {
            const auto sx = static_cast<std::int16_t>(x);
            const auto sy = static_cast<std::int16_t>(y);
            const std::uint8_t v = GetPixel(sx, sy);
            if (v == 0) continue;
            lit = true;
            // A pixel that wraps stays among the palette's colours 16..255.
            PutPixel(sx, sy, v == 255 ? 16 : static_cast<std::uint8_t>(v + 1));
        }
    if (!lit) DrawApplePicture(0);
}

void ZoneBonus() {
    int top = 0;
    while (top < kRows) {
        bool occupied = false;
        for (int c = kFirstColumn; c <= kLastColumn; ++c)
            if (CellCode(c, top) >= 0) occupied = true;
        if (occupied) break;
        ++top;
    }

    // Seconds runs one ahead of the TIME shown. Intended: a zone finished before TIME first
    // stepped wraps to 65535 and pays no bonus.
    --Seconds;
    const std::uint16_t bonus = Seconds < 100 ? static_cast<std::uint16_t>(100 - Seconds) : 0;

    for (int row = 0; row < top; ++row) {
        for (int c = kFirstColumn; c <= kLastColumn; ++c) {
            SpeakerTone(static_cast<std::uint16_t>(c * 50));
            DrawCell(static_cast<std::int16_t>(c), static_cast<std::int16_t>(row), 1);
        }
        // Intended: from row 4 on the tone wraps round 16 bits to a pitch beyond hearing.
        SpeakerTone(static_cast<std::uint16_t>(1000 - row * 320));
        Score += bonus;
        FlushKeys();
        DrawPanel();
        ClockDelay(3);
    }
    SpeakerOff();

    ZoneIndex = ZoneIndex < ZoneCount - 1 ? static_cast<std::int16_t>(ZoneIndex + 1) : 0;

    Panel3D(157, 16, 132, 22, 15, 80, 1, 5);
    Panel3D(157, 39, 132, 23, 15, 80, 1, 5);
    PrintFnt(169, 22, "#15c#26pSECONDS#56p%4u", static_cast<unsigned>(Seconds));
    PrintFnt(169, 45, "#15c#26pBONUS: #56p%4u",
             static_cast<unsigned>(static_cast<std::uint16_t>(top * bonus)));

    FlushKeys();
    WaitInput();
    DrawPanel();
    SetupZone();
}

void DrawPanel() {
    FntCharSpacing = 0;
    FntLineSpacing = 0;
    PrintFnt(6, 66, "#8c#15pPOINTS:#56p%lu\n#15pLINES :#56p%u\r#15pBLOCKS:#56p%u",
             static_cast<unsigned long>(Score), static_cast<unsigned>(Lines),
             static_cast<unsigned>(Blocks));
    PrintFnt(6, 98, "#80pZONE  :#221p%u \r#80pLEVEL :#221p%u ",
             static_cast<unsigned>(ZoneIndex + 1), static_cast<unsigned>(Level));
}
