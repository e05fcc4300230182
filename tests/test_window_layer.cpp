// The window's on-screen layer, without SDL: its font, the text it fits, the fading of messages,
// where each part lands over the picture and how its panels blend over the game's pixels.
#include "frontend/sdl/layer.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(WindowLayerFont, EveryPrintableCharacterHasItsOwnGlyph) {
    std::set<std::array<std::uint8_t, layer::kGlyphHeight>> seen;
    for (char c = '!'; c <= '~'; ++c) {
        const auto& rows = layer::Glyph(c);
        int dots = 0;
        for (std::uint8_t r : rows) {
            EXPECT_EQ(r & ~0x1F, 0) << c; // five dots wide
            dots += __builtin_popcount(r);
        }
        EXPECT_GT(dots, 0) << c;
        EXPECT_TRUE(seen.insert(rows).second) << "'" << c << "' looks like another character";
    }
    for (std::uint8_t r : layer::Glyph(' ')) EXPECT_EQ(r, 0);
    EXPECT_EQ(layer::Glyph('\x01'), layer::Glyph('?'));
    EXPECT_EQ(layer::Glyph('\xC3'), layer::Glyph('?'));
}

TEST(WindowLayerText, FitKeepsWhatTheFontCanDrawWithinTheColumns) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::string expected;
    };
    const Case cases[] = {
        {"Screenshot saved", 40, "Screenshot saved"},
        {"caf\xC3\xA9 \xE2\x82\xAC!", 40, "caf? ?!"}, // one '?' a UTF-8 character
        {"tab\there", 40, "tab?here"},
        {"0123456789", 10, "0123456789"},
        {"0123456789abcdef", 10, "01...bcdef"}, // the middle goes, the end (a file name) stays
        {"abcdef", 2, "ab"},
        {"", 5, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(layer::Fit(c.text, c.columns), c.expected) << c.text;
}

TEST(WindowLayerMessage, ShowsThenFadesInStepsThenGoes) {
    const layer::Message m{"hello", 1000000, false};
    const std::uint64_t fadeStart = 1000000 + layer::kMessageUs - layer::kFadeUs;
    struct Case {
        std::uint64_t now;
        int alpha;
    };
    const Case cases[] = {
        {500000, 255}, // a clock read before the message: shown
        {1000000, 255},
        {fadeStart - 1, 255},
        {fadeStart, 255},
        {fadeStart + layer::kFadeUs / 2, 127},
        {1000000 + layer::kMessageUs - 1, 15},
        {1000000 + layer::kMessageUs, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(layer::MessageAlpha(m, c.now), c.alpha) << c.now;

    layer::Layer l;
    EXPECT_EQ(layer::NextChangeUs(l, 0), UINT64_MAX); // nothing changes by itself
    l.message = m;
    EXPECT_EQ(layer::NextChangeUs(l, 1000000), fadeStart);
    // During the fade: the next step, never past the end.
    const std::uint64_t next = layer::NextChangeUs(l, fadeStart + 1);
    EXPECT_GT(next, fadeStart + 1);
    EXPECT_LE(next, fadeStart + layer::kFadeUs / 8);
    EXPECT_EQ(layer::NextChangeUs(l, 1000000 + layer::kMessageUs - 1), 1000000 + layer::kMessageUs);
}

// The opaque pixels of the panels (a fill counts whole).
bool Inside(const picture::Rect& inner, const picture::Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

int Lit(const layer::Panel& p, std::uint32_t colour) {
    int n = 0;
    for (std::uint32_t px : p.argb) n += px == colour;
    return n;
}

TEST(WindowLayerPanels, EachPartLandsInsideThePictureAtEverySize) {
    layer::Layer message;
    message.message = layer::Message{
        "Screenshot saved: ~/Pictures/brikfall/brikfall_2026-12-15_12-00-00.png", 0, false};
    layer::Layer problem;
    problem.message =
        layer::Message{"Cannot save screenshot: ~/Pictures: Permission denied", 0, true};
    layer::Layer replay;
    replay.replay = true;
    replay.replaySpeed = 8;
    layer::Layer paused;
    paused.paused = true;
    layer::Layer menu;
    menu.menu = layer::Menu{"SETTINGS", {"Volume: 100 %", "Sound: on"}, 1, "Esc: close"};
    struct Case {
        const char* what;
        const layer::Layer& l;
        std::size_t panels;
        std::uint32_t textColour; // a colour the text is drawn in
    };
    const Case cases[] = {
        {"nothing", layer::Layer{}, 0, 0},           {"a message", message, 1, 0xFFFFFFFFu},
        {"a problem", problem, 1, 0xFFFFD060u},      {"the replay bar", replay, 1, 0xFFFFFFFFu},
        {"the pause layer", paused, 2, 0xFFFFFFFFu}, {"the menu", menu, 2, 0xFFFFFFFFu},
    };
    for (const auto& [w, h] :
         {std::pair{320, 240}, {960, 720}, {1280, 1024}, {1920, 1080}, {3840, 2160}}) {
        const picture::Rect p = picture::PictureRect(w, h);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at " << w << "x" << h);
            const std::vector<layer::Panel> panels = layer::Panels(c.l, p, 0);
            ASSERT_EQ(panels.size(), c.panels);
            for (const layer::Panel& panel : panels) {
                EXPECT_TRUE(Inside(panel.at, p));
                if (!panel.argb.empty()) {
                    EXPECT_EQ(panel.argb.size(), static_cast<std::size_t>(panel.at.w) *
                                                     static_cast<std::size_t>(panel.at.h));
                }
            }
            if (c.panels > 0) {
                // The text is there, in whole dots of the layer's scale.
                const layer::Panel& text = panels.back();
                const int dot = layer::TextScale(p);
                EXPECT_GE(Lit(text, c.textColour), 20 * dot * dot);
            }
        }
    }
    // The replay bar sits at the bottom, across the picture; a message at the top.
    const picture::Rect p = picture::PictureRect(960, 720);
    const layer::Panel bar = layer::Panels(replay, p, 0)[0];
    EXPECT_EQ(bar.at.w, p.w);
    EXPECT_EQ(bar.at.y + bar.at.h, p.y + p.h);
    EXPECT_LT(layer::Panels(message, p, 0)[0].at.y, p.h / 4);
    // A faded message is no panel at all.
    EXPECT_TRUE(layer::Panels(message, p, layer::kMessageUs).empty());
}

TEST(WindowLayerText, WrapBreaksAtSpacesWithinTheColumns) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Send this session to the hall of fame at 127.0.0.1:8080?",
         30,
         {"Send this session to the hall", "of fame at 127.0.0.1:8080?"}},
        {"short", 30, {"short"}},
        {"", 30, {""}},
        {"  spaces   between  ", 30, {"spaces between"}},
        // A word wider than the line loses its middle, on a line of its own.
        {"at https://example.org/a/very/long/path/to/a/run", 20, {"at", "https...ath/to/a/run"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = layer::Wrap(c.text, c.columns);
        EXPECT_EQ(lines, c.lines) << c.text;
        for (const std::string& l : lines) EXPECT_LE(l.size(), c.columns) << c.text;
    }
}

// The hall's question: its text wraps inside the picture at every size, and a click lands on the
// line drawn under it.
TEST(WindowLayerPanels, AClickFindsTheMenuLineDrawnThere) {
    constexpr std::uint32_t kSelected = 0xFF304080u; // the chosen line's band
    layer::Layer l;
    l.menu = layer::Menu{"HALL OF FAME",
                         {"Yes, send it", "No"},
                         0,
                         "Enter/Y: send   Esc/N: no",
                         {"Send this session to the hall of fame at hall.example.org:8080?"}};
    for (const auto& [w, h] : {std::pair{320, 240}, {960, 720}, {3840, 2160}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const picture::Rect p = picture::PictureRect(w, h);
        for (int chosen : {0, 1}) {
            l.menu->selected = chosen;
            const layer::Panel box = layer::Panels(l, p, 0).back();
            EXPECT_TRUE(Inside(box.at, p));
            // The chosen line's band, found in the box's pixels.
            int top = -1, bottom = -1;
            for (int y = 0; y < box.at.h; ++y)
                if (box.argb[static_cast<std::size_t>(y * box.at.w + box.at.w / 2)] == kSelected) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            ASSERT_GE(top, 0);
            const int x = box.at.x + box.at.w / 2;
            EXPECT_EQ(layer::MenuLineAt(*l.menu, p, x, box.at.y + top), chosen);
            EXPECT_EQ(layer::MenuLineAt(*l.menu, p, x, box.at.y + bottom), chosen);
            EXPECT_EQ(layer::MenuLineAt(*l.menu, p, x, box.at.y + (top + bottom) / 2), chosen);
            // Beside the box, or over its title and text, there is no line.
            EXPECT_EQ(layer::MenuLineAt(*l.menu, p, box.at.x - 1, box.at.y + top), -1);
            EXPECT_EQ(layer::MenuLineAt(*l.menu, p, x, box.at.y + 1), -1);
        }
        // Below the last line: the help, no line.
        const layer::Panel box = layer::Panels(l, p, 0).back();
        EXPECT_EQ(layer::MenuLineAt(*l.menu, p, box.at.x + box.at.w / 2, box.at.y + box.at.h - 2),
                  -1);
    }
}

TEST(WindowLayerPanels, TextScaleGrowsWithThePicture) {
    struct Case {
        int h, scale;
    };
    for (const Case c : {Case{200, 1}, {240, 1}, {720, 2}, {960, 3}, {1080, 3}, {2160, 6}})
        EXPECT_EQ(layer::TextScale({0, 0, c.h * 4 / 3, c.h}), c.scale) << c.h;
}

TEST(WindowLayerBlend, OverTheGamesPixelsInTheSurfacesOwnByteOrder) {
    // Two rows of four pixels; the panel covers the middle two of each row and one beyond.
    struct Case {
        const char* what;
        std::uint32_t over;
        int r, g, b; // the shifts of the output's channels
        std::uint32_t under, expected;
    };
    const Case cases[] = {
        {"opaque replaces", 0xFF102030u, 16, 8, 0, 0x00808080u, 0x00102030u},
        {"clear keeps", 0x00FFFFFFu, 16, 8, 0, 0x00808080u, 0x00808080u},
        {"half mixes", 0x80FFFFFFu, 16, 8, 0, 0x00000000u, 0x00808080u},
        {"blue first (ABGR)", 0xFF102030u, 0, 8, 16, 0xFF000000u, 0xFF302010u},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> pixels(8, c.under);
        layer::Panel panel{{1, 0, 4, 2}, std::vector<std::uint32_t>(8, c.over), 0};
        layer::Blend(panel, pixels.data(), 4, 4, 2, c.r, c.g, c.b);
        for (int i = 0; i < 8; ++i) {
            const bool covered = i % 4 >= 1;
            EXPECT_EQ(pixels[static_cast<std::size_t>(i)], covered ? c.expected : c.under)
                << c.what << " pixel " << i;
        }
        // A colour panel blends the same way.
        std::vector<std::uint32_t> filled(8, c.under);
        layer::Blend(layer::Panel{{1, 0, 4, 2}, {}, c.over}, filled.data(), 4, 4, 2, c.r, c.g, c.b);
        EXPECT_EQ(filled, pixels) << c.what;
    }
}

} // namespace
