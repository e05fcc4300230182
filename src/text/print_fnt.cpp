// PrintFnt and StrFmt.
#include "text/print_fnt.h"

#include "pc/pc.h"
#include "text/font.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace {
// Each StrFmt call overwrites this, so a result must be used or copied before the next call.
std::array<char, 80> gStrFmtBuffer{};
} // namespace

// Formats first and then walks the result, so codes that come in through the arguments work too.
// Colours set by a code stay in force for later calls.
std::int16_t PrintFnt(std::int16_t x, std::int16_t y, const char* format, ...) {
    std::array<char, 100> buffer{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    int penX = x, penY = y;
    const int advance = FntAdvance();
    const int lineAdvance = (CurrentFont ? CurrentFont->height : 0) + FntLineSpacing;
    std::size_t i = 0;
    while (buffer[i] != '\0') {
        const auto c = static_cast<unsigned char>(buffer[i++]);
        if (c == '\a') {
            DosWriteStdout("\a");
        } else if (c == '\n' || c == '\r') {
            // CR and LF each break the line, so the pair moves down two.
            penX = x;
            penY += lineAdvance;
        } else if (c == '#') {
            if (buffer[i] == '#') {
                ++i;
                PutFntChar(static_cast<std::int16_t>(penX), static_cast<std::int16_t>(penY), '#');
                penX += advance;
                continue;
            }
            // "#221p" collects 221 and then meets the p; without digits the number is 0. An
            // unknown letter is swallowed together with its digits.
            std::uint16_t n = 0;
            while (buffer[i] >= '0' && buffer[i] <= '9')
                n = static_cast<std::uint16_t>(n * 10 + (buffer[i++] - '0'));
            const char code = buffer[i];
            if (code == '\0') break; // a code cut off by the end of the text does nothing
            ++i;
            if (code == 'p')
                SetFntColor(static_cast<std::int16_t>(n));
            else if (code == 'c')
                SetFntBack(static_cast<std::int16_t>(n));
        } else if (c >= 32) {
            PutFntChar(static_cast<std::int16_t>(penX), static_cast<std::int16_t>(penY), c);
            penX += advance;
        }
    }
    // This is a position in the formatted text, so it never exceeds 99.
    return static_cast<std::int16_t>(i);
}

const char* StrFmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(gStrFmtBuffer.data(), gStrFmtBuffer.size(), format, args);
    va_end(args);
    return gStrFmtBuffer.data();
}
