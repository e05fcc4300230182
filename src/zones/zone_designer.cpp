// ZONE DESIGNER: paints the zones of the set with the mouse, cell by cell.
#include "zones/zone_designer.h"

#include "game/playfield.h"
#include "game/sound.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "input/input.h"
#include "pc/pc.h"
#include "text/fields.h"
#include "text/font.h"
#include "text/print_fnt.h"
#include "zones/designer_prompts.h"
#include "zones/zone_edit.h"
#include "zones/zone_save.h"
#include "zones/zone_screens.h"
#include "zones/zone_table.h"

#include <array>

namespace {

// Each value is the middle of a run of shades: DrawZoneThumbnail also paints e - 1, e + 1 and e +
// 2, so an entry must leave room for one colour below it and two above.
constexpr std::array<std::uint8_t, 15> kThumbnailColours = {82, 43,  106, 34,  58,  145, 155, 65,
                                                            98, 134, 218, 226, 232, 244, 207};

// The edit grid occupies screen columns 6..20 and rows 10..19.
constexpr int kGridColumn = 6;
// Cells are 9 pixels square and cell (c, r) starts at pixel (9c, 9r + 12), so the grid begins at
// (54, 102) and ends at (188, 191). The mouse rectangles and divisions in OnLeftPress and
// OnRightPress repeat these numbers and must change with them.
constexpr int kGridRow = 10;

ImageButton PrevButton;
ImageButton NextButton;

// A code read from a file outside the fifteen pictures is drawn with picture 0.
std::int16_t DrawnPicture(std::int16_t code) {
    // Negative codes become picture 0 too, so a caller that wants an empty cell kept empty must
    // test the sign first.
    return code >= 0 && code < kBlockPictures ? code : std::int16_t{0};
}

// ImageScale is shared state, raised for this one cell and put back to 0 so that cells drawn
// afterwards keep their usual size.
void ShowCurrentPicture() {
    MouseHide();
    ImageScale = 2;
    DrawDesignerCell(17, 7, CurrentPicture);
    ImageScale = 0;
    MouseShow();
}

// Indexes EditGrid without a range check and leaves the pointer alone: callers pass a cell inside
// the grid and hide the mouse around the call.
void DrawGridCell(int row, int cell) {
    DrawDesignerCell(static_cast<std::int16_t>(cell + kGridColumn),
                     static_cast<std::int16_t>(row + kGridRow), EditGrid[row][cell]);
}

// Draws the parts that stay put during a visit and sets up the two arrow buttons that OnLeftPress
// tracks, so it has to run before the event loop. The thumbnails, grid and zone number are left to
// RedrawDesigner.
void BuildScreen() {
    PrevButton = ImageButton{&PrevArrowPic, 23, 15, 23, 210, 142};
    NextButton = ImageButton{&NextArrowPic, 23, 15, 23, 240, 142};
    PictureSet = 8;
    MouseHide();
    FillRect(0, 0, 319, 199, 0);
    DrawButton(PrevButton);
    DrawButton(NextButton);
    MouseHide();
    Panel3D(45, 0, 152, 197, 0, 224, 1, 5);
    // Pictures 0..9 sit on every second lattice row, which gives a pitch of 18 pixels: picture 3
    // is framed from y = 62 to 79.
    for (int i = 0; i < 10; ++i) {
        DrawDesignerCell(1, static_cast<std::int16_t>(2 * i), static_cast<std::int16_t>(i));
        DrawRect(3, static_cast<std::int16_t>(18 * i + 8), 22,
                 static_cast<std::int16_t>(18 * i + 25), 15);
    }
    // Pictures 10..14 start again at the top of the second column, so picture 12 has k = 2 and a
    // frame from y = 44 to 61.
    for (int i = 10; i < 15; ++i) {
        const int k = i - 10;
        DrawDesignerCell(3, static_cast<std::int16_t>(2 * k), static_cast<std::int16_t>(i));
        DrawRect(22, static_cast<std::int16_t>(18 * k + 8), 40,
                 static_cast<std::int16_t>(18 * k + 25), 15);
    }
    // Set directly and not through SelectPicture, whose equality test would skip the drawing when
    // an earlier visit had left picture 0 selected.
    CurrentPicture = 0;
    ShowCurrentPicture();
    // ShowCurrentPicture has just shown the pointer again, so it is hidden once more before the
    // labels are drawn.
    MouseHide();
    BoxText(233, 3, "GRID", 234, 229, 229);
    BoxText(222, 30, "DELETE", 234, 229, 229);
    BoxText(228, 57, "CLEAR", 234, 229, 229);
    BoxText(238, 84, "ADD", 234, 229, 229);
    BoxText(233, 111, "COPY", 234, 229, 229);
    // The trailing blanks widen the box to hold the number that RedrawDesigner prints into it.
    BoxText(53, 71, "ZONE   ", 209, 205, 205);
    MouseShow();
}

void SelectPicture(std::int16_t p) {
    if (p == CurrentPicture) return;
    CurrentPicture = p;
    ShowCurrentPicture();
}

// Painting changes only EditGrid; this is the step that carries it into the zone table. The COPY
// label is drawn in other colours as a pressed button, and the delay keeps that visible before the
// normal label returns.
void Store() {
    MouseHide();
    BoxText(233, 111, "COPY", 189, 178, 178);
    StoreEditGrid();
    DrawZoneThumbnail(105, 7, EditZone);
    ClockDelay(200);
    BoxText(233, 111, "COPY", 234, 229, 229);
    MouseShow();
}

void RefuseWithBeep() {
    SpeakerTone(70);
    ClockDelay(20);
    SpeakerOff();
}

void OnLeftPress() {
    const std::int16_t x = MouseX, y = MouseY;
    if (MouseIn(3, 8, 22, 187)) {
        // The rectangle bounds the index: y = 8 gives picture 0 and y = 187 gives 179 / 18 = 9.
        SelectPicture(static_cast<std::int16_t>((y - 8) / 18));
    } else if (MouseIn(23, 8, 40, 97)) {
        SelectPicture(static_cast<std::int16_t>((y - 8) / 18 + 10));
    } else if (MouseIn(54, 102, 188, 191)) {
        // A press at (100, 130) gives c = 11 and r = 118 / 9 = 13, hence grid row 3, cell 5. The
        // rectangle's far corner gives 20 and 19, the last cell, so DrawGridCell gets indices it
        // can use.
        const int c = x / 9, r = (y - 12) / 9;
        ToggleGridCell(r - kGridRow, c - kGridColumn);
        MouseHide();
        DrawGridCell(r - kGridRow, c - kGridColumn);
        MouseShow();
    } else if (MouseIn(238, 84, 282, 108)) {
        // The table has no slot past the hundredth zone.
        if (AddEmptyZone())
            RedrawDesigner();
        else
            RefuseWithBeep();
    } else if (MouseIn(233, 111, 287, 135)) {
        Store();
    } else if (MouseIn(228, 57, 292, 81)) {
        // Only the working grid is emptied. The slot and its thumbnail keep the old cells until
        // COPY is pressed.
        ClearEditGrid();
        RedrawDesigner();
    } else if (MouseIn(233, 3, 288, 28)) {
        ShowGrid = ShowGrid ? 0 : 1;
        RedrawDesigner();
    } else if (MouseIn(222, 30, 296, 54)) {
        // A single zone is never deleted, and nothing is asked.
        if (ZoneCount > 1 && GetYesNo(StrFmt("DELETE ZONE %u", static_cast<unsigned>(EditZone + 1)),
                                      60, 76) == 'Y') {
            DeleteCurrentZone();
            RedrawDesigner();
        }
    } else if (TrackButton(PrevButton)) {
        // Stepping reloads EditGrid from the new slot, so painting that was not stored with COPY
        // is dropped.
        StepToPreviousZone();
        RedrawDesigner();
    } else if (TrackButton(NextButton)) {
        StepToNextZone();
        RedrawDesigner();
    }
}

// Unlike a left press, this empties the cell whatever picture it holds and whichever one is
// selected.
void OnRightPress() {
    if (!MouseIn(54, 102, 188, 191)) return;
    const int c = MouseX / 9, r = (MouseY - 12) / 9;
    EraseGridCell(r - kGridRow, c - kGridColumn);
    MouseHide();
    DrawGridCell(r - kGridRow, c - kGridColumn);
    MouseShow();
}

// ShowGrid outlives the designer, so it is switched off on the way out.
void Leave() {
    MouseHide();
    ShowGrid = 0;
}

} // namespace

std::uint8_t ThumbnailColour(std::int16_t picture) {
    return kThumbnailColours[static_cast<std::size_t>(DrawnPicture(picture))];
}

// Negative codes pass through unchanged and reach DrawCellPicture as they are; only codes from 0
// up are limited to the block pictures.
void DrawDesignerCell(std::int16_t c, std::int16_t r, std::int16_t code) {
    // The apple code has no place in a zone: the designer shows it, like any stray code, as
    // picture 0 rather than blinking an apple.
    DrawCellPicture(c, r, code >= 0 ? DrawnPicture(code) : code);
}

void DrawZoneThumbnail(std::int16_t x, std::int16_t y, std::int16_t z) {
    // The modulo keeps the index inside the table for a stray z. The cast is unsigned, so a
    // negative z lands on some valid slot, not on the one a wrap-around would give.
    const Zone& zone = ZoneTable[static_cast<std::size_t>(z) % kMaxZones];
    DrawRect(x, y, static_cast<std::int16_t>(x + 33), static_cast<std::int16_t>(y + 50), 226);
    // At a 10-pixel advance two characters cover x + 2..x + 21 for slots 0..9 and x + 7..x + 26
    // for later ones. These two strips are what one placement covers and the other does not, so
    // they are cleared before the number changes place.
    FillRect(static_cast<std::int16_t>(x + 22), static_cast<std::int16_t>(y + 6),
             static_cast<std::int16_t>(x + 26), static_cast<std::int16_t>(y + 14), 0);
    FillRect(static_cast<std::int16_t>(x + 2), static_cast<std::int16_t>(y + 6),
             static_cast<std::int16_t>(x + 6), static_cast<std::int16_t>(y + 14), 0);
    PrintFnt(static_cast<std::int16_t>(z <= 9 ? x + 2 : x + 7), static_cast<std::int16_t>(y + 5),
             "#153p#0c%2u", static_cast<unsigned>(z + 1));
    for (int r = 0; r < kZoneRows; ++r) {
        for (int k = 0; k < kZoneColumns; ++k) {
            // Each cell takes 2 x 2 pixels: row 3, cell 5 starts at (x + 12, y + 35).
            const auto px = static_cast<std::int16_t>(x + 2 + 2 * k);
            const auto py = static_cast<std::int16_t>(y + 29 + 2 * r);
            const std::int16_t code = zone[r][k];
            // The miniature is never cleared as a whole, so empty cells must be painted to remove
            // the zone shown there before.
            if (code < 0) {
                FillRect(px, py, static_cast<std::int16_t>(px + 1),
                         static_cast<std::int16_t>(py + 1), 0);
                continue;
            }
            const std::uint8_t e = ThumbnailColour(code);
            // Four neighbouring shades give the block some relief: picture 0, with base 82, uses
            // 81, 82, 83 and 84.
            PutPixel(px, py, static_cast<std::uint8_t>(e - 1));
            PutPixel(static_cast<std::int16_t>(px + 1), py, e);
            PutPixel(px, static_cast<std::int16_t>(py + 1), static_cast<std::uint8_t>(e + 1));
            PutPixel(static_cast<std::int16_t>(px + 1), static_cast<std::int16_t>(py + 1),
                     static_cast<std::uint8_t>(e + 2));
        }
    }
}

// The thumbnails come from ZoneTable and the large grid from EditGrid, so the two differ while
// painting is not yet stored. EditZone and EditGrid must both be up to date before the call.
void RedrawDesigner() {
    MouseHide();
    DrawZoneThumbnail(54, 7, PreviousZoneOf(EditZone));
    DrawZoneThumbnail(105, 7, EditZone);
    DrawZoneThumbnail(155, 7, NextZoneOf(EditZone));
    for (int r = 0; r < kZoneRows; ++r)
        for (int c = 0; c < kZoneColumns; ++c) DrawGridCell(r, c);
    // Three digits' room: below zone 100 a trailing blank covers the third digit a visit to zone
    // 100 left behind.
    const auto number = static_cast<unsigned>(EditZone + 1);
    PrintFnt(106, 78, "#209c#205p%2u%s", number, number < 100 ? " " : "");
    MouseShow();
}

// More than a test: on success it moves EditZone and replaces EditGrid. It looks at stored slots,
// so a zone painted but never copied still counts as empty.
bool FindEmptyZone() {
    const int z = FirstEmptyZone();
    if (z < 0) return false;

    ImageBlock saved;
    MouseHide();
    GetImage(saved, 33, 111, 195, 25);
    BoxText(33, 111, StrFmt("ZONE %u IS EMPTY !!", static_cast<unsigned>(z + 1)), 199, 188, 188);
    MouseShow();
    WaitInput();
    MouseHide();
    PutImage(saved, 33, 111, 195, 25);
    MouseShow();

    // EditZone comes first because FillEditGrid reads the slot it names, and RedrawDesigner needs
    // both.
    EditZone = static_cast<std::int16_t>(z);
    FillEditGrid();
    RedrawDesigner();
    return true;
}

void ZoneDesigner() {
    // The set as it came in: leaving after a change offers to save it.
    ZoneSetCopy saved = CopyZoneSet();
    ShowGrid = 1;
    WellLeft = 0;
    FillRect(0, 0, 319, 199, 0);
    PrintFnt(30, 25, "DO YOU WANT TO MODIFY THE");
    PrintFnt(50, 50, "CURRENT SET, OR START");
    PrintFnt(80, 75, "WITH A NEW ONE ");
    FadeIn(0);

    const char answer = GetTwoChars("", 120, 100, 'C', 'N');
    if (answer == 'X') {
        // Cancelling returns before the zone set is touched and without passing through Leave, so
        // ShowGrid is reset here.
        ShowGrid = 0;
        return;
    }
    // With no zone in the set there is nothing to keep: start a new one as N would.
    if (answer == 'N' || ZoneCount <= 0) StartNewZoneSet();
    // A set loaded from a file keeps EditZone 0; a stale value must still name a zone.
    if (EditZone < 0 || EditZone >= ZoneCount) EditZone = 0;

    // The question is faded out first, then the whole screen is built and filled before the
    // fade-in shows it.
    MouseHide();
    FadeOut(0);
    BuildScreen();
    FillEditGrid();
    RedrawDesigner();
    FadeIn(0);

    // Arrow keys do the same as the on-screen arrows. Escape is the sole way out, and an empty
    // zone stops it before any save is offered.
    for (;;) {
        const KeyCode code = WaitPointerInput();
        if (code == KeyLeft) {
            StepToPreviousZone();
            RedrawDesigner();
        } else if (code == KeyRight) {
            StepToNextZone();
            RedrawDesigner();
        } else if (code == ClickLeft) {
            OnLeftPress();
        } else if (code == ClickRight) {
            OnRightPress();
        } else if (code == KeyEsc) {
            // A save that failed keeps the designer open, the set as it was.
            if (!FindEmptyZone() && OfferZoneSave(saved)) {
                Leave();
                return;
            }
        }
    }
}
