// The text-mode console: windows, cursor and the coloured printer.
#include "gfx/text_console.h"

#include "pc/pc.h"

#include <array>
#include <cstdarg>
#include <cstdio>

std::array<TextWindow, 4> TextWindows;
std::uint8_t CurrentWindow = 0;

namespace {
// The mask keeps the index inside the table whatever CurrentWindow holds: 5 selects slot 1.
TextWindow& Win() {
    return TextWindows[CurrentWindow & 3];
}
} // namespace

void InitTextWindows() {
    TextWindows.fill(TextWindow{});
    CurrentWindow = 0;
}

// The cursor goes to the top left of the current window, so that window's stored position matches
// the screen again.
void SetTextMode() {
    VideoSetTextMode();
    WinGotoXY(1, 1);
}

// Columns and rows count from 1 inside the window, screen cells from 0, hence the 2: column 1 of a
// window with left 1 is cell 0. The limits tested are the screen's, not the window's.
int WinGotoXY(int column, int row) {
    TextWindow& w = Win();
    const int x = column + w.left - 2, y = row + w.top - 2;
    if (x < 0 || x >= kTextColumns || y < 0 || y >= kTextRows) return 1;
    TextSetCursor(y, x);
    w.cursorColumn = static_cast<std::uint8_t>(column);
    w.cursorRow = static_cast<std::uint8_t>(row);
    return 0;
}

// With the full-screen window, a character in column 80 moves on to column 1 of the next row.
// After row 25 WinGotoXY refuses the move and the stored position stays where it was.
int WinPutChar(int character) {
    TextWindow& w = Win();
    TextWriteCell(static_cast<std::uint8_t>(character), w.pen);
    if (w.right > w.cursorColumn)
        WinGotoXY(w.cursorColumn + 1, w.cursorRow);
    else
        WinGotoXY(1, w.cursorRow + 1);
    return character;
}

int wprintf(const char* format, ...) {
    std::array<char, 200> buffer{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    int i = 0;
    while (buffer[static_cast<std::size_t>(i)] != '\0') {
        const auto c = static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
        ++i;
        if (c >= 7 && c <= 13) {
            TextConsoleControl(c);
            int row = 0, column = 0;
            // The console moves the cursor itself for these characters, so its place is read back
            // and turned into window coordinates, the reverse of the sum in WinGotoXY.
            TextGetCursor(row, column);
            TextWindow& w = Win();
            w.cursorColumn = static_cast<std::uint8_t>(column + 1 - w.left + 1);
            w.cursorRow = static_cast<std::uint8_t>(row + 1 - w.top + 1);
        } else if (c == '#') {
            const char next = buffer[static_cast<std::size_t>(i)];
            // A single "#" at the very end prints nothing and ends the text.
            if (next == '\0') break;
            if (next == '#') {
                WinPutChar('#');
                ++i;
                continue;
            }
            // In "#12p" n becomes 1, then 12, and the pen is set to 12. Without digits n is 0, and
            // a letter other than p or c is swallowed with its number.
            std::uint16_t n = 0;
            while (buffer[static_cast<std::size_t>(i)] >= '0' &&
                   buffer[static_cast<std::size_t>(i)] <= '9')
                n = static_cast<std::uint16_t>(n * 10 +
                                               (buffer[static_cast<std::size_t>(i++)] - '0'));
            const char code = buffer[static_cast<std::size_t>(i)];
            if (code == '\0') break;
            ++i;
            if (code == 'p')
                Win().pen = static_cast<std::uint8_t>(n);
            else if (code == 'c')
                Win().background = static_cast<std::uint8_t>(n);
        } else {
            WinPutChar(c);
        }
    }
    // Codes count as characters: the caller gets the length of what was walked.
    return i;
}
