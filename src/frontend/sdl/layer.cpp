// The on-screen layer's look: see layer.h.
#include "frontend/sdl/layer.h"

#include <algorithm>
#include <limits>

namespace layer {

namespace {

// Colours are ARGB with straight alpha: the top byte is the opacity that WithAlpha scales and
// Blend reads, and the other three bytes are not premultiplied by it.
constexpr std::uint32_t kText = 0xFFFFFFFFu;
constexpr std::uint32_t kProblemText = 0xFFFFD060u;
constexpr std::uint32_t kDimText = 0xFFB0B0B0u;
constexpr std::uint32_t kBox = 0xD0101020u; // dark blue-black, mostly opaque
constexpr std::uint32_t kBorder = 0xFF8080A0u;
constexpr std::uint32_t kSelected = 0xFF304080u;
constexpr std::uint32_t kDim = 0x90000000u; // over the frozen game
constexpr int kFadeSteps = 16;

// Scales the colour's own opacity instead of replacing it, so a translucent box stays fainter than
// its text throughout a fade: kBox has 208, and at alpha 127 it gets 208 * 127 / 255 = 103. alpha
// must be within 0..255, or the result spills out of its byte.
std::uint32_t WithAlpha(std::uint32_t argb, int alpha) {
    const std::uint32_t a = (argb >> 24) * static_cast<std::uint32_t>(alpha) / 255;
    return (a << 24) | (argb & 0xFFFFFFu);
}

// An image panel being drawn: boxes and text in output pixels relative to its corner.
struct Canvas {
    Panel panel;
    int scale = 1;

    Canvas(picture::Rect at, int dotScale) : scale(dotScale) {
        panel.at = at;
        panel.argb.assign(static_cast<std::size_t>(std::max(at.w, 0)) *
                              static_cast<std::size_t>(std::max(at.h, 0)),
                          0u);
    }
    // Clips to the panel and overwrites what is there, alpha included, with no blending. The order
    // of calls is therefore the stacking order: boxes first, text after.
    void Box(int x, int y, int w, int h, std::uint32_t argb) {
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + w, panel.at.w), y1 = std::min(y + h, panel.at.h);
        for (int j = y0; j < y1; ++j)
            std::fill_n(panel.argb.begin() + j * panel.at.w + x0, std::max(x1 - x0, 0), argb);
    }
    // Fills the whole panel with the border colour, then all but one dot on each side with the
    // fill; what stays uncovered is the border.
    void Frame(std::uint32_t fill, std::uint32_t border) {
        Box(0, 0, panel.at.w, panel.at.h, border);
        Box(scale, scale, panel.at.w - 2 * scale, panel.at.h - 2 * scale, fill);
    }
    // Advances one cell for each byte, so text should have been through Fit first. It does not
    // wrap: dots beyond the panel's edge are clipped by Box.
    void Text(int x, int y, const std::string& text, std::uint32_t argb) {
        for (char c : text) {
            const auto& rows = Glyph(c);
            for (int r = 0; r < kGlyphHeight; ++r)
                for (int d = 0; d < kGlyphWidth; ++d)
                    if (rows[static_cast<std::size_t>(r)] & (0x10 >> d))
                        Box(x + d * scale, y + r * scale, scale, scale, argb);
            x += kCellWidth * scale;
        }
    }
    int TextWidth(const std::string& text) const {
        return static_cast<int>(text.size()) * kCellWidth * scale;
    }
};

// Columns of text that fit across the picture with a margin.
std::size_t Columns(const picture::Rect& p, int scale, int margin) {
    // The minimum of 4 also keeps LayOutBox's columns - 2 from wrapping around as an unsigned
    // number. For a picture 960 wide at scale 2 with margin 8: 944 / 12 = 78, less 2 is 76
    // columns, which with a box's padding of 24 on each side fill exactly 960.
    return static_cast<std::size_t>(std::max((p.w - 2 * margin) / (kCellWidth * scale) - 2, 4));
}

// Where the parts of a box of lines centred in the picture go.
struct BoxLayout {
    // Drawing (CentredBox) and hit testing (MenuLineAt) both take their positions from this, so a
    // click finds the line that is seen there. at is in output pixels of the window; pad and
    // linesY count from the box's corner.
    picture::Rect at;
    int pad = 0, lineH = 0;
    std::string title, help;
    std::vector<std::string> body, lines;
    int linesY = 0; // the first line's top, relative to the box
};

// Fits and wraps the texts before measuring them, so the box is as wide as the widest text that is
// really drawn.
BoxLayout LayOutBox(const picture::Rect& p, int scale, const std::string& title,
                    const std::vector<std::string>& lines, const std::string& help,
                    const std::vector<std::string>& body) {
    BoxLayout b;
    const std::size_t columns = Columns(p, scale, 4 * scale);
    b.title = Fit(title, columns);
    std::size_t widest = b.title.size();
    for (const std::string& paragraph : body)
        for (std::string& l : Wrap(paragraph, columns)) {
            widest = std::max(widest, l.size());
            b.body.push_back(std::move(l));
        }
    for (const std::string& l : lines) {
        // Two columns are kept free for the ">" marker and the space after it; the next line
        // counts them back into the width.
        b.lines.push_back(Fit(l, columns - 2));
        widest = std::max(widest, b.lines.back().size() + 2);
    }
    b.help = Fit(help, columns);
    widest = std::max(widest, b.help.size());
    b.lineH = kCellHeight * scale + scale * 2;
    b.pad = 2 * kCellWidth * scale;
    const int gap = b.body.empty() ? 0 : 1; // a blank row between the text and the lines
    // The title takes one row and the help two more, one of them for the space around it. Five
    // lines with help and no body make 8 rows; at scale 2 a row is 24 pixels, so the box is 8 * 24
    // + 2 * 24 = 240 high.
    const int rows =
        static_cast<int>(b.body.size() + b.lines.size()) + gap + (help.empty() ? 1 : 3);
    const int w = std::min(static_cast<int>(widest) * kCellWidth * scale + 2 * b.pad, p.w);
    // A box taller than the picture is cut to its height; rows that no longer fit are clipped at
    // the bottom, as nothing scrolls.
    const int h = std::min(rows * b.lineH + 2 * b.pad, p.h);
    b.at = {p.x + (p.w - w) / 2, p.y + (p.h - h) / 2, w, h};
    // Must match the body's start in CentredBox (pad, title row, four dots), followed by the
    // body's rows and the blank one. In the example above that is 24 + 24 + 8 = 56.
    b.linesY = b.pad + b.lineH + (b.lines.empty() && b.body.empty() ? 0 : scale * 4) +
               (static_cast<int>(b.body.size()) + gap) * b.lineH;
    return b;
}

// Pass -1 as selected to mark no line.
Panel CentredBox(const picture::Rect& p, int scale, const std::string& title,
                 const std::vector<std::string>& lines, int selected, const std::string& help,
                 const std::vector<std::string>& body = {}) {
    const BoxLayout b = LayOutBox(p, scale, title, lines, help, body);
    const int w = b.at.w;
    Canvas c(b.at, scale);
    c.Frame(kBox, kBorder);
    c.Text((w - c.TextWidth(b.title)) / 2, b.pad, b.title, kText);
    int y = b.pad + b.lineH + scale * 4;
    for (const std::string& l : b.body) {
        c.Text(b.pad, y, l, kText);
        y += b.lineH;
    }
    y = b.linesY;
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        const bool chosen = static_cast<int>(i) == selected;
        // The bar starts two dots above the text and is one row high, so neighbouring bars would
        // touch without overlapping. MenuLineAt uses the same offset.
        if (chosen)
            c.Box(b.pad - 2 * scale, y - 2 * scale, w - 2 * b.pad + 4 * scale, b.lineH, kSelected);
        c.Text(b.pad, y, chosen ? ">" : " ", kText);
        c.Text(b.pad + 2 * kCellWidth * scale, y, b.lines[i], chosen ? kText : kDimText);
        y += b.lineH;
    }
    if (!help.empty()) c.Text((w - c.TextWidth(b.help)) / 2, y + b.lineH / 2, b.help, kDimText);
    return c.panel;
}

} // namespace

int MessageAlpha(const Message& message, std::uint64_t nowUs) {
    // Guards the unsigned subtraction below, which would turn a start later than nowUs into a huge
    // age and hide the message.
    if (nowUs < message.sinceUs) return 255;
    const std::uint64_t age = nowUs - message.sinceUs;
    if (age >= kMessageUs) return 0;
    const std::uint64_t fadeStart = kMessageUs - kFadeUs;
    if (age < fadeStart) return 255;
    // Whole steps, so that a fade costs a known handful of frames.
    const auto step = static_cast<int>((age - fadeStart) * kFadeSteps / kFadeUs);
    // step runs from 0 to 15, so the fade goes from 255 down to 15 before the message ends. At an
    // age of 3,650,000 the step is 450,000 * 16 / 800,000 = 9 and the alpha 255 * 7 / 16 = 111.
    return 255 * (kFadeSteps - step) / kFadeSteps;
}

std::uint64_t NextChangeUs(const Layer& layer, std::uint64_t nowUs) {
    if (!layer.message) return std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t start = layer.message->sinceUs;
    const std::uint64_t fadeStart = start + kMessageUs - kFadeUs;
    if (nowUs < fadeStart) return fadeStart;
    const std::uint64_t stepUs = kFadeUs / kFadeSteps;
    // The next step boundary strictly after nowUs: 20,000 into the fade gives 50,000 into it. The
    // boundaries meet those of MessageAlpha because kFadeUs divides evenly by kFadeSteps; keep
    // that when changing either.
    const std::uint64_t next = fadeStart + ((nowUs - fadeStart) / stepUs + 1) * stepUs;
    return std::min(next, start + kMessageUs);
}

int TextScale(const picture::Rect& picture) {
    // About 36 rows of text over the picture's height, whole dots only.
    return std::max(1, (picture.h + 180) / 360);
}

std::string Fit(const std::string& text, std::size_t columns) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // A stray continuation byte, with no lead byte before it, gets a '?' of its own.
            out += '?';
            // The rest of a UTF-8 sequence belongs to the same character.
            if (c >= 0xC0)
                while (i + 1 < text.size() &&
                       (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
                    ++i;
        }
    }
    if (out.size() <= columns) return out;
    if (columns <= 3) return out.substr(0, columns);
    // The end keeps about twice as much as the beginning. With 10 columns, 7 characters stay, 2 in
    // front and 5 behind: "abcdefghijklmnop" becomes "ab...lmnop".
    const std::size_t keep = columns - 3, head = keep / 3;
    return out.substr(0, head) + "..." + out.substr(out.size() - (keep - head));
}

std::vector<std::string> Wrap(const std::string& text, std::size_t columns) {
    std::vector<std::string> out;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word =
            text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        // Leading and repeated spaces give empty words, which are dropped, so runs of spaces
        // shrink to one.
        if (word.empty()) continue;
        const std::string fitted = Fit(word, columns);
        // The 1 is the joining space. With 7 columns "one two" just fits (3 + 1 + 3), and "three"
        // starts a new line.
        if (!line.empty() && line.size() + 1 + fitted.size() > columns) {
            out.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + fitted;
    }
    if (!line.empty() || out.empty()) out.push_back(line);
    return out;
}

int MenuLineAt(const Menu& menu, const picture::Rect& p, int x, int y) {
    if (p.w <= 0 || p.h <= 0) return -1;
    const BoxLayout b = LayOutBox(p, TextScale(p), menu.title, menu.lines, menu.help, menu.body);
    const int scale = TextScale(p);
    if (x < b.at.x || x >= b.at.x + b.at.w) return -1;
    const int top = b.at.y + b.linesY - 2 * scale;
    if (y < top) return -1;
    // With a top of 292 and rows of 24, y = 340 gives 48 / 24 = 2, the third line. Points on the
    // help give an index past the last line and so -1.
    const int line = (y - top) / b.lineH;
    return line < static_cast<int>(b.lines.size()) ? line : -1;
}

std::vector<Panel> Panels(const Layer& layer, const picture::Rect& p, std::uint64_t nowUs) {
    std::vector<Panel> panels;
    if (p.w <= 0 || p.h <= 0) return panels;
    const int scale = TextScale(p);
    const int margin = 4 * scale;
    const int lineH = kCellHeight * scale;
    if (layer.replay) {
        const std::string text =
            Fit("REPLAY  " + std::to_string(layer.replaySpeed) + "x   Esc: stop   Tab (hold): " +
                    (layer.replaySpeed > 1 ? "faster" : "8x faster"),
                Columns(p, scale, margin));
        Canvas c({p.x, p.y + p.h - lineH - 2 * margin, p.w, lineH + 2 * margin}, scale);
        c.Box(0, 0, p.w, c.panel.at.h, kBox);
        c.Text(margin, margin + scale, text, kText);
        // Drawn again over the same dots, so that the word only changes colour, as long as Fit has
        // left the start of the text whole.
        c.Text(margin, margin + scale, "REPLAY", kProblemText);
        panels.push_back(std::move(c.panel));
    }
    if (layer.message) {
        const int alpha = MessageAlpha(*layer.message, nowUs);
        if (alpha > 0) {
            const std::string text = Fit(layer.message->text, Columns(p, scale, margin));
            const int w = static_cast<int>(text.size()) * kCellWidth * scale + 2 * margin;
            Canvas c(
                {p.x + margin, p.y + margin, std::min(w, p.w - 2 * margin), lineH + 2 * margin},
                scale);
            c.Frame(kBox, kBorder);
            c.Text(margin, margin + scale, text, layer.message->problem ? kProblemText : kText);
            // Fades the finished image, so box, border and text go together.
            if (alpha < 255)
                for (std::uint32_t& px : c.panel.argb) px = WithAlpha(px, alpha);
            panels.push_back(std::move(c.panel));
        }
    }
    // Comes after the replay bar and the message, so it darkens them too, and before the box,
    // which stays bright. The empty argb makes Blend use the one colour, without an image the size
    // of the picture.
    if (layer.paused || layer.menu) panels.push_back(Panel{p, {}, kDim});
    if (layer.menu) {
        // A menu takes the place of the pause box when both are set.
        panels.push_back(CentredBox(p, scale, layer.menu->title, layer.menu->lines,
                                    layer.menu->selected, layer.menu->help, layer.menu->body));
    } else if (layer.paused) {
        panels.push_back(CentredBox(p, scale, "PAUSED", {}, -1, "Click or press a key to go on"));
    }
    return panels;
}

// pitch counts pixels, not bytes. A panel with an image must hold at.w * at.h pixels.
void Blend(const Panel& panel, std::uint32_t* pixels, int pitch, int w, int h, int redShift,
           int greenShift, int blueShift) {
    const picture::Rect& r = panel.at;
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, w), y1 = std::min(r.y + r.h, h);
    const auto channel = [](std::uint32_t under, std::uint32_t over, std::uint32_t a) {
        // Adding 127 rounds to the nearest value instead of down. Under kDim (alpha 144, black) a
        // channel of 200 becomes (200 * 111 + 127) / 255 = 87.
        return (over * a + under * (255 - a) + 127) / 255;
    };
    for (int y = y0; y < y1; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int x = x0; x < x1; ++x) {
            // Indexed from the panel's own corner, not the clipped one, so a panel partly outside
            // the output still shows the right part of its image.
            const std::uint32_t src =
                panel.argb.empty()
                    ? panel.fill
                    : panel.argb[static_cast<std::size_t>((y - r.y) * r.w + (x - r.x))];
            const std::uint32_t a = src >> 24;
            if (a == 0) continue;
            const std::uint32_t dst = row[x];
            const std::uint32_t red = channel(dst >> redShift & 0xFF, src >> 16 & 0xFF, a);
            const std::uint32_t green = channel(dst >> greenShift & 0xFF, src >> 8 & 0xFF, a);
            const std::uint32_t blue = channel(dst >> blueShift & 0xFF, src & 0xFF, a);
            // Bits outside the three colour bytes keep the output's own value.
            row[x] = (dst & ~((0xFFu << redShift) | (0xFFu << greenShift) | (0xFFu << blueShift))) |
                     red << redShift | green << greenShift | blue << blueShift;
        }
    }
}

} // namespace layer
