// The zone designer's small widgets: the one-line questions and the picture buttons.
#pragma once

#include "gfx/images.h"
#include "input/input.h"

#include <cstdint>
#include <string>

// A button whose face is a picture; filled by the caller before use.
struct ImageButton {
    const ImageBlock* picture = nullptr;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::int16_t edge = 0; // inner edge lines of the pressed look
    std::int16_t x = 0;
    std::int16_t y = 0;
};

// The composed question text holds at most this many characters.
constexpr int kPromptChars = 51;

// The question followed by " [Y/N]"; a question too long for the box is cut so the choice
// still shows whole.
std::string ComposeYesNo(const char* text);
// The question followed by "[first/second]".
std::string ComposeTwoChars(const char* text, char first, char second);
// The question part actually shown, after any cut (its width places the letter boxes).
std::string PromptQuestion(const char* text, std::size_t suffixLength);

// One event at an open question whose text is w pixels wide, box at (x, y), pointer at (px, py):
// the answer it gives, or 0 when it gives none.
char JudgeYesNo(KeyCode code, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t px,
                std::int16_t py);
char JudgeTwoChars(KeyCode code, std::int16_t x, std::int16_t y, std::int16_t w, char first,
                   char second, std::int16_t px, std::int16_t py);

// Asks until the answer is 'Y' or 'N'; restores what the box covered.
char GetYesNo(const char* text, std::int16_t x, std::int16_t y);
// Asks until the answer is first, second or 'X' (Esc, right press); restores what the box
// covered and leaves the pointer hidden.
char GetTwoChars(const char* text, std::int16_t x, std::int16_t y, char first, char second);

void DrawButton(const ImageButton& button);  // the normal look
void CheckButton(const ImageButton& button); // the pressed look
// Follows a press that starts on the button until every mouse button is up; true when it ended
// over the button.
bool TrackButton(const ImageButton& button);
