// The port's own on-screen layer: short messages that fade, the replay bar, the pause layer and
// the settings menu, drawn by the window over the scaled picture and never into VGA memory (so
// screenshots, recordings and the game's screens stay the game's alone). What the layer shows
// and how it looks are plain data and arithmetic, without SDL; the window blends its panels.
#pragma once

#include "frontend/sdl/picture_layout.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace layer {

// The font: 5 x 8 dots a character in a 6 x 10 cell.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 8;
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 10;
// The rows of a character, bit 4 the leftmost dot; '?' for what the font lacks.
const std::array<std::uint8_t, kGlyphHeight>& Glyph(char c);

// How long a message stays, the last part of it fading out.
constexpr std::uint64_t kMessageUs = 4000000;
constexpr std::uint64_t kFadeUs = 800000;

struct Message {
    std::string text;
    std::uint64_t sinceUs = 0; // when it appeared (the monotonic clock)
    bool problem = false;      // something failed: drawn in a warning colour
};

struct Menu {
    std::string title;
    std::vector<std::string> lines;
    int selected = 0;
    std::string help; // the keys, at the bottom
    // Paragraphs between the title and the lines, wrapped at words to the box's width.
    std::vector<std::string> body{};
};

// Everything the layer shows at one moment.
struct Layer {
    std::optional<Message> message;
    bool replay = false; // a recording plays: the replay bar
    int replaySpeed = 1;
    bool paused = false; // the pause layer
    std::optional<Menu> menu;
};

// A rectangle of output pixels to blend over the picture: an image with straight alpha (ARGB),
// or, when argb is empty, one colour.
struct Panel {
    picture::Rect at;
    std::vector<std::uint32_t> argb;
    std::uint32_t fill = 0;
    bool operator==(const Panel&) const = default;
};

// The message's opacity (0..255) at nowUs: full, then fading; 0 once it is gone.
int MessageAlpha(const Message& message, std::uint64_t nowUs);
// The next moment the layer's look changes by itself (a fade step, a message's end), or
// UINT64_MAX when it does not.
std::uint64_t NextChangeUs(const Layer& layer, std::uint64_t nowUs);
// The size of the font's dot in output pixels for a picture of this size: legible at any size.
int TextScale(const picture::Rect& picture);
// Text the font can draw: each character outside printable ASCII (a UTF-8 sequence) becomes one
// '?', and text wider than `columns` loses its middle to "...".
std::string Fit(const std::string& text, std::size_t columns);

// Text wrapped at spaces into lines of at most `columns` characters (Fit: a longer word loses its
// middle); at least one line.
std::vector<std::string> Wrap(const std::string& text, std::size_t columns);

// The menu's line (an index of lines) drawn at output pixel (x, y) over the picture, or -1.
int MenuLineAt(const Menu& menu, const picture::Rect& picture, int x, int y);

// The panels showing the layer over the picture, in drawing order.
std::vector<Panel> Panels(const Layer& layer, const picture::Rect& picture, std::uint64_t nowUs);

// Blends a panel into 32-bit pixels (the pixel at (x, y) is pixels[y * pitch + x]) of an output
// w x h whose red, green and blue bytes sit at the given bit shifts. Clipped to the output.
void Blend(const Panel& panel, std::uint32_t* pixels, int pitch, int w, int h, int redShift,
           int greenShift, int blueShift);

} // namespace layer
