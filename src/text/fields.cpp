// One-line text entry fields, the framed prompt around one, and framed captions.
#include "text/fields.h"

#include "gfx/framebuffer.h"
#include "input/input.h"
#include "pc/pc.h"
#include "text/font.h"

#include <cstring>

bool InsertMode = true;

namespace {

std::int16_t FontHeight() {
    return CurrentFont ? CurrentFont->height : 0;
}

// The left edge of a cell: with x 100 and an advance of 10, cell 3 starts at 130.
std::int16_t CellX(std::int16_t x, int cell) {
    return static_cast<std::int16_t>(x + cell * FntAdvance());
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsPunctuation(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) ||
           (u >= 123 && u <= 126);
}

// Whatever is neither blank nor ASCII punctuation counts, so digits and bytes above 127 belong to
// words.
bool IsWordChar(char c) {
    return !IsBlank(c) && !IsPunctuation(c);
}

void DrawCells(std::int16_t x, std::int16_t y, const char* buffer, int from, int length) {
    for (int i = from; i < length; ++i)
        PutFntChar(CellX(x, i), y, static_cast<std::uint8_t>(buffer[i]));
}

// Steps back over word characters, then blanks, then word characters, and moves one cell forward
// off the separator it stopped on. In "AB CD   " a caret at 6 goes to 3, while a caret at 5 passes
// CD as well and ends at 0. A stop at 0 or 1 is returned as it is.
int WordLeft(const char* b, int caret, int last) {
    int s = caret > 0 ? caret - 1 : 0;
    while (s > 0 && IsWordChar(b[s])) --s;
    while (s > 0 && IsBlank(b[s])) --s;
    while (s > 0 && IsWordChar(b[s])) --s;
    return (s > 1 && s < last) ? s + 1 : s;
}

// Passes the rest of the word and the blanks after it, never going beyond last: in "AB CD" a caret
// at 0 goes to 3. Punctuation stops both loops.
int WordRight(const char* b, int caret, int last) {
    int s = caret < last ? caret + 1 : caret;
    while (s < last && IsWordChar(b[s])) ++s;
    while (s < last && IsBlank(b[s])) ++s;
    return s;
}

} // namespace

// The caret is a line in the pixel row just below the glyph cell, so drawing it again in the paper
// colour removes it without touching the character.
void FieldCaret(std::int16_t x, std::int16_t y, std::uint8_t colour) {
    const std::int16_t w = CurrentFont ? CurrentFont->width : 0;
    HLine(static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(x + w),
          static_cast<std::int16_t>(y + FontHeight()), colour);
}

// Works on a fixed row of cells padded with blanks. The buffer is edited in place, so a cancelled
// edit keeps its changes and the padding stays in the returned text; GetString trims it on
// acceptance.
char* EditField(std::int16_t x, std::int16_t y, int length, char* buffer, std::uint8_t ink,
                std::uint8_t paper, std::uint16_t& endKey) {
    endKey = 0;
    if (length <= 0 || buffer == nullptr) {
        // A field of no cells can hold nothing: accept it as it stands.
        if (buffer != nullptr && length == 0) buffer[0] = '\0';
        endKey = KeyEnter;
        return buffer;
    }
    int caret = 0;
    SetFntColor(ink);
    SetFntBack(paper);
    FillRect(static_cast<std::int16_t>(x - 1), static_cast<std::int16_t>(y - 1),
             static_cast<std::int16_t>(CellX(x, length) - 1),
             static_cast<std::int16_t>(y + FontHeight()), paper);

    // The initial text may lack its end within the field: look no further than the field.
    int end = 0;
    while (end < length && buffer[end] != '\0') ++end;
    // With blanks up to the last cell, the moves below can treat the field as a full row and need
    // not look for the end of the text.
    for (int i = end; i < length; ++i) buffer[i] = ' ';
    buffer[length] = '\0';
    DrawCells(x, y, buffer, 0, length);
    const int last = length - 1;

    KeyCode result = 0;
    while (result == 0) {
        FieldCaret(CellX(x, caret), y, ink);
        const KeyCode key = KbdRead();
        // The caret is erased before the key is handled, while its old position is still known.
        FieldCaret(CellX(x, caret), y, paper);
        switch (key) {
        case KeyEnter:
        case KeyUp:
        case KeyDown: result = KeyEnter; break;
        case KeyEsc:
        case KeyCtrlC: result = KeyEsc; break;
        case KeyLeft: caret = caret == 0 ? last : caret - 1; break;
        case KeyRight: caret = caret == last ? 0 : caret + 1; break;
        case KeyHome: caret = 0; break;
        case KeyEnd:
            caret = last;
            while (caret > 0 && buffer[caret] == ' ') --caret;
            // Puts the caret on the free cell after the text: "AB CD   " stops at 4 and goes on to
            // 5. A full field leaves it on the last cell.
            if (caret < last) ++caret;
            break;
        case KeyIns: InsertMode = !InsertMode; break;
        case KeyBackspace:
            // Pulls the caret's cell and those after it one to the left: "ABCD" with the caret at
            // 2 becomes "ACD " with the caret at 1. At cell 0 there is nothing to delete.
            if (caret > 0) {
                std::memmove(buffer + caret - 1, buffer + caret,
                             static_cast<std::size_t>(last - caret + 1));
                buffer[last] = ' ';
                --caret;
                DrawCells(x, y, buffer, 0, length);
            }
            break;
        case KeyDel:
            // On the last cell there is nothing to pull in, so it is only blanked.
            if (caret < last)
                std::memmove(buffer + caret, buffer + caret + 1,
                             static_cast<std::size_t>(last - caret));
            buffer[last] = ' ';
            DrawCells(x, y, buffer, 0, length);
            break;
        case KeyCtrlLeft: caret = WordLeft(buffer, caret, last); break;
        case KeyCtrlRight: caret = WordRight(buffer, caret, last); break;
        default: {
            auto c = static_cast<std::uint8_t>(key & 0xFF);
            // Keys whose low byte is below 32 and that have no case above are ignored.
            if (c < 32) break;
            if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
            PutFntChar(CellX(x, caret), y, c);
            // The tail must move before the new character is stored, or the one under the caret
            // would be lost. The last cell drops out: X typed at cell 1 of "ABCD" gives "AXBC".
            if (InsertMode && caret < last) {
                std::memmove(buffer + caret + 1, buffer + caret,
                             static_cast<std::size_t>(last - caret));
                DrawCells(x, y, buffer, caret + 1, length);
            }
            buffer[caret] = static_cast<char>(c);
            // On the last cell the caret stays, so further typing replaces that character.
            if (caret < last) ++caret;
            break;
        }
        }
    }
    endKey = result;
    return buffer;
}

// The field starts one cell after the prompt. With an advance of 10, a 10-letter prompt and 2
// cells make a panel of 13 * 10 + 14 = 144 pixels. The buffer needs length + 1 bytes.
const char* GetString(std::int16_t x, std::int16_t y, const char* prompt, char* buffer, int length,
                      bool digits) {
    const int a = FntAdvance();
    const int p = static_cast<int>(std::strlen(prompt));
    const int n = length;
    Panel3D(x, y, static_cast<std::int16_t>((p + n + 1) * a + 14),
            static_cast<std::int16_t>(FontHeight() + 14), 8, 37, 3, 5);
    SetFntColor(215);
    SetFntBack(8);
    PutFntStr(static_cast<std::int16_t>(x + 8), static_cast<std::int16_t>(y + 7), prompt);
    std::uint16_t endKey = 0;
    HintTextEntry(digits ? TextEntry::Digits : TextEntry::Text);
    EditField(static_cast<std::int16_t>(x + (p + 1) * a + 7), static_cast<std::int16_t>(y + 7), n,
              buffer, 14, 1, endKey);
    HintTextEntry(TextEntry::None);
    if (endKey == KeyEsc) return nullptr;
    // A field of blanks only is accepted as an empty string, which callers must tell apart from
    // the null of a cancel.
    int end = n > 0 ? n : 0;
    while (end > 0 && buffer[end - 1] == ' ') --end;
    buffer[end] = '\0';
    return buffer;
}

// Sizes the panel from the text and does not keep what was underneath; a caller that wants it back
// must save it first, as OpenBox does.
void BoxText(std::int16_t x, std::int16_t y, const char* text, std::uint8_t fill,
             std::uint8_t frame, std::uint8_t ink) {
    const int a = FntAdvance();
    const int p = static_cast<int>(std::strlen(text));
    Panel3D(x, y, static_cast<std::int16_t>((p + 1) * a + 4),
            static_cast<std::int16_t>(FontHeight() + 14), fill, frame, 1, 5);
    SetFntColor(ink);
    SetFntBack(fill);
    PutFntStr(static_cast<std::int16_t>(x + 8), static_cast<std::int16_t>(y + 7), text);
}
