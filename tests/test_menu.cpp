// The option screen: hit rectangles, the piece-set and first-zone choices, quitting.
#include "data_dir_test.h"
#include "frontend/headless/headless.h"
#include "game/state.h"
#include "gfx/palette.h"
#include "headless_run.h"
#include "input/input.h"
#include "pc/machine.h"
#include "shell/menu.h"
#include "text/fields.h"
#include "text/font.h"
#include "well_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The base SetUp runs first, ahead of the palette load. The mouse starts off, so the keyboard
// tests get unconverted key codes, and the click test turns it on for each case. Insert mode is
// set because the zone field's expected results depend on how typed digits land.
class MenuTest : public DataDirTest {
  protected:
    void SetUp() override {
        DataDirTest::SetUp();
        LoadPalette();
        InsertMode = true;
        MouseAvailable = false;
        NewGameState();
    }
};

TEST_F(MenuTest, ClicksAndEnterHitTheOptionLines) {
    struct Case {
        int menu;
        int x, y;
        KeyCode key; // ClickLeft, or a key pressed with the pointer there
        KeyCode result;
    };
    // The pairs pin the right edges: in menu 0 x = 140 still picks '1' and 141 misses, in menu 1
    // the same happens at 180 and 181. A miss gives the key back unchanged, Enter picks the line
    // under the pointer like a click, and Space never does.
    const Case cases[] = {
        {0, 100, 94, ClickLeft, '1'},       {0, 140, 102, ClickLeft, '1'},
        {0, 141, 94, ClickLeft, ClickLeft}, {0, 209, 112, ClickLeft, '2'},
        {0, 150, 118, ClickLeft, '3'},      {0, 200, 154, ClickLeft, '4'},
        {0, 229, 164, ClickLeft, '5'},      {0, 100, 170, ClickLeft, '6'},
        {0, 150, 108, KeyEnter, '2'},       {0, 10, 10, KeyEnter, KeyEnter},
        {0, 150, 108, KeySpace, KeySpace},  {1, 180, 102, ClickLeft, '1'},
        {1, 181, 98, ClickLeft, ClickLeft}, {1, 209, 104, ClickLeft, '2'},
        {1, 213, 122, ClickLeft, '3'},      {1, 150, 150, ClickLeft, ClickLeft},
    };
    for (const auto& c : cases) {
        headless::Configure(headless::Options{});
        MouseAvailable = true;
        machine::MouseMoveTo(c.x, c.y);
        if (c.key == ClickLeft) {
            machine::MouseButton(0, true);
            machine::MouseButton(0, false);
            machine::MouseMoveTo(0, 0); // the press position counts, not where the pointer went
        } else {
            // With no button press to carry a position, the pointer variables are set by hand
            // before the key is stored.
            MouseX = static_cast<std::int16_t>(c.x);
            MouseY = static_cast<std::int16_t>(c.y);
            machine::KeyStore(c.key);
        }
        EXPECT_EQ(MenuInput(c.menu), c.result) << c.menu << " at " << c.x << "," << c.y;
    }
}

TEST_F(MenuTest, WithoutMouseKeysComeWhole) {
    machine::KeyStore(0x4F31); // keypad 1
    // The high byte is the scan code and the low byte the character, so 0x4F31 must not shrink to
    // '1' (0x31) as the clicks do.
    EXPECT_EQ(MenuInput(0), 0x4F31);
}

TEST_F(MenuTest, FirstZoneFieldAcceptsOneToTenAndTheGameStateIsReset) {
    // The fixture has already reset the state, so without these values the checks below could pass
    // even if MainMenu reset nothing.
    Score = 77;
    Lines = 5;
    Blocks = 9;
    Level = 4;
    PictureSet = 2;
    ApplePresent = 1;
    GameOver = 1;
    const KeyCode keys[] = {
        0x4F31,                                              // keypad 1: PLAY
        0x0837,                                              // 7: no such set
        0x0332,                                              // 2: EXTENDED
        KeyDel,  KeyDel, KeyEnter,                           // nothing: asked again
        0x0231,  0x0231, KeyEnter,                           // 11: asked again
        KeyHome, KeyDel, KeyDel,   0x0231, 0x0B30, KeyEnter, // 10
    };
    // The whole script is queued before the menu runs. A key that was not stored would shift the
    // later answers, so the test stops there.
    for (KeyCode k : keys) ASSERT_TRUE(machine::KeyStore(k));
    MainMenu();
    // The index counts from 0, so typing 10 gives 9.
    EXPECT_EQ(ZoneIndex, 9);
    EXPECT_EQ(BlockSet, 2);
    EXPECT_EQ(PieceCount, 12);
    EXPECT_EQ(Score, 0u);
    EXPECT_EQ(Lines, 0);
    EXPECT_EQ(Blocks, 1);
    EXPECT_EQ(Level, 0);
    EXPECT_EQ(PictureSet, 8);
    EXPECT_EQ(ApplePresent, 0);
    EXPECT_EQ(GameOver, 0);
    EXPECT_EQ(WellLeft, 148);
}

TEST_F(MenuTest, EscBacksOutStepByStepThenQuits) {
    const KeyCode keys[] = {0x0231, 0x0433, KeyEsc /* field */, KeyEsc /* set */,
                            KeyEsc /* menu */};
    for (KeyCode k : keys) ASSERT_TRUE(machine::KeyStore(k));
    // Quitting leaves MainMenu by an exception, not a return, so reaching FAIL means that the last
    // Esc did not quit.
    try {
        MainMenu();
        FAIL() << "the menu returned";
    } catch (const machine::ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    const std::string text = machine::TextScreenForTerminal(false);
    EXPECT_NE(text.find("Thanks for playing MegaBrikfall !!\nHave a nice day..."),
              std::string::npos)
        << text;
}

TEST_F(MenuTest, ProfessionalSetInTheFirstZone) {
    // Enter alone accepts the preset field, blank included: zone 1 becomes index 0.
    const KeyCode keys[] = {0x0231, 0x0433, KeyEnter}; // the field starts as "1 "
    for (KeyCode k : keys) ASSERT_TRUE(machine::KeyStore(k));
    MainMenu();
    EXPECT_EQ(ZoneIndex, 0);
    EXPECT_EQ(BlockSet, 3);
    EXPECT_EQ(PieceCount, 15);
}

} // namespace
