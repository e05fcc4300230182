// Text mode: the text windows, the coloured console printer and the switch to text mode.
#pragma once

#include <array>
#include <cstdint>

struct TextWindow {
    std::uint8_t left = 1, top = 1, right = 80, bottom = 25;
    std::uint8_t pen = 15, background = 0;
    std::uint8_t cursorColumn = 1, cursorRow = 1;
};

extern std::array<TextWindow, 4> TextWindows; // text-mode window slots; text_console.cpp
extern std::uint8_t CurrentWindow;            // slot in use (taken modulo 4); text_console.cpp

void InitTextWindows();
void SetTextMode();
// Returns 0, or 1 when the position lies off the 80 x 25 screen (nothing changes then).
int WinGotoXY(int column, int row);
int WinPutChar(int character);
// printf-style formatting (cut to 199 characters), then colour codes "#<n>p" (pen) and "#<n>c"
// (background), "##" for "#", and the console's control characters. Returns the length of the
// formatted text, codes included.
int wprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
