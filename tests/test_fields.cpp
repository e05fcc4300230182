// Text entry fields: the editing keys, word moves, insert and overwrite, and the framed prompt.
#include "frontend/headless/headless.h"
#include "input/input.h"
#include "machine_test.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "text/fields.h"
#include "text/font.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

class FieldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        // A plain 10 x 10 font whose glyphs are solid ink: enough to see where cells land.
        font.width = 10;
        font.height = 10;
        defaultfont_vars(font);
        std::fill(font.fontptr.begin(), font.fontptr.end(), std::uint8_t{56});
        SelectFnt(font);
        FntColorBase = 56;
        FntCharSpacing = 0;
        InsertMode = true;
    }

    // Runs a field of length cells on initial text with the keys, ended by the last of them.
    std::string Edit(const char* initial, int length, std::initializer_list<KeyCode> keys,
                     std::uint16_t* endKey = nullptr) {
        buffer.fill('@'); // the guard beyond length + 1 must survive
        std::memcpy(buffer.data(), initial, std::strlen(initial) + 1);
        for (KeyCode k : keys) EXPECT_TRUE(machine::KeyStore(k));
        std::uint16_t end = 0;
        EditField(20, 20, length, buffer.data(), 14, 1, end);
        if (endKey) *endKey = end;
        EXPECT_EQ(buffer[static_cast<std::size_t>(length)], '\0');
        EXPECT_EQ(buffer[static_cast<std::size_t>(length) + 1], '@');
        return std::string(buffer.data());
    }

    FontRecord font;
    std::array<char, 40> buffer{};
};

constexpr KeyCode Ch(char c) {
    return static_cast<KeyCode>(static_cast<unsigned char>(c));
}

TEST_F(FieldTest, EmptyBufferIsPaddedToTheField) {
    EXPECT_EQ(Edit("", 13, {KeyEnter}), std::string(13, ' '));
}

TEST_F(FieldTest, LongerInitialTextIsCutToTheField) {
    buffer.fill('@');
    std::memcpy(buffer.data(), "ABCDEFGHIJ", 10); // no end inside the field
    machine::KeyStore(KeyEnter);
    std::uint16_t end = 0;
    EditField(20, 20, 4, buffer.data(), 14, 1, end);
    EXPECT_EQ(std::string(buffer.data()), "ABCD");
    EXPECT_EQ(buffer[5], 'F');
}

TEST_F(FieldTest, EndKeys) {
    struct Case {
        KeyCode key, end;
    };
    const Case cases[] = {{KeyEnter, KeyEnter},
                          {KeyUp, KeyEnter},
                          {KeyDown, KeyEnter},
                          {KeyEsc, KeyEsc},
                          {KeyCtrlC, KeyEsc}};
    for (const auto& c : cases) {
        std::uint16_t end = 0;
        EXPECT_EQ(Edit("AB", 5, {0x1E63, c.key}, &end), "CAB  ");
        EXPECT_EQ(end, c.end) << std::hex << c.key;
    }
}

// Each case: initial text, length, keys (Enter is added), resulting text. The caret's position
// after a move is seen where the next typed character lands (overwrite mode when marked).
struct KeyCase {
    const char* name;
    const char* initial;
    int length;
    bool overwrite;
    std::initializer_list<KeyCode> keys;
    const char* result;
};

TEST_F(FieldTest, KeyTable) {
    const KeyCase cases[] = {
        {"typed letters upper-cased", "", 5, false, {0x1E61, 0x3062}, "AB   "},
        {"control characters ignored", "", 3, false, {0x0F09, 0x2E03 & 0x00FF, 0x0001}, "   "},
        {"keys without character ignored", "AB", 3, false, {0x3B00, KeyPgUp}, "AB "},
        {"insert drops the last cell", "ABCDE", 5, false, {0x2D78}, "XABCD"},
        {"overwrite on last cell stays", "ABCDE", 5, true, {KeyEnd, Ch('X'), Ch('Y')}, "ABCDY"},
        {"left from cell 0 wraps", "ABCDE", 5, true, {KeyLeft, Ch('X')}, "ABCDX"},
        {"right from last wraps", "ABCDE", 5, true, {KeyEnd, KeyRight, Ch('X')}, "XBCDE"},
        {"home", "ABCDE", 5, true, {KeyRight, KeyRight, KeyHome, Ch('X')}, "XBCDE"},
        {"end after text", "AB", 13, true, {KeyEnd, Ch('X')}, "ABX          "},
        {"end on full field", "ABCDEFGHIJKLM", 13, true, {KeyEnd, Ch('X')}, "ABCDEFGHIJKLX"},
        {"end on blank field", "", 13, true, {KeyEnd, Ch('X')}, " X           "},
        {"backspace at cell 0", "ABC", 4, false, {KeyBackspace}, "ABC "},
        {"backspace removes before caret",
         "ABCD",
         4,
         true,
         {KeyRight, KeyRight, KeyBackspace, Ch('X')},
         "AXD "},
        {"del removes under caret", "ABCD", 4, true, {KeyRight, KeyDel, Ch('X')}, "AXD "},
        {"del on last cell blanks it", "ABCD", 4, false, {KeyEnd, KeyDel}, "ABC "},
        {"ins toggles to overwrite", "ABC", 4, false, {KeyIns, Ch('X')}, "XBC "},
        {"space is typed", "AB", 4, true, {KeyRight, KeySpace}, "A   "},
    };
    for (const auto& c : cases) {
        InsertMode = !c.overwrite;
        std::initializer_list<KeyCode> keys = c.keys;
        std::vector<KeyCode> all(keys.begin(), keys.end());
        for (KeyCode k : all) machine::KeyStore(k);
        buffer.fill('@');
        std::memcpy(buffer.data(), c.initial, std::strlen(c.initial) + 1);
        machine::KeyStore(KeyEnter);
        std::uint16_t end = 0;
        EditField(20, 20, c.length, buffer.data(), 14, 1, end);
        EXPECT_EQ(std::string(buffer.data()), c.result) << c.name;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.length) + 1], '@') << c.name;
    }
}

TEST_F(FieldTest, InsertModeOutlivesTheField) {
    InsertMode = true;
    Edit("", 3, {KeyIns, KeyEnter});
    EXPECT_FALSE(InsertMode);
    EXPECT_EQ(Edit("ABC", 3, {Ch('X'), KeyEnter}), "XBC");
}

// Word moves on "AB CD EF" (cells 0-7) in a field of 13: caret start, key, landing cell.
struct WordCase {
    const char* text;
    int from;
    KeyCode key;
    int to;
};

TEST_F(FieldTest, WordMoves) {
    const WordCase cases[] = {
        {"AB CD EF", 7, KeyCtrlLeft, 3},   {"AB CD EF", 6, KeyCtrlLeft, 3},
        {"AB CD EF", 5, KeyCtrlLeft, 0},   {"AB CD EF", 4, KeyCtrlLeft, 0},
        {"AB CD EF", 3, KeyCtrlLeft, 0},   {"AB CD EF", 0, KeyCtrlLeft, 0},
        {"AB CD EF", 0, KeyCtrlRight, 3},  {"AB CD EF", 3, KeyCtrlRight, 6},
        {"AB CD EF", 6, KeyCtrlRight, 12}, {"AB CD EF", 12, KeyCtrlRight, 12},
        {" AB CD", 5, KeyCtrlLeft, 0},     {"AB,CD", 4, KeyCtrlLeft, 3},
        {"AB,CD", 0, KeyCtrlRight, 2},
    };
    for (const auto& c : cases) {
        InsertMode = false;
        machine::KeyStore(KeyHome);
        // Keep within the 15-key buffer: far cells are reached by wrapping left from cell 0.
        if (c.from <= 6)
            for (int i = 0; i < c.from; ++i) machine::KeyStore(KeyRight);
        else
            for (int i = c.from; i < 13; ++i) machine::KeyStore(KeyLeft);
        machine::KeyStore(c.key);
        machine::KeyStore(Ch('*'));
        machine::KeyStore(KeyEnter);
        buffer.fill('@');
        std::memcpy(buffer.data(), c.text, std::strlen(c.text) + 1);
        std::uint16_t end = 0;
        EditField(20, 20, 13, buffer.data(), 14, 1, end);
        const std::string result(buffer.data());
        EXPECT_EQ(result.find('*'), static_cast<std::size_t>(c.to))
            << c.text << " from " << c.from << " key " << std::hex << c.key;
    }
}

TEST_F(FieldTest, GetStringGeometry) {
    std::array<char, 3> zone{};
    machine::KeyStore(KeyEsc);
    EXPECT_EQ(GetString(155, 130, "FIRST ZONE", zone.data(), 2), nullptr);
    // Panel 144 wide and 24 high: outer frame from (155,130) to (299,154).
    EXPECT_EQ(Screen(155, 140), 37);
    EXPECT_EQ(Screen(299, 140), 37);
    EXPECT_EQ(Screen(300, 140), 0);
    EXPECT_EQ(Screen(200, 154), 37);
    EXPECT_EQ(Screen(200, 155), 0);
    // The field's paper starts one pixel left of x 272 and covers its two cells.
    EXPECT_EQ(Screen(270, 140), 8);
    EXPECT_EQ(Screen(271, 146), 1);
    EXPECT_EQ(Screen(291, 147), 1);
    EXPECT_EQ(Screen(292, 140), 8);
    // Esc keeps what the field holds, blanks included.
    EXPECT_STREQ(zone.data(), "  ");
}

TEST_F(FieldTest, GetStringCutsTrailingBlanks) {
    struct Case {
        std::initializer_list<KeyCode> keys;
        const char* text;
    };
    const Case cases[] = {
        {{KeyEnter}, ""},
        {{Ch('b'), Ch('o'), Ch('b'), KeyEnter}, "BOB"},
        {{Ch('a'), KeySpace, Ch('b'), KeyEnter}, "A B"},
    };
    for (const auto& c : cases) {
        std::array<char, 15> name{};
        name.fill('@');
        name[0] = '\0';
        for (KeyCode k : c.keys) machine::KeyStore(k);
        const char* text = GetString(0, 80, "WRITE YOUR NAME", name.data(), 13);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(name[14], '@');
    }
}

TEST_F(FieldTest, CaretIsALineUnderTheCell) {
    FieldCaret(50, 60, 9);
    EXPECT_EQ(Screen(48, 70), 0);
    EXPECT_EQ(Screen(49, 70), 9);
    EXPECT_EQ(Screen(60, 70), 9);
    EXPECT_EQ(Screen(61, 70), 0);
    EXPECT_EQ(Screen(55, 69), 0);
}

TEST_F(FieldTest, BoxTextPanel) {
    BoxText(10, 10, "ADD", 4, 100, 15);
    // (3 + 1) * 10 + 4 = 44 wide, 24 high; frame colours step by one inward.
    EXPECT_EQ(Screen(10, 20), 100);
    EXPECT_EQ(Screen(54, 20), 100);
    EXPECT_EQ(Screen(55, 20), 0);
    EXPECT_EQ(Screen(11, 20), 101);
    EXPECT_EQ(Screen(10, 34), 100);
    // Text cells start at (18, 17) in the ink.
    EXPECT_EQ(Screen(18, 17), 15);
    EXPECT_EQ(Screen(17, 17), 4);
}

} // namespace
