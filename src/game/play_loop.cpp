// The play loop: the fall paced by polling passes, the playing keys, locks and new pieces.
#include "game/play_loop.h"

#include "game/game_screen.h"
#include "game/playfield.h"
#include "game/random.h"
#include "game/scoring.h"
#include "game/sound.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/palette.h"
#include "input/input.h"
#include "input/keys.h"
#include "pc/pc.h"
#include "scores/scores.h"
#include "shell/command_line.h"
#include "shell/menu.h"
#include "text/font.h"
#include "text/print_fnt.h"
#include "zones/zone_table.h"

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace {

// Built-in sound and pause keys: NormalizeKey makes "s" and "S" the character 'S' alone, and so on.
constexpr KeyCode kLetterS = 'S';
constexpr KeyCode kLetterP = 'P';
// The next piece is shown left of the well, at this well column and row.
constexpr std::int16_t kPreviewColumn = -5;
constexpr std::int16_t kPreviewRow = 1;
// A new piece starts centred on this well column.
constexpr std::int16_t kCentreColumn = 8;

bool Matches(KeyCode code, KeyAction action, std::initializer_list<KeyCode> builtIn) {
    const KeyCode entry = KeyTable[static_cast<std::size_t>(action)];
    // An entry other than kBuiltInKeys replaces the whole built-in list, so the default keys stop
    // answering for that action.
    if (entry != kBuiltInKeys) return code == entry;
    for (KeyCode k : builtIn)
        if (code == k) return true;
    return false;
}

// The falling piece's box as 16 bits (bit column * 4 + row), for the landing hint.
std::uint16_t PieceCells() {
    std::uint16_t cells = 0;
    // A 2 x 2 block fills columns 0 and 1, rows 0 and 1, which sets bits 0, 1, 4 and 5: 0x33.
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t r = 0; r < 4; ++r)
            if (PieceBox[c][r] != 0) cells = static_cast<std::uint16_t>(cells | 1u << (c * 4 + r));
    return cells;
}

// Reads PieceSize, so SetPieceShape must already have run for the piece about to fall: side 3
// starts at 8 - 1 = 7, side 4 at 8 - 2 = 6.
std::int16_t StartColumn() {
    return static_cast<std::int16_t>(kCentreColumn - PieceSize / 2);
}

} // namespace

std::int16_t FallCountdown(std::int16_t level, std::int16_t delayUnit) {
    // With a unit of 10, level 0 gives 105 passes, level 9 gives 15 and level 10 gives 13.
    const double passes = level < 10 ? (10.5 - level) * delayUnit : 1.3 * delayUnit;
    const auto whole = static_cast<std::int32_t>(std::trunc(passes));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(whole & 0xFFFF));
}

std::int16_t RandomPieceType() {
    const int count = PieceCount >= 1 && PieceCount <= 15 ? PieceCount : 7;
    // Scaling keeps the result below count: for 7 types the largest draw gives 32767 * 7 / 32768 =
    // 6. The product needs 32 bits.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(Random15()) * count / 32768);
}

void ShowTime() {
    PrintFnt(180, 1, "#225c#56pTIME:#15p%4u", static_cast<unsigned>(Seconds));
    // Stepping after printing leaves Seconds one ahead of the TIME on screen; ZoneBonus takes that
    // one back before working out the bonus.
    ++Seconds;
    LastTick = ClockSeconds();
}

void SoundBox() {
    ImageBlock under;
    // Panel3D includes its far edges, so a panel of 101 by 24 covers 102 by 25 pixels, and that is
    // the size to save and restore.
    GetImage(under, 15, 127, 102, 25);
    Panel3D(15, 127, 101, 24, 15, 104, 1, 5);
    PrintFnt(22, 134, "#15c#80pSOUND ");
    PutFntStr(82, 134, SoundOn ? "ON" : "OFF");
    ClockDelay(500);
    PutImage(under, 15, 127, 102, 25);
}

void PauseBox() {
    ImageBlock under;
    GetImage(under, 15, 127, 72, 25);
    Panel3D(15, 127, 71, 24, 15, 128, 1, 5);
    PrintFnt(22, 134, "#15c#80pPAUSED");
    ClockDelay(500);
    // Keys pressed during the delay are dropped here, otherwise one of them could end the pause at
    // once.
    FlushKeys();
    WaitInput();
    PutImage(under, 15, 127, 72, 25);
    // The paused seconds do not count towards the zone's time.
    LastTick = ClockSeconds();
}

void SpawnNextPiece(std::int16_t& column, std::int16_t& row) {
    CurrentPiece = NextPiece;
    ++Blocks;
    Score += 10;
    NextPiece = RandomPieceType();
    // PieceBox and PieceSize are shared by the preview and the falling piece. The full-box eraser
    // wipes whatever shape was shown before, then the new preview is drawn.
    SetPieceShape(kPreviewEraser);
    ErasePiece(kPreviewColumn, kPreviewRow);
    SetPieceShape(NextPiece);
    DrawPiece(kPreviewColumn, kPreviewRow, NextPiece);
    // The falling piece's shape must be back before StartColumn reads PieceSize and before any
    // collision test.
    SetPieceShape(CurrentPiece);
    column = StartColumn();
    row = 0;
    DrawPanel();
    ClockDelay(80);
    // Keys typed while the piece locked are not meant for the new one.
    FlushKeys();
}

// Sideways moves and turns go back through column; row is passed by value because only PlayGame
// lowers the piece.
void FallPasses(std::int16_t& column, std::int16_t row) {
    std::int16_t countdown = FallCountdown(Level, DelayUnit);
    while (countdown > 0) {
        --countdown;
        const std::uint32_t now = ClockSeconds();
        // However many seconds have gone by, TIME steps once. Storing now afterwards, over the
        // later reading ShowTime takes, keeps a second that turns during the printing from being
        // lost.
        if (now != LastTick) {
            ShowTime();
            LastTick = now;
        }
        BlinkApple();
        const KeyCode code = NormalizeKey(PollInput());
        if (code == 0) continue;

        // Ends only this row's wait, so the piece goes down one row early rather than straight to
        // the bottom.
        if (code == KeyTable[KeyDrop]) {
            countdown = 0;
        } else if (Matches(code, KeyRotate, {KeySpace, KeyEnter, KeyUp})) {
            // The turn may push the piece off a wall, so the returned column has to be kept.
            column = RotatePiece(column, row);
        } else if (code == KeyTable[KeyMoveLeft] && !BlockedLeft(column, row)) {
            // Erasing also empties the stored cells, so it must use the old column; otherwise the
            // piece would leave occupied cells behind.
            ErasePiece(column, row);
            --column;
            DrawPiece(column, row, CurrentPiece);
        } else if (code == KeyTable[KeyMoveRight] && !BlockedRight(column, row)) {
            ErasePiece(column, row);
            ++column;
            DrawPiece(column, row, CurrentPiece);
        } else if (Matches(code, KeySound, {KeyAltS, kLetterS})) {
            SoundOn = SoundOn ? 0 : 1;
            SoundBox();
        } else if (Matches(code, KeyPause, {kLetterP})) {
            PauseBox();
        } else if (code == KeyEsc) {
            // PlayGame still completes this turn, a fall or a lock, before it tests GameOver.
            GameOver = 1;
            countdown = 0;
        }
    }
}

void PlayGame() {
    ReadScores();
    MainMenu();
    HintInGame(true);
    HintGameStarted(
        BlockSet, ZoneIndex,
        std::as_bytes(std::span(ZoneTable.data(), static_cast<std::size_t>(ZoneCount))));
    DrawGameScreen();
    SetupZone();
    FadeIn(30);

    // The first piece of a game starts one row lower than the later ones.
    std::int16_t row = 1;
    const std::uint32_t seed = ClockSeconds();
    // The seed fixes the piece order only together with the play, since ClearRow and PlaceApple
    // draw from the same generator.
    SeedRandom(seed);
    HintPiecesSeeded(seed);
    CurrentPiece = RandomPieceType();
    NextPiece = RandomPieceType();
    SetPieceShape(NextPiece);
    DrawPiece(kPreviewColumn, kPreviewRow, NextPiece);
    SetPieceShape(CurrentPiece);
    DrawPanel();
    std::int16_t column = StartColumn();

    while (!GameOver) {
        // Drawing also stores the piece in Playfield, so a landed piece is locked simply by not
        // being erased.
        DrawPiece(column, row, CurrentPiece);
        FallPasses(column, row);

        if (BlockedBelow(column, row)) {
            // Reported before the rows are cleared and the next piece replaces PieceBox.
            HintPieceLanded(CurrentPiece, column, row, PieceCells());
            SpeakerTone(70);
            ClockDelay(30);
            SpeakerOff();
            if (row == 0) {
                GameOver = 1;
            } else {
                // Clearing the apple's row resets ApplePresent, which is why the zone's end is
                // tested after this. ZoneBonus sets up the next zone before the new piece enters
                // it.
                ClearFullRows();
                if (!ApplePresent) ZoneBonus();
                SpawnNextPiece(column, row);
            }
        } else {
            ErasePiece(column, row);
            ++row;
        }
    }

    HintGameEnded(Score, Lines, Level, static_cast<std::int16_t>(ZoneIndex + 1));
    HintInGame(false);
    ClockDelay(700);
    FlushKeys();
    GameOverPicture();
    EnterRecord(Score, static_cast<std::uint16_t>(ZoneIndex + 1), BlockSet);
}
