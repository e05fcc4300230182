// One-line text entry fields, the framed prompt around one, and framed captions.
#pragma once

#include <cstdint>

// Typing inserts (true) or overwrites (false); toggled by Ins in fields.cpp, kept between fields.
extern bool InsertMode;

// Edits buffer (at least length + 1 bytes) in a field of length cells; endKey gets 0x1C0D when
// accepted, 0x011B when cancelled.
char* EditField(std::int16_t x, std::int16_t y, int length, char* buffer, std::uint8_t ink,
                std::uint8_t paper, std::uint16_t& endKey);
// A framed prompt and field; the text without trailing blanks, or null when cancelled. digits:
// the field takes a number (a touch screen offers a keypad).
const char* GetString(std::int16_t x, std::int16_t y, const char* prompt, char* buffer, int length,
                      bool digits = false);
void BoxText(std::int16_t x, std::int16_t y, const char* text, std::uint8_t fill,
             std::uint8_t frame, std::uint8_t ink);
void FieldCaret(std::int16_t x, std::int16_t y, std::uint8_t colour);
