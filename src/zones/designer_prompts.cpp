/*
 * Asks one-line questions in a framed box and runs picture buttons with the mouse. A question is
 * cut to fit and measured, the screen under its box is saved, and events are judged one at a time
 * until one gives an answer; then the saved picture goes back. The judging functions touch neither
 * screen nor mouse, as the event and pointer position are handed to them. Drawing is done with the
 * pointer hidden, so that it does not end up in a saved picture.
 */
#include "zones/designer_prompts.h"

#include "gfx/framebuffer.h"
#include "text/fields.h"
#include "text/font.h"

#include <cctype>

namespace {

// Masking to the low byte keeps the argument within the range toupper accepts.
char UpperByte(KeyCode code) {
    return static_cast<char>(std::toupper(code & 0xFF));
}

// Both edges belong to the rectangle.
bool Inside(std::int16_t px, std::int16_t py, int x1, int y1, int x2, int y2) {
    return x1 <= px && px <= x2 && y1 <= py && py <= y2;
}

// Saves the screen under a box of a question w pixels wide, shows the box, and gives the saved
// rectangle back for the close.
ImageBlock OpenBox(const std::string& shown, std::int16_t x, std::int16_t y, std::int16_t w) {
    ImageBlock saved;
    MouseHide();
    // The saved area must cover the whole box. With an advance of 10 the yes/no box is w + 74
    // wide, since BoxText adds a cell and 4 pixels to the 6 cells of the suffix.
    GetImage(saved, x, y, static_cast<std::int16_t>(w + 75), 25);
    BoxText(x, y, shown.c_str(), 45, 238, 238);
    MouseShow();
    return saved;
}

// Leaves the pointer hidden; GetYesNo shows it again itself.
void CloseBox(const ImageBlock& saved, std::int16_t x, std::int16_t y) {
    MouseHide();
    PutImage(saved, x, y, static_cast<std::int16_t>(saved.width),
             static_cast<std::int16_t>(saved.height));
}

} // namespace

// A null text becomes an empty question. With the 6-character suffix 45 characters remain. The
// composing and the asking functions must pass the same suffix length, or the measured width would
// no longer match the text shown.
std::string PromptQuestion(const char* text, std::size_t suffixLength) {
    std::string question = text ? text : "";
    const std::size_t room = kPromptChars - suffixLength;
    if (question.size() > room) question.resize(room);
    return question;
}

std::string ComposeYesNo(const char* text) {
    return PromptQuestion(text, 6) + " [Y/N]";
}

std::string ComposeTwoChars(const char* text, char first, char second) {
    // Only positions 1 and 3 change, so 'A' and 'B' give "[A/B]".
    std::string suffix = "[Y/N]";
    suffix[1] = first;
    suffix[3] = second;
    return PromptQuestion(text, suffix.size()) + suffix;
}

char JudgeYesNo(KeyCode code, std::int16_t x, std::int16_t y, std::int16_t w, std::int16_t px,
                std::int16_t py) {
    if (code == KeyEsc) return 'N';
    if (code == ClickLeft) {
        // The text starts 8 pixels into the box and Y follows two cells after the question. With
        // an advance of 10 its cell begins at x + w + 28, and the rectangle leaves a small margin
        // around it.
        if (Inside(px, py, x + w + 26, y + 8, x + w + 41, y + 16)) return 'Y';
        if (Inside(px, py, x + w + 46, y + 8, x + w + 60, y + 16)) return 'N';
        return 0;
    }
    const char c = UpperByte(code);
    return c == 'Y' || c == 'N' ? c : 0;
}

char JudgeTwoChars(KeyCode code, std::int16_t x, std::int16_t y, std::int16_t w, char first,
                   char second, std::int16_t px, std::int16_t py) {
    if (code == KeyEsc || code == ClickRight) return 'X';
    if (code == ClickLeft) {
        // This suffix has no leading blank, so the letters sit about one cell further left than in
        // JudgeYesNo.
        if (Inside(px, py, x + w + 15, y + 8, x + w + 30, y + 16)) return first;
        if (Inside(px, py, x + w + 35, y + 8, x + w + 49, y + 16)) return second;
        return 0;
    }
    const char c = UpperByte(code);
    // The typed letter has been made upper case, so first and second must be given in upper case
    // to be reached from the keyboard.
    return c == first || c == second || c == 'X' ? c : 0;
}

char GetYesNo(const char* text, std::int16_t x, std::int16_t y) {
    const std::string question = PromptQuestion(text, 6);
    const std::int16_t w = FntWidth(question.c_str());
    const ImageBlock saved = OpenBox(ComposeYesNo(text), x, y, w);
    char answer = 0;
    while (answer == 0) {
        const KeyCode code = WaitPointerInput(); // before the pointer position it may have moved
        answer = JudgeYesNo(code, x, y, w, MouseX, MouseY);
    }
    CloseBox(saved, x, y);
    MouseShow();
    return answer;
}

char GetTwoChars(const char* text, std::int16_t x, std::int16_t y, char first, char second) {
    const std::string question = PromptQuestion(text, 5);
    const std::int16_t w = FntWidth(question.c_str());
    const ImageBlock saved = OpenBox(ComposeTwoChars(text, first, second), x, y, w);
    char answer = 0;
    while (answer == 0) {
        const KeyCode code = WaitPointerInput();
        answer = JudgeTwoChars(code, x, y, w, first, second, MouseX, MouseY);
    }
    CloseBox(saved, x, y);
    return answer;
}

void DrawButton(const ImageButton& button) {
    MouseHide();
    if (button.picture) PutImage(*button.picture, button.x, button.y, button.width, button.height);
    MouseShow();
}

// Takes the face from the screen and puts it back one pixel down and to the right. The button must
// be showing its normal look, because a second call without DrawButton between them would shift
// the face again.
void CheckButton(const ImageButton& button) {
    const std::int16_t x = button.x, y = button.y, w = button.width, h = button.height;
    ImageBlock inner;
    MouseHide();
    GetImage(inner, static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1),
             static_cast<std::int16_t>(w - 2), static_cast<std::int16_t>(h - 2));
    // The mask keeps the index within 0 to 3. The viewport's drawing colour is left at the
    // button's edge colour afterwards.
    Viewport& view = Viewports[CurrentViewport & 3];
    view.colour = 0;
    DrawLine(x, y, static_cast<std::int16_t>(x + w - 1), y);
    DrawLine(x, y, x, static_cast<std::int16_t>(y + h - 1));
    view.colour = static_cast<std::uint8_t>(button.edge);
    DrawLine(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1),
             static_cast<std::int16_t>(x + w - 1), static_cast<std::int16_t>(y + 1));
    DrawLine(static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + 1),
             static_cast<std::int16_t>(x + 1), static_cast<std::int16_t>(y + h - 1));
    PutImage(inner, static_cast<std::int16_t>(x + 2), static_cast<std::int16_t>(y + 2),
             static_cast<std::int16_t>(w - 2), static_cast<std::int16_t>(h - 2));
    MouseShow();
}

// Polls while a button is held and redraws only when the pointer crosses the edge, which also
// keeps CheckButton from running twice in a row. Sliding off before release cancels the press, and
// sliding back on restores it.
bool TrackButton(const ImageButton& button) {
    const auto over = [&button] {
        return MouseIn(button.x, button.y, static_cast<std::int16_t>(button.x + button.width),
                       static_cast<std::int16_t>(button.y + button.height));
    };
    if (!over()) return false;
    bool pressed = true;
    CheckButton(button);
    while (MouseButtons() != 0) {
        const bool inside = over();
        if (!pressed && inside) {
            pressed = true;
            CheckButton(button);
        } else if (pressed && !inside) {
            pressed = false;
            DrawButton(button);
        }
    }
    // The normal look is restored whichever way the press ended.
    DrawButton(button);
    return pressed;
}
