// The text console: wprintf's codes, the cursor, wrapping, scrolling and the fatal reports.
#include "fatal_report.h"
#include "frontend/headless/headless.h"
#include "gfx/fatal.h"
#include "gfx/text_console.h"
#include "pc/machine.h"
#include "pc/pc.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Fixture that puts the program in text mode on a fresh screen for each test. Row and Attr read
// the result back through TextCell, whose rows and columns count from 0, with the character in the
// low byte and the attribute above it.
class TextConsole : public ::testing::Test {
  protected:
    // Tests also call this in mid-test to get a blank screen and the default pen back, since both
    // outlive a wprintf call.
    void SetUp() override {
        headless::Configure(headless::Options{});
        InitTextWindows();
        SetTextMode();
    }
    // Trailing blanks are trimmed. On a blank row find_last_not_of gives npos, and npos + 1 wraps
    // to 0, so the result is an empty string.
    static std::string Row(int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(TextCell(row, c) & 0xFF);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static int Attr(int row, int col) { return TextCell(row, col) >> 8; }
};

TEST_F(TextConsole, ColourCodesAndTheirCounts) {
    struct Case {
        const char* text;
        const char* shown;
        int count;
        int pen;
    };
    // The count covers the characters of the codes too: "#4pA#9cB" shows two characters but counts
    // 8. A pen number keeps its low byte, so 300 becomes 300 - 256 = 44.
    const Case cases[] = {
        {"##5", "#5", 3, 15},     {"#12x", "", 4, 15}, {"#300pZ", "Z", 6, 44},
        {"#4pA#9cB", "AB", 8, 4}, {"A#", "A", 2, 15},
    };
    for (const Case& c : cases) {
        SetUp();
        // Passing the text through %s shows that codes are read after formatting, so a # inside an
        // argument acts as a code.
        EXPECT_EQ(wprintf("%s", c.text), c.count) << c.text;
        EXPECT_EQ(Row(0), c.shown) << c.text;
        EXPECT_EQ(TextWindows[0].pen, c.pen) << c.text;
    }
}

TEST_F(TextConsole, PenPersistsAndColoursEachCharacter) {
    wprintf("#15p  where #13pparm #15pis one");
    EXPECT_EQ(Row(0), "  where parm is one");
    EXPECT_EQ(Attr(0, 2), 15);
    EXPECT_EQ(Attr(0, 8), 13);
    EXPECT_EQ(Attr(0, 13), 15);
    wprintf("x");
    EXPECT_EQ(Attr(0, 19), 15);
}

TEST_F(TextConsole, LineBreaksWrapsAndScrolling) {
    wprintf("#4pA\r\nB");
    EXPECT_EQ(Row(0), "A");
    EXPECT_EQ(Row(1), "B");
    EXPECT_EQ(Attr(1, 0), 4);
    // Column 80 wraps to the next row; column 80 of row 25 stays (only a line feed scrolls).
    SetUp();
    WinGotoXY(80, 1);
    wprintf("X");
    EXPECT_EQ(TextWindows[0].cursorColumn, 1);
    EXPECT_EQ(TextWindows[0].cursorRow, 2);
    WinGotoXY(80, 25);
    // The last cell is the exception to wrapping: a wrap here would scroll the screen.
    wprintf("Y");
    EXPECT_EQ(TextWindows[0].cursorColumn, 80);
    EXPECT_EQ(TextWindows[0].cursorRow, 25);
    SetUp();
    wprintf("top");
    WinGotoXY(5, 25);
    // The line feed on row 25 scrolls "top" off the screen, and the carriage return brings column
    // 5 back to 1.
    wprintf("\n\r");
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(TextWindows[0].cursorColumn, 1);
    EXPECT_EQ(TextWindows[0].cursorRow, 25);
    SetUp();
    // Backspace moves the cursor without erasing, so X replaces a and b survives.
    wprintf("ab\b\bX");
    EXPECT_EQ(Row(0), "Xb");
}

TEST_F(TextConsole, GotoRefusesPositionsOffTheScreen) {
    WinGotoXY(3, 4);
    EXPECT_EQ(WinGotoXY(81, 1), 1);
    EXPECT_EQ(WinGotoXY(1, 26), 1);
    EXPECT_EQ(WinGotoXY(0, 1), 1);
    int row = 0, col = 0;
    // TextGetCursor counts from 0, so the accepted position (3, 4) reads back as column 2, row 3.
    TextGetCursor(row, col);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(col, 2);
    EXPECT_EQ(WinGotoXY(80, 25), 0);
}

TEST_F(TextConsole, LongTextIsCutNotOverrun) {
    const std::string big(1000, 'x');
    EXPECT_EQ(wprintf("%s", big.c_str()), 199);
}

TEST_F(TextConsole, FatalReportsEndInTextModeWithStatusOne) {
    ExpectFatal([] { MemoryError("tbuffer in LoadSingleSpr", 40000); });
    EXPECT_EQ(Row(0), "MEMORY ALLOCATION ERROR");
    EXPECT_EQ(Row(1), "Variable tbuffer in LoadSingleSpr requesting 40000 bytes");
    EXPECT_EQ(Row(2).rfind("Memory available ", 0), 0u);
    EXPECT_EQ(Row(3), "Program aborted");
    ExpectFatal([] { FileError("BRIKFALL.PAL", "Reading"); });
    EXPECT_EQ(Row(0), "FILE OPERATION ERROR");
    EXPECT_EQ(Row(1), "Reading file BRIKFALL.PAL");
    EXPECT_EQ(Row(2), "Program aborted");
}

TEST_F(TextConsole, AllocationThatRunsOutOfMemoryEndsWithTheMemoryReport) {
    int ran = 0;
    Allocate("x", 1, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    // A bad_alloc leaving the callback becomes the memory report, built from the name and size
    // given to Allocate.
    ExpectFatal([] { Allocate("blockpic[2][7] from disk", 81, [] { throw std::bad_alloc(); }); });
    EXPECT_EQ(Row(1), "Variable blockpic[2][7] from disk requesting 81 bytes");
}

TEST_F(TextConsole, TerminalDumpDropsTrailingBlanksAndColoursOnRequest) {
    wprintf("#14pHi \xCD\r\n\r\n");
    EXPECT_EQ(machine::TextScreenForTerminal(false), "Hi ═\n");
    const std::string coloured = machine::TextScreenForTerminal(true);
    EXPECT_NE(coloured.find("\x1b[0;93mHi ═"), std::string::npos);
}

} // namespace
