// The merged key and mouse stream: driver presence, pointer position, poll order, key waits.
#include "frontend/headless/headless.h"
#include "input/input.h"
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Plants keys, button presses and pointer positions in the emulated machine, then asks the game's
// input calls what they make of them. Position answers come back through the globals MouseX and
// MouseY, while MouseAvailable decides whether polling and waiting look at the mouse at all. These
// globals outlive a test, so the fixture sets them back along with the headless configuration.
// Tests that need a mouse therefore have to switch it on themselves.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        MouseAvailable = false;
        MouseVisible = false;
        MouseX = 0;
        MouseY = 0;
    }
};

struct PresenceCase {
    machine::MouseSetup setup;
    bool available;
};

TEST_F(InputTest, MouseIsFoundOnlyWhenVectorIsSetAndResetAnswers) {
    const PresenceCase cases[] = {
        {machine::MouseSetup::Present, true},
        {machine::MouseSetup::NullVector, false},
        {machine::MouseSetup::IretVector, false},
        {machine::MouseSetup::ResetFails, false},
    };
    for (const auto& c : cases) {
        headless::Configure(headless::Options{});
        // The setup has to be chosen before MouseInit, which probes the driver at the moment it is
        // called.
        machine::M().mouse.setup = c.setup;
        EXPECT_EQ(MouseInit(), c.available) << static_cast<int>(c.setup);
    }
}

TEST_F(InputTest, DriverXIsHalved) {
    MouseAvailable = true;
    // The driver counts 640 columns across a 320 pixel screen. Halving drops the remainder, so 639
    // becomes 319, the last column; y is taken as it is.
    machine::M().mouse.x = 639;
    machine::M().mouse.y = 199;
    std::int16_t x = 0, y = 0;
    MouseGetPos(x, y);
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 199);
    EXPECT_EQ(MouseX, 319);
    EXPECT_EQ(MouseY, 199);

    machine::M().mouse.x = 201;
    machine::M().mouse.y = 50;
    machine::M().mouse.buttons = 2;
    // Asking for the buttons also refreshes the stored position: 201 halves to 100. The value 2 is
    // the bit of the right button.
    EXPECT_EQ(MouseButtons(), 2);
    EXPECT_EQ(MouseX, 100);
    EXPECT_EQ(MouseY, 50);
}

TEST_F(InputTest, PressStoresThePositionOfThePress) {
    MouseAvailable = true;
    machine::MouseMoveTo(120, 97);
    machine::MouseButton(0, true);
    machine::MouseButton(0, false);
    // The pointer moves away after the click, so a call that read the current position would give
    // 10,10 and not the 120,97 of the press.
    machine::MouseMoveTo(10, 10);
    EXPECT_TRUE(MousePressed(0));
    EXPECT_EQ(MouseX, 120);
    EXPECT_EQ(MouseY, 97);
    EXPECT_FALSE(MousePressed(0)); // the question resets the count
}

TEST_F(InputTest, PollReportsLeftBeforeRightAndKeysFirst) {
    MouseAvailable = true;
    // The right button is clicked first and the key comes last, so the order of the answers below
    // is a fixed priority and not the order of arrival.
    machine::MouseButton(1, true);
    machine::MouseButton(1, false);
    machine::MouseButton(0, true);
    machine::MouseButton(0, false);
    machine::KeyStore(KeyEnter);
    EXPECT_EQ(PollInput(), KeyEnter);
    EXPECT_EQ(PollInput(), ClickLeft);
    EXPECT_EQ(PollInput(), ClickRight);
    EXPECT_EQ(PollInput(), 0);
}

TEST_F(InputTest, PollWithoutMouseGivesOnlyKeys) {
    MouseAvailable = false;
    machine::MouseButton(0, true);
    machine::MouseButton(0, false);
    EXPECT_EQ(PollInput(), 0);
    machine::KeyStore(KeySpace);
    EXPECT_EQ(PollInput(), KeySpace);
}

TEST_F(InputTest, WaitWithMouseEndsAtOnceOnEarlierPress) {
    MouseAvailable = true;
    machine::MouseButton(0, true);
    machine::MouseButton(0, false);
    EXPECT_EQ(WaitInput(), ClickLeft);
}

TEST_F(InputTest, WaitWithMouseKeepsKeysTypedBefore) {
    MouseAvailable = true;
    machine::KeyStore(0x1E61);
    EXPECT_EQ(WaitInput(), 0x1E61);
}

TEST_F(InputTest, WaitWithoutMouseDiscardsPendingKeys) {
    MouseAvailable = false;
    // The runner's script supplies the fresh key once the game waits for input.
    headless::Options options;
    std::string error;
    // The script holds Enter back until the game is idle, so it arrives after the wait has thrown
    // away the two keys stored below. Without it the wait would have no key left to end on.
    std::istringstream script("idle\nkey Enter\n");
    ASSERT_TRUE(headless::ParseScript(script, options.script, error)) << error;
    headless::Configure(options);
    machine::KeyStore(0x1E61);
    machine::KeyStore(0x3062);
    EXPECT_EQ(WaitInput(), KeyEnter);
}

TEST_F(InputTest, FlushKeysEmptiesTheBuffer) {
    machine::KeyStore(0x1E61);
    machine::KeyStore(KeyEsc);
    FlushKeys();
    EXPECT_EQ(PollInput(), 0);
}

TEST_F(InputTest, MouseInIncludesBothBounds) {
    struct Case {
        std::int16_t x, y;
        bool in;
    };
    // The first two cases are the corners themselves, which count as inside; the other four lie
    // one pixel outside on the right, left, top and bottom.
    const Case cases[] = {{100, 94, true}, {140, 102, true}, {141, 94, false},
                          {99, 94, false}, {120, 93, false}, {120, 103, false}};
    for (const auto& c : cases) {
        MouseX = c.x;
        MouseY = c.y;
        EXPECT_EQ(MouseIn(100, 94, 140, 102), c.in) << c.x << "," << c.y;
    }
}

TEST_F(InputTest, NormalizeKeyTable) {
    struct Case {
        KeyCode in, out;
    };
    // Characters 33 to 127 lose their scan code and letters become capitals, so both forms of A
    // give 0x0041. Words with a low byte outside that range, such as arrows, Enter and Space, keep
    // their scan code.
    const Case cases[] = {
        {0x1E61, 0x0041},                               // a
        {0x1E41, 0x0041},                               // A
        {0x0221, 0x0021},                               // ! (33)
        {0x0000 | 0x7F, 0x007F},  {KeySpace, KeySpace}, // 32 stays whole
        {KeyUp, KeyUp},           {KeyEnter, KeyEnter}, {KeyEsc, KeyEsc}, {ClickLeft, ClickLeft},
        {ClickRight, ClickRight}, {0x2982, 0x2982}, // character 130 stays whole
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeKey(c.in), c.out) << std::hex << c.in;
}

TEST_F(InputTest, HideOnlyWhenShown) {
    MouseAvailable = true;
    MouseInit();
    // The level is -1 while the cursor is hidden and 0 while it shows. A second hide passed on to
    // the driver would make it -2, and one later show would then not bring the cursor back.
    MouseHide(); // not shown: no driver call, the driver's count stays
    EXPECT_EQ(machine::M().mouse.cursorLevel, -1);
    MouseShow();
    EXPECT_TRUE(MouseVisible);
    EXPECT_EQ(machine::M().mouse.cursorLevel, 0);
    MouseHide();
    EXPECT_FALSE(MouseVisible);
    EXPECT_EQ(machine::M().mouse.cursorLevel, -1);
}

} // namespace
