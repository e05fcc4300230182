// Formatted text in the bitmap font, with inline colour codes and line breaks.
#pragma once

#include <cstdint>

// printf-style formatting (cut to 99 characters), then "#<n>p" text colour, "#<n>c" background,
// "##" a "#", CR or LF a line break back to x. Returns the characters walked, codes included.
std::int16_t PrintFnt(std::int16_t x, std::int16_t y, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Formats into one shared 80-byte buffer (cut to 79 characters) and returns it.
const char* StrFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
