// VGA video: mode sets, video memory, the DAC, and the 80 x 25 text screen with its console.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_challenge.h"

#include <algorithm>
#include <string>
#include <vector>

using machine::M;

namespace {
constexpr std::uint16_t kBlankCell = 0x0720; // a space in light grey on black

void ClearText() {
    M().text.fill(kBlankCell);
    M().cursorRow = 0;
    M().cursorColumn = 0;
}

// Moves the rows up by one and blanks the last. The cursor stays where it is, so a line feed on
// the bottom row goes on in the fresh row.
void ScrollText() {
    auto& t = M().text;
    std::copy(t.begin() + kTextColumns, t.end(), t.begin());
    std::fill(t.end() - kTextColumns, t.end(), kBlankCell);
}
} // namespace

void VideoSetGraphicsMode(bool keepMemory) {
    if (!keepMemory) M().vga.fill(0);
    M().graphics = true;
    // Makes the next frame go out without waiting for a frame slot or finding a difference from
    // the last one shown.
    M().presentedOnce = false;
    if (!M().graphicsEntered) {
        M().graphicsEntered = true;
        host::GraphicsModeEntered();
    }
}

void VideoSetGreySumming(bool on) {
    M().greySumming = on;
}

void VideoSetTextMode() {
    M().graphics = false;
    M().textEntered = true;
    ClearText();
}

// A live view, not a copy: writes through it need no notice, because the presenter compares the
// memory with the last frame shown.
std::span<std::uint8_t, kScreenBytes> VgaMemory() {
    return std::span(M().vga);
}

// Stops at the first register outside 0..255 or when fewer than three bytes are left; the
// registers loaded before that keep their new colours.
void DacSetBlock(int first, int count, std::span<const std::uint8_t> rgb) {
    for (int i = 0; i < count; ++i) {
        const int reg = first + i;
        const std::size_t src = static_cast<std::size_t>(i) * 3;
        if (reg < 0 || reg > 255 || src + 3 > rgb.size()) break;
        for (int c = 0; c < 3; ++c) {
            std::uint8_t v = rgb[src + static_cast<std::size_t>(c)] & 63;
            M().dac[static_cast<std::size_t>(reg) * 3 + static_cast<std::size_t>(c)] = v;
        }
        if (M().greySumming) {
            // The BIOS sums loaded colours to grey while summing is on.
            auto* d = &M().dac[static_cast<std::size_t>(reg) * 3];
            // The weights add up to 100 and the 50 rounds to nearest: pure red 63 gives (1890 +
            // 50) / 100 = 19, and full white stays 63, within the DAC's six bits.
            const int grey = (30 * d[0] + 59 * d[1] + 11 * d[2] + 50) / 100;
            d[0] = d[1] = d[2] = static_cast<std::uint8_t>(grey);
        }
    }
    machine::ChallengeDacSet();
    // Forced, so in graphics mode each upload waits out the current frame slot, which paces a fade
    // made of many calls. It also counts as one step of a recording.
    machine::MaybePresent(true);
}

// A position off the screen is ignored, not clamped. TextWriteCell indexes by the cursor without a
// check and relies on this.
void TextSetCursor(int row, int column) {
    if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return;
    M().cursorRow = row;
    M().cursorColumn = column;
}

void TextGetCursor(int& row, int& column) {
    row = M().cursorRow;
    column = M().cursorColumn;
}

// Leaves the cursor in place; advancing and wrapping are the caller's part.
void TextWriteCell(std::uint8_t character, std::uint8_t attribute) {
    M().text[static_cast<std::size_t>(M().cursorRow * kTextColumns + M().cursorColumn)] =
        static_cast<std::uint16_t>(attribute << 8 | character);
}

void TextConsoleControl(std::uint8_t character) {
    switch (character) {
    case 7: host::Beep(); break;
    // Backspace only moves left, erasing nothing, and stops at column 0 without going back a row.
    case 8:
        if (M().cursorColumn > 0) --M().cursorColumn;
        break;
    case 10:
        if (M().cursorRow == kTextRows - 1)
            ScrollText();
        else
            ++M().cursorRow;
        break;
    case 13: M().cursorColumn = 0; break;
    default: break;
    }
}

std::uint16_t TextCell(int row, int column) {
    if (row < 0 || row >= kTextRows || column < 0 || column >= kTextColumns) return kBlankCell;
    return M().text[static_cast<std::size_t>(row * kTextColumns + column)];
}

void DosWriteStdout(std::string_view text) {
    for (const char ch : text) {
        const auto c = static_cast<std::uint8_t>(ch);
        if (c == '\n') {
            TextConsoleControl(13);
            TextConsoleControl(10);
        } else if (c == 7 || c == 8 || c == 10 || c == 13) {
            TextConsoleControl(c);
        } else {
            TextWriteCell(c, 0x07);
            // Wraps as soon as the last column is filled, so the cursor is always valid for the
            // next write. A line of exactly 80 characters followed by '\n' therefore leaves an
            // empty row below it.
            if (++M().cursorColumn == kTextColumns) {
                M().cursorColumn = 0;
                TextConsoleControl(10);
            }
        }
    }
}

namespace machine {

std::string Cp437ToUtf8(std::uint8_t c) {
    static const char* const kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                         "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                         "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
    static const char* const kHigh[129] = {
        "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
        "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á",
        "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»", "░", "▒",
        "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└", "┴", "┬",
        "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙",
        "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ",
        "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡",
        "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};
    if (c < 32) return kLow[c];
    if (c < 127) return std::string(1, static_cast<char>(c));
    // The table starts at 127, so 0x80 reads entry 1, "Ç".
    return kHigh[c - 127];
}

std::string TextScreenForTerminal(bool colour) {
    // CGA colour order to ANSI colour order.
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::vector<std::string> lines;
    for (int row = 0; row < kTextRows; ++row) {
        int end = kTextColumns;
        // Trailing cells that look empty (space, 0 and 255) are cut whatever their attribute, so a
        // coloured background there is lost.
        while (end > 0) {
            const auto ch = static_cast<std::uint8_t>(TextCell(row, end - 1) & 0xFF);
            if (ch != ' ' && ch != 0 && ch != 255) break;
            --end;
        }
        std::string line;
        int attr = -1;
        for (int col = 0; col < end; ++col) {
            const std::uint16_t cell = TextCell(row, col);
            const int a = cell >> 8;
            if (colour && a != attr) {
                const int fg = a & 15, bg = (a >> 4) & 7;
                line += "\x1b[0;";
                // Attribute 0x1E (14 on 1) becomes 90 + 3 = 93 and 40 + 4 = 44. The leading 0 in
                // the sequence resets the previous colours, so a black background needs no code.
                line += std::to_string((fg >= 8 ? 90 : 30) + kAnsi[fg & 7]);
                if (bg != 0) line += ";" + std::to_string(40 + kAnsi[bg]);
                line += "m";
                attr = a;
            }
            line += Cp437ToUtf8(static_cast<std::uint8_t>(cell & 0xFF));
        }
        // Resets before the line ends so that no colour carries into the next. An empty row gets
        // no codes at all and stays an empty string, which the trimming of the last rows below
        // depends on.
        if (colour && attr != -1) line += "\x1b[0m";
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

} // namespace machine
