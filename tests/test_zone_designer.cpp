// The zone designer: what its operations do to the zone set, its prompts and picture buttons,
// its thumbnails, and the designer screen driven by scripted clicks.
#include "frontend/headless/headless.h"
#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "input/input.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "text/font.h"
#include "zones/designer_prompts.h"
#include "zones/zone_designer.h"
#include "zones/zone_edit.h"
#include "zones/zone_screens.h"
#include "zones/zone_table.h"

#include "machine_test.h"
#include "well_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Zone z of the test set: every cell holds picture z % 15, so zones tell apart at a glance.
void MakeSet(int count) {
    // The whole table is emptied first, so that slots past the new count hold nothing from an
    // earlier test. Zone 17 of a full set would get picture 17 % 15 = 2.
    for (int z = 0; z < kMaxZones; ++z) ZoneTable[z] = Filled(-1);
    for (int z = 0; z < count; ++z) ZoneTable[z] = Filled(static_cast<std::int16_t>(z % 15));
    ZoneCount = static_cast<std::int16_t>(count);
    EditZone = 0;
    // Loads the working grid from zone EditZone, so it has to come after EditZone is set.
    FillEditGrid();
}

// Fills the screen with a pattern in which neighbouring pixels differ, so a background put back
// wrongly, or shifted by a pixel, shows up when the screens are compared. The pattern is the same
// on each call.
void PaintScreen() {
    for (std::size_t i = 0; i < machine::M().vga.size(); ++i)
        machine::M().vga[i] = static_cast<std::uint8_t>(i * 7 % 251);
}

// Fixture for the designer's tests: a set of five zones with zone 0 loaded in the grid, picture 0
// chosen and the pointer at the origin. Tests that need another set call MakeSet again.
class Designer : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        MakeSet(5);
        CurrentPicture = 0;
        NewGameState(); // the designer moves the well and changes the picture set
        MouseAvailable = true;
        MouseX = MouseY = 0;
        ImageScale = 0;
        UseGameFont();
    }
};

// ---- operations on the zone set ------------------------------------------------------------

TEST_F(Designer, LeftPressTogglesTheCurrentPictureAndRightPressErases) {
    EditZone = 2;
    FillEditGrid(); // every cell holds picture 2
    CurrentPicture = 2;
    // The return value is what the cell holds afterwards, with -1 for an empty cell. The arguments
    // are row, then cell within the row, on a grid of 10 rows of 15.
    EXPECT_EQ(ToggleGridCell(0, 0), -1); // the current picture is taken away
    EXPECT_EQ(ToggleGridCell(0, 0), 2);  // an empty cell gets it
    CurrentPicture = 7;
    EXPECT_EQ(ToggleGridCell(9, 14), 7); // another picture is replaced
    EraseGridCell(5, 5);
    EXPECT_EQ(EditGrid[5][5], -1);
    EraseGridCell(5, 5);
    EXPECT_EQ(EditGrid[5][5], -1);
    EXPECT_EQ(ZoneTable[2], Filled(2)) << "painting stays in the grid until COPY";
    // Places outside the grid change nothing.
    const Zone before = EditGrid;
    ToggleGridCell(10, 0);
    ToggleGridCell(0, 15);
    EraseGridCell(-1, 3);
    EXPECT_EQ(EditGrid, before);
}

TEST_F(Designer, PreviousAndNextWrapAroundTheSetAndReloadTheGrid) {
    EditZone = 4;
    // The grid is emptied without storing it, so finding zone 0 in it after the step proves that
    // it was reloaded from the table.
    EditGrid = Filled(-1);
    StepToNextZone();
    EXPECT_EQ(EditZone, 0);
    EXPECT_EQ(EditGrid, Filled(0));
    StepToPreviousZone();
    EXPECT_EQ(EditZone, 4);
    EXPECT_EQ(EditGrid, Filled(4));
    StepToPreviousZone();
    EXPECT_EQ(EditZone, 3);
    // With one zone, both neighbours are the zone itself.
    MakeSet(1);
    EXPECT_EQ(PreviousZoneOf(0), 0);
    EXPECT_EQ(NextZoneOf(0), 0);
}

TEST_F(Designer, AddAppendsAnEmptyStoredZoneAndRefusesPastTheTable) {
    MakeSet(3);
    EditZone = 2;
    EditGrid[0][0] = 9; // unstored painting is dropped
    // Old cells are left in the slot about to be used, to show that adding a zone empties the slot
    // as well as raising the count.
    ZoneTable[3] = Filled(6);
    EXPECT_TRUE(AddEmptyZone());
    EXPECT_EQ(ZoneCount, 4);
    EXPECT_EQ(EditZone, 3);
    EXPECT_EQ(EditGrid, Filled(-1));
    EXPECT_EQ(ZoneTable[3], Filled(-1));
    EXPECT_EQ(ZoneTable[2], Filled(2));

    // With the table full the call must change nothing: the count, the current zone and the grid
    // all stay. Zone 99 holds picture 99 % 15 = 9.
    MakeSet(kMaxZones);
    EditZone = 99;
    FillEditGrid();
    EXPECT_FALSE(AddEmptyZone());
    EXPECT_EQ(ZoneCount, kMaxZones);
    EXPECT_EQ(EditZone, 99);
    EXPECT_EQ(EditGrid, Filled(99 % 15));
}

// Deleting zone 1 of four moves zones 2 and 3 down one place and keeps EditZone at 1, now the
// former zone 2. Deleting the last zone leaves nothing to move down, so EditZone steps back from 2
// to 1. The grid is reloaded in both cases.
TEST_F(Designer, DeleteClosesTheGapOrStepsBackFromTheLastZone) {
    MakeSet(4);
    EditZone = 1;
    EXPECT_TRUE(DeleteCurrentZone());
    EXPECT_EQ(ZoneCount, 3);
    EXPECT_EQ(EditZone, 1);
    EXPECT_EQ(ZoneTable[1], Filled(2)) << "the zone that followed moves into its place";
    EXPECT_EQ(ZoneTable[2], Filled(3));
    EXPECT_EQ(ZoneTable[3], Filled(3)) << "the freed slot keeps its old cells";
    EXPECT_EQ(EditGrid, Filled(2));

    EditZone = 2;
    EXPECT_TRUE(DeleteCurrentZone());
    EXPECT_EQ(ZoneCount, 2);
    EXPECT_EQ(EditZone, 1);
    EXPECT_EQ(EditGrid, Filled(2));

    // The last remaining zone cannot be deleted, so a set that has zones never becomes empty this
    // way.
    MakeSet(1);
    EXPECT_FALSE(DeleteCurrentZone());
    EXPECT_EQ(ZoneCount, 1);
    EXPECT_EQ(EditZone, 0);
}

TEST_F(Designer, CopyStoresTheGridAndClearEmptiesOnlyTheGrid) {
    EditZone = 1;
    FillEditGrid();
    ClearEditGrid();
    EXPECT_EQ(EditGrid, Filled(-1));
    EXPECT_EQ(ZoneTable[1], Filled(1));
    EditGrid[3][4] = 12;
    // The grid goes to the slot EditZone names; the zones on either side are checked below to be
    // untouched.
    StoreEditGrid();
    EXPECT_EQ(ZoneTable[1], EditGrid);
    EXPECT_EQ(ZoneTable[0], Filled(0));
    EXPECT_EQ(ZoneTable[2], Filled(2));
}

TEST_F(Designer, EmptyZoneSearchLooksAtTheStoredSetOnly) {
    EXPECT_EQ(FirstEmptyZone(), -1);
    // The set has five zones, so slot 7 lies past ZoneCount and the search must not report it.
    ZoneTable[7] = Filled(-1); // beyond the set
    EXPECT_EQ(FirstEmptyZone(), -1);
    EditGrid = Filled(-1); // the working copy is not looked at
    EXPECT_EQ(FirstEmptyZone(), -1);
    ZoneTable[3] = Filled(-1);
    ZoneTable[1] = Filled(-1);
    // One cell in the last place is enough to make zone 1 count as filled, even with picture 0,
    // because empty means -1 and not 0. The search therefore passes zone 1 and stops at zone 3.
    ZoneTable[1][9][14] = 0;
    EXPECT_EQ(FirstEmptyZone(), 3);
    StartNewZoneSet();
    EXPECT_EQ(ZoneCount, 1);
    EXPECT_EQ(EditZone, 0);
    EXPECT_EQ(FirstEmptyZone(), 0);
    EXPECT_EQ(EditGrid, Filled(-1));
}

// ---- prompts -------------------------------------------------------------------------------

TEST_F(Designer, PromptTextsAreComposedAndCutToTheirBuffer) {
    EXPECT_EQ(ComposeYesNo("DELETE ZONE 3"), "DELETE ZONE 3 [Y/N]");
    EXPECT_EQ(ComposeTwoChars("", 'C', 'N'), "[C/N]");
    // The two-letter form adds no space before its bracket, unlike the yes/no form.
    EXPECT_EQ(ComposeTwoChars("KEEP Y", 'C', 'N'), "KEEP Y[C/N]");
    // When the text is too long it is the question that gets cut. The bracket with the letters has
    // to survive, since it tells the player what to press and where to click.
    const std::string longText(80, 'A');
    const std::string yesNo = ComposeYesNo(longText.c_str());
    EXPECT_EQ(yesNo.size(), static_cast<std::size_t>(kPromptChars));
    EXPECT_EQ(yesNo.substr(yesNo.size() - 6), " [Y/N]");
    const std::string two = ComposeTwoChars(longText.c_str(), 'C', 'N');
    EXPECT_EQ(two.size(), static_cast<std::size_t>(kPromptChars));
    EXPECT_EQ(two.substr(two.size() - 5), "[C/N]");
}

// One input with the answer each prompt gives to it. A 0 means no answer, so the prompt goes on
// waiting.
struct Judged {
    KeyCode code;
    int px, py; // pointer, relative to the box at (60, 76) with a 130-pixel question
    char yesNo;
    char twoChars;
};

TEST_F(Designer, PromptAnswersFromKeysAndTheirLetterBoxes) {
    constexpr std::int16_t x = 60, y = 76, w = 130;
    // The same press is judged by both prompts. The yes/no bracket follows a space, so its boxes
    // lie 11 pixels further right: they start at w + 26 and w + 46, against w + 15 and w + 35.
    // That is why a click at w + 41 is Y for one prompt and the second letter for the other. In
    // 0x1559 the low byte 0x59 is 'Y', which is what gets judged. Esc means N to the first prompt
    // and X to the second.
    const Judged cases[] = {
        {'y', 0, 0, 'Y', 0},
        {0x1559, 0, 0, 'Y', 0},
        {'n', 0, 0, 'N', 'N'},
        {'N', 0, 0, 'N', 'N'},
        {'c', 0, 0, 0, 'C'},
        {'x', 0, 0, 0, 'X'},
        {KeyEsc, 0, 0, 'N', 'X'},
        {KeyEnter, 0, 0, 0, 0},
        {KeyLeft, 0, 0, 0, 0},
        {ClickRight, w + 30, 12, 0, 'X'},
        // Y box of [Y/N]: w + 26..41 across, 8..16 down; N box: w + 46..60.
        {ClickLeft, w + 26, 8, 'Y', 'C'},
        {ClickLeft, w + 41, 16, 'Y', 'N'},
        {ClickLeft, w + 25, 12, 0, 'C'},
        {ClickLeft, w + 42, 12, 0, 'N'},
        {ClickLeft, w + 46, 12, 'N', 'N'},
        {ClickLeft, w + 60, 16, 'N', 0},
        {ClickLeft, w + 61, 12, 0, 0},
        {ClickLeft, w + 30, 7, 0, 0},
        {ClickLeft, w + 30, 17, 0, 0},
        // First letter of [C/N]: w + 15..30; second: w + 35..49.
        {ClickLeft, w + 15, 8, 0, 'C'},
        {ClickLeft, w + 14, 8, 0, 0},
        {ClickLeft, w + 35, 16, 'Y', 'N'},
        {ClickLeft, w + 49, 12, 'N', 'N'},
        {ClickLeft, w + 50, 12, 'N', 0},
    };
    for (const Judged& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.code << std::dec << " at " << c.px << "," << c.py);
        const auto px = static_cast<std::int16_t>(x + c.px);
        const auto py = static_cast<std::int16_t>(y + c.py);
        EXPECT_EQ(JudgeYesNo(c.code, x, y, w, px, py), c.yesNo);
        EXPECT_EQ(JudgeTwoChars(c.code, x, y, w, 'C', 'N', px, py), c.twoChars);
    }
}

TEST_F(Designer, YesNoWaitsForAnAnswerAndPutsBackWhatItCovered) {
    // Enter and the right click must leave the question open; the y at the end of the script
    // answers it.
    UseScript("key Enter\nidle\nclick right 10 10\nidle\nkey y\n");
    PaintScreen();
    const auto before = machine::M().vga;
    EXPECT_EQ(GetYesNo("DELETE ZONE 3", 60, 76), 'Y');
    EXPECT_EQ(machine::M().vga, before);

    // A click on the N of the box: the question is 13 characters wide.
    const int w = FntWidth("DELETE ZONE 3");
    // The click lands at w + 50 across and 88 - 76 = 12 down from the box's corner, inside the N
    // box of w + 46 to w + 60 by 8 to 16.
    UseScript("idle\nclick left " + std::to_string(60 + w + 50) + " 88\n");
    PaintScreen();
    EXPECT_EQ(GetYesNo("DELETE ZONE 3", 60, 76), 'N');
    EXPECT_EQ(machine::M().vga, std::as_const(before));
}

TEST_F(Designer, TwoCharsShowsItsLettersAndARightPressEscapes) {
    UseScript("idle\nclick right 5 5\n");
    PaintScreen();
    const auto before = machine::M().vga;
    EXPECT_EQ(GetTwoChars("", 120, 100, 'C', 'N'), 'X');
    EXPECT_EQ(machine::M().vga, before);
    EXPECT_FALSE(MouseVisible) << "the caller draws at once";

    UseScript("key c\n");
    EXPECT_EQ(GetTwoChars("", 120, 100, 'C', 'N'), 'C');
}

// ---- picture buttons -----------------------------------------------------------------------

class Buttons : public Designer {
  protected:
    // The base set-up has to run first, as it resets the machine. The face uses colours 100 to
    // 149, so a face pixel can't be mistaken for the edge colours 0 and 23 of the pressed look.
    void SetUp() override {
        Designer::SetUp();
        face_.width = 23;
        face_.height = 15;
        face_.pixels.resize(23 * 15);
        for (std::size_t i = 0; i < face_.pixels.size(); ++i)
            face_.pixels[i] = static_cast<std::uint8_t>(100 + i % 50);
        button_ = ImageButton{&face_, 23, 15, 23, 210, 142};
    }
    // Presses the left button with the pointer at (x, y), as the event loop has seen it.
    void PressAt(int x, int y) {
        machine::MouseMoveTo(x, y);
        machine::MouseButton(0, true);
        std::int16_t px = 0, py = 0;
        MouseGetPos(px, py);
    }
    // True when the whole face stands unshifted at (210, 142), which is the released look. The
    // pressed look fails this test at its edges.
    bool ShowsFace() {
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 23; ++c)
                if (Screen(210 + c, 142 + r) != face_.At(c, r)) return false;
        return true;
    }
    ImageBlock face_;
    ImageButton button_;
};

TEST_F(Buttons, PressedLookHasADoubleEdgeAndTheFaceMovedIn) {
    DrawButton(button_);
    EXPECT_TRUE(ShowsFace());
    // The pressed look has colour 0 along the top and left, colour 23 just inside that, and the
    // face moved one pixel right and down. Face pixel (1, 1) goes from (211, 143) to (212, 144),
    // and the face's last row and column fall outside the button.
    CheckButton(button_);
    EXPECT_EQ(Screen(210, 142), 0);
    EXPECT_EQ(Screen(232, 142), 0);
    EXPECT_EQ(Screen(210, 156), 0);
    EXPECT_EQ(Screen(211, 143), 23);
    EXPECT_EQ(Screen(232, 143), 23);
    EXPECT_EQ(Screen(211, 156), 23);
    EXPECT_EQ(Screen(212, 144), face_.At(1, 1));
    EXPECT_EQ(Screen(232, 156), face_.At(21, 13));
}

TEST_F(Buttons, ReleaseOverTheButtonActs) {
    UseScript("wait 30\nup left\n");
    DrawButton(button_);
    PressAt(220, 150);
    EXPECT_TRUE(TrackButton(button_));
    EXPECT_TRUE(ShowsFace());
}

TEST_F(Buttons, SlidingOffAndReleasingElsewhereDoesNotAct) {
    // The release comes after the pointer has left, so the press is called off and the button must
    // be back in its released look.
    UseScript("wait 30\nmouse 100 100\nwait 30\nup left\n");
    DrawButton(button_);
    PressAt(220, 150);
    EXPECT_FALSE(TrackButton(button_));
    EXPECT_TRUE(ShowsFace());
}

TEST_F(Buttons, SlidingBackOnBeforeReleaseActs) {
    // The face ends at (232, 156), but the point one pixel further, (233, 157), still counts as on
    // the button. The test after this one shows that x = 234 does not.
    UseScript("wait 30\nmouse 100 100\nwait 30\nmouse 233 157\nwait 30\nup left\n");
    DrawButton(button_);
    PressAt(210, 142);
    EXPECT_TRUE(TrackButton(button_));
    EXPECT_TRUE(ShowsFace());
}

TEST_F(Buttons, PressStartingOffTheButtonDrawsNothing) {
    DrawButton(button_);
    const auto before = machine::M().vga;
    PressAt(234, 150);
    EXPECT_FALSE(TrackButton(button_));
    EXPECT_EQ(machine::M().vga, before);
}

// ---- thumbnails ----------------------------------------------------------------------------

TEST_F(Designer, ThumbnailShowsEachCellAsTwoByTwoShadedPixels) {
    ZoneTable[0] = Filled(-1);
    ZoneTable[0][0][0] = 0;   // colour 82
    ZoneTable[0][9][14] = 14; // colour 207
    ZoneTable[0][4][7] = 3;   // colour 34
    PaintScreen();
    // The frame runs from (105, 7) to (138, 57). Inside it, the cell at row r and place c starts
    // at x = 107 + 2c, y = 36 + 2r, so row 9, place 14 starts at (135, 54).
    DrawZoneThumbnail(105, 7, 0);

    EXPECT_EQ(Screen(105, 7), 226);
    EXPECT_EQ(Screen(138, 57), 226);
    EXPECT_EQ(Screen(138, 7), 226);
    // A cell's four pixels are shades around its picture's colour e: e - 1 and e on top, e + 1 and
    // e + 2 below.
    const auto expectCell = [](int px, int py, int e) {
        EXPECT_EQ(Screen(px, py), e - 1);
        EXPECT_EQ(Screen(px + 1, py), e);
        EXPECT_EQ(Screen(px, py + 1), e + 1);
        EXPECT_EQ(Screen(px + 1, py + 1), e + 2);
    };
    expectCell(107, 36, 82);
    expectCell(107 + 28, 36 + 18, 207);
    expectCell(107 + 14, 36 + 8, 34);
    // The empty neighbours to the right and below must be 0, which also shows that the thumbnail
    // clears the pattern painted under it.
    for (const auto& [px, py] : {std::pair{109, 36}, std::pair{107, 38}})
        for (int d = 0; d < 4; ++d) EXPECT_EQ(Screen(px + d % 2, py + d / 2), 0);
}

TEST_F(Designer, ThumbnailNumbersFromElevenUpStandFivePixelsFurtherRight) {
    // Finds the leftmost column holding a pixel that is neither background (0) nor frame (226), in
    // the rows where the number stands. It gives -1 when there is none.
    const auto firstInk = [](int left) {
        for (int x = left; x < left + 30; ++x)
            for (int y = 12; y < 22; ++y)
                if (Screen(x, y) != 0 && Screen(x, y) != 226) return x;
        return -1;
    };
    // The screen is cleared before each drawing, since leftover pixels would count as ink of the
    // number.
    machine::M().vga.fill(0);
    ZoneTable[9] = ZoneTable[10] = Filled(-1);
    DrawZoneThumbnail(54, 7, 9); // "10"
    const int ten = firstInk(55);
    machine::M().vga.fill(0);
    DrawZoneThumbnail(54, 7, 10); // "11"
    const int eleven = firstInk(55);
    ASSERT_GT(ten, 0);
    // Both numbers have two digits: the second one starts 5 pixels further right.
    EXPECT_EQ(eleven - ten, 5);
}

TEST_F(Designer, ZoneNumberLeavesNoStaleDigitAfterZoneHundred) {
    // The third digit's cell of the number, right of the two-digit numbers.
    const auto thirdCell = [] {
        std::vector<std::uint8_t> cell;
        for (int y = 78; y < 78 + GameFont.height; ++y)
            for (int x = 126; x < 136; ++x) cell.push_back(Screen(x, y));
        return cell;
    };
    MakeSet(kMaxZones);
    machine::M().vga.fill(0);
    EditZone = 99; // "100"
    RedrawDesigner();
    const auto hundred = thirdCell();
    // Makes sure the cell really holds a digit for zone 100. If the cell lay in the wrong place,
    // the checks below would pass on blank background and prove nothing.
    ASSERT_TRUE(std::any_of(hundred.begin(), hundred.end(), [&](std::uint8_t p) {
        return p != hundred[0];
    })) << "zone 100 draws a digit in the third cell";
    for (const int zone : {97, 4}) { // "98", " 5"
        // Zone 100 is drawn again before each shorter number, so that there is a third digit to
        // wipe out.
        EditZone = 99;
        RedrawDesigner();
        EditZone = static_cast<std::int16_t>(zone);
        RedrawDesigner();
        const auto cell = thirdCell();
        // A cell of one single colour holds no digit.
        EXPECT_TRUE(
            std::all_of(cell.begin(), cell.end(), [&](std::uint8_t p) { return p == cell[0]; }))
            << "zone " << zone + 1 << " keeps a stale digit";
    }
}

// ---- the designer screen, driven by a script ------------------------------------------------

// Grid cell (row, cell) of the edit grid on screen: its centre.
std::string GridClick(const char* button, int row, int cell) {
    // Cells are 9 pixels wide and high, and the + 4 aims at the middle. Row 0, cell 0 gives (58,
    // 106); row 9, cell 14 gives (184, 187).
    return std::string("click ") + button + " " + std::to_string(9 * (cell + 6) + 4) + " " +
           std::to_string(9 * (row + 10) + 12 + 4) + "\nidle\n";
}

TEST_F(Designer, NewSetPaintedCopiedAndLeft) {
    MakeSet(5);
    // The first n chooses a new set. Cell (9, 14) is clicked twice, which paints and then empties
    // it, and the right click erases (5, 5), so pictures remain at (0, 0) and (2, 3). COPY must
    // come before Esc, because painting reaches the table through it. The last n declines saving
    // but leaves the set in memory as edited.
    UseScript("idle\nkey n\nidle\n"
              "click left 12 20\nidle\n" + // picture 0
              GridClick("left", 0, 0) +
              GridClick("left", 9, 14) + GridClick("left", 9, 14) + GridClick("left", 5, 5) +
              GridClick("right", 5, 5) + GridClick("left", 2, 3) +
              "click left 250 120\nidle\n"     // COPY
              "key Esc\nidle\nkey n\nidle\n"); // not saved
    ZoneDesigner();
    EXPECT_EQ(ZoneCount, 1);
    Zone expected = Filled(-1);
    expected[0][0] = 0;
    expected[2][3] = 0;
    EXPECT_EQ(ZoneTable[0], expected);
    EXPECT_EQ(ShowGrid, 0) << "the grid switch is off again";
    EXPECT_EQ(WellLeft, 0);
}

TEST_F(Designer, EscWithAnEmptyZoneShowsTheMessageAndStays) {
    MakeSet(3);
    ZoneTable[1] = Filled(-1);
    UseScript("idle\nkey c\nidle\nkey Esc\nidle\n");
    // Zone 2 is empty, so Esc brings up the message and not the way out. The script runs dry while
    // the message waits for a key, and that ends the program by this exception.
    EXPECT_THROW(ZoneDesigner(), machine::ProgramExit); // still waiting when the script ends
    // The message box over (33, 111) in its fill colour, and zone 2 made current.
    EXPECT_EQ(Screen(100, 125), 199);
    // The grid switch is still on, so the designer has not been left.
    EXPECT_EQ(ShowGrid, 1);
}

TEST_F(Designer, MessageGoesAwayAndEditingResumesOnTheEmptyZone) {
    MakeSet(3);
    ZoneTable[2] = Filled(-1);
    // Space dismisses the message. The screen under it is then restored, and the empty zone, index
    // 2, is loaded for editing.
    UseScript("idle\nkey c\nidle\nkey Esc\nidle\nkey Space\nidle\n");
    EXPECT_THROW(ZoneDesigner(), machine::ProgramExit);
    EXPECT_NE(Screen(100, 125), 199);
    EXPECT_EQ(EditZone, 2);
    EXPECT_EQ(EditGrid, Filled(-1));
}

TEST_F(Designer, KeepingAnEmptySetStartsANewOne) {
    MakeSet(0);
    EditZone = 0;
    // Keeping a set of no zones would leave nothing to edit, so the designer makes one empty zone,
    // as it does for a new set.
    UseScript("idle\nkey c\nidle\n");
    EXPECT_THROW(ZoneDesigner(), machine::ProgramExit);
    EXPECT_EQ(ZoneCount, 1);
    EXPECT_EQ(EditZone, 0);
    EXPECT_EQ(ZoneTable[0], Filled(-1));
}

TEST_F(Designer, EscapingTheFirstQuestionLeavesEverythingAsItWas) {
    MakeSet(4);
    EditZone = 2;
    // A copy of the whole table, so that a change in slots past the count would be noticed too.
    const auto table = ZoneTable;
    UseScript("idle\nkey Esc\n");
    ZoneDesigner();
    EXPECT_EQ(ZoneTable, table);
    EXPECT_EQ(ZoneCount, 4);
    EXPECT_EQ(EditZone, 2);
    EXPECT_EQ(ShowGrid, 0);
}

TEST_F(Designer, AddOnAFullTableIsRefusedWithABeep) {
    MakeSet(kMaxZones);
    // Esc is the last input, yet the designer returns normally: with nothing changed it does not
    // ask about saving. A further question would have run out of script and thrown ProgramExit.
    UseScript("idle\nkey c\nidle\nclick left 250 95\nidle\nkey Esc\n");
    ZoneDesigner();
    EXPECT_EQ(ZoneCount, kMaxZones);
    const auto& log = headless::SoundLog();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const auto& e) { return e.second == 70; }));
}

TEST_F(Designer, DeleteAsksFirstAndArrowsStepThroughTheSet) {
    MakeSet(4);
    // Right moves from index 0 to 1. The first DELETE is declined and changes nothing; the second
    // removes index 1, so the former zone 2 takes its place and the count falls from 4 to 3. The
    // previous button then goes back to index 0. Declining to save does not undo the deletion in
    // memory.
    UseScript("idle\nkey c\nidle\n"
              "click left 250 200\nidle\n"             // nowhere
              "key Right\nidle\n"                      // zone 2
              "click left 250 40\nidle\nkey n\nidle\n" // DELETE, answered N
              "click left 250 40\nidle\nkey y\nidle\n" // DELETE, answered Y
              "click left 220 150\nidle\n"             // previous button: zone 1
              "key Esc\nidle\nkey n\nidle\n");         // not saved
    ZoneDesigner();
    EXPECT_EQ(ZoneCount, 3);
    EXPECT_EQ(ZoneTable[1], Filled(2));
    EXPECT_EQ(EditZone, 0);
}

} // namespace
