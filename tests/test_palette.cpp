// The colours the screens show: every text against its background, the designer's thumbnails
// against their block pictures, and the band, all as the palette file gives them after a fade.
#include "data_dir_test.h"
#include "gfx/framebuffer.h"
#include "gfx/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Colour {
    double r = 0, g = 0, b = 0; // 8-bit levels as the DAC shows them
};

struct TextPair {
    int ink = 0, paper = 0;
    std::string where;
};

// The shade is the second of four neighbouring colour numbers: the ladder test reads from shade -
// 1 to shade + 2.
struct Thumbnail {
    int picture = 0, shade = 0;
};

struct Inventory {
    std::vector<TextPair> texts;
    std::vector<Thumbnail> thumbnails;
};

// The list of where each colour number is used, kept next to the palette's rules.
Inventory ReadInventory() {
    // The list comes from the source tree, not from the test's data directory. The checks in here
    // are EXPECTs because ASSERT cannot be used in a function that returns a value; after a failed
    // open the inventory is empty, which the callers' ASSERT_FALSE catches.
    const std::string path = std::string(BRIKFALL_SOURCE_DIR) + "/data/colour_use.txt";
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    Inventory inv;
    int number = 0;
    // Captures the line counter by reference, so a failure names the line being read at that
    // moment.
    auto colourNumber = [&](std::istringstream& s) {
        int v = -1;
        s >> v;
        EXPECT_TRUE(v >= 0 && v <= 255) << path << ":" << number << ": a colour number 0..255";
        return v;
    };
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Everything from ';' on is a remark. A line "text 15 0 title ; note" gives ink 15, paper
        // 0 and where "title ", while a blank or remark-only line has no kind and is skipped.
        // Without a ';', find returns npos and substr keeps the whole line.
        std::istringstream s(line.substr(0, line.find(';')));
        std::string kind;
        if (!(s >> kind)) continue;
        if (kind == "text") {
            TextPair p;
            p.ink = colourNumber(s);
            p.paper = colourNumber(s);
            std::getline(s >> std::ws, p.where);
            inv.texts.push_back(p);
        } else if (kind == "thumb") {
            Thumbnail t;
            s >> t.picture;
            t.shade = colourNumber(s);
            EXPECT_TRUE(t.picture >= 0 && t.picture < 15) << path << ":" << number;
            // These limits keep the four shades inside the palette: 1 - 1 = 0 at the low end and
            // 253 + 2 = 255 at the high end.
            EXPECT_TRUE(t.shade >= 1 && t.shade <= 253) << path << ":" << number;
            inv.thumbnails.push_back(t);
        } else {
            // A "use" line is accepted without reading its numbers, as no test here needs them.
            EXPECT_EQ(kind, "use") << path << ":" << number << ": text, thumb or use";
        }
    }
    return inv;
}

// Undoes the sRGB curve, giving light from 0 to 1, with a straight piece near black. Level 128
// gives about 0.216, not 0.5, so levels must pass through here before they are weighted.
double Linear(double level) {
    const double s = level / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so white has luminance 1 and black 0.
double Luminance(const Colour& c) {
    return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

// The order of the two colours does not matter. The 0.05 keeps black from dividing by zero: white
// on black gives 1.05 / 0.05 = 21, and equal colours give 1.
double Contrast(const Colour& a, const Colour& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Hue in degrees and saturation 0..1, as HSV has them.
struct HueSat {
    double hue = 0, sat = 0;
};

// Greys and black have no hue and return zeros, which also avoids dividing by zero. Adding 6
// before fmod keeps the red sector positive: (255, 0, 51) gives -0.2, then 5.8, so 348 degrees.
HueSat HueOf(const Colour& c) {
    const double hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    const double d = hi - lo;
    if (hi <= 0 || d <= 0) return {0, 0};
    double h = 0;
    if (hi == c.r)
        h = std::fmod((c.g - c.b) / d + 6.0, 6.0);
    else if (hi == c.g)
        h = (c.b - c.r) / d + 2.0;
    else
        h = (c.r - c.g) / d + 4.0;
    return {h * 60.0, d / hi};
}

// Goes the short way round the circle: 350 and 10 are 340 apart by subtraction, but 20 here. Both
// hues must lie within one turn.
double HueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// The game's own palette, loaded and faded in as every screen shows it.
class ShownPalette : public DataDirTest {
  protected:
    // The order matters: the palette is loaded, then faded in, and WorkPalette is read last so
    // that the tests see the state after the fade.
    void SetUp() override {
        DataDirTest::SetUp();
        InitGraphics();
        LoadPalette();
        FadeIn(0);
        for (int i = 0; i < 256; ++i) {
            // Widens a 6-bit level to 8 bits by repeating its top bits at the bottom, so the ends
            // of the range stay exact: 0 gives 0, 32 gives 130 and 63 gives 255.
            auto level = [](std::uint8_t v) { return double((v << 2) | (v >> 4)); };
            shown_[i] = {level(WorkPalette[3 * i]), level(WorkPalette[3 * i + 1]),
                         level(WorkPalette[3 * i + 2])};
        }
    }
    std::array<Colour, 256> shown_{};
};

TEST_F(ShownPalette, EveryTextStandsOutFromItsBackground) {
    const Inventory inv = ReadInventory();
    ASSERT_FALSE(inv.texts.empty());
    std::ostringstream below;
    for (const auto& p : inv.texts) {
        const double ratio = Contrast(shown_[p.ink], shown_[p.paper]);
        EXPECT_GE(ratio, 3.0) << p.where << " (" << p.ink << " on " << p.paper << ")";
        // This is a report, not a failure: a ratio of 3.8 passes the check above and is listed,
        // with its place, after the loop.
        if (ratio < 4.5)
            below << "  " << std::fixed << std::setprecision(2) << ratio << ":1  " << p.ink
                  << " on " << p.paper << "  " << p.where << "\n";
    }
    // Below the usual 4.5:1 for small text, yet above the 3:1 for large text, which the game's
    // font is in any window of 960 x 720 or more.
    if (!below.str().empty()) std::cout << "Text pairs below 4.5:1:\n" << below.str();
}

TEST_F(ShownPalette, ThumbnailShadesAreALadderOfTheirPicturesHue) {
    const Inventory inv = ReadInventory();
    ASSERT_FALSE(inv.thumbnails.empty());
    // Every pixel of each block picture in all nine sets, summed per picture.
    std::array<Colour, 15> sum{};
    std::array<int, 15> count{};
    for (int set = 0; set < 9; ++set) {
        // The relative name is looked up in the current directory. A missing file leaves the
        // buffer empty, so the first size check below stops the test.
        std::ifstream in("BLOCKS" + std::to_string(set) + ".SPR", std::ios::binary);
        const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
        std::size_t at = 0;
        for (int k = 0; k < 15; ++k) {
            ASSERT_LE(at + 4, b.size());
            // Each picture starts with two little-endian 16-bit sizes, followed by one byte per
            // pixel. The bytes 12 0 10 0 mean 120 pixels, so the next picture starts 124 bytes
            // further on. Both bounds checks come before the reads they guard.
            const std::size_t n =
                std::size_t(b[at] | b[at + 1] << 8) * (b[at + 2] | b[at + 3] << 8);
            at += 4;
            ASSERT_LE(at + n, b.size());
            for (std::size_t i = 0; i < n; ++i) {
                // A pixel is a colour number, so it is looked up in the shown palette before
                // summing; averaging the numbers themselves would mean nothing.
                const Colour& c = shown_[b[at + i]];
                sum[k].r += c.r;
                sum[k].g += c.g;
                sum[k].b += c.b;
            }
            count[k] += static_cast<int>(n);
            at += n;
        }
    }
    for (const auto& t : inv.thumbnails) {
        SCOPED_TRACE("block picture " + std::to_string(t.picture) + ", shades around " +
                     std::to_string(t.shade));
        const int k = t.picture;
        // Guards the divisions by the pixel count just below.
        ASSERT_GT(count[k], 0);
        const HueSat picture =
            HueOf({sum[k].r / count[k], sum[k].g / count[k], sum[k].b / count[k]});
        const std::array<Colour, 4> shades{shown_[t.shade - 1], shown_[t.shade],
                                           shown_[t.shade + 1], shown_[t.shade + 2]};
        // The hue of a nearly grey average swings with tiny differences, so such a picture asks
        // for shades that are nearly grey too. Otherwise the named shade must lie within 30
        // degrees of the picture's hue.
        if (picture.sat < 0.2) {
            for (const auto& c : shades) EXPECT_LT(HueOf(c).sat, 0.1) << "a grey picture";
        } else {
            EXPECT_LE(HueDistance(HueOf(shades[1]).hue, picture.hue), 30.0)
                << "picture hue " << picture.hue << ", shade hue " << HueOf(shades[1]).hue;
        }
        // One way from the top-left pixel to the bottom-right one: a lit little block.
        const double step = Luminance(shades[1]) - Luminance(shades[0]);
        // The product is positive only when a step goes the same way as the first. Steps of 0.05
        // and then -0.02 give -0.001 and fail, and two equal shades give 0 and fail as well. The
        // ladder may rise or fall.
        for (int i = 0; i < 3; ++i)
            EXPECT_GT((Luminance(shades[i + 1]) - Luminance(shades[i])) * step, 0.0)
                << "shades " << i << " and " << i + 1;
        // The thumbnails are drawn on black.
        double brightest = 0;
        // One shade at 3:1 is enough; the darker ones may sink into the background.
        for (const auto& c : shades) brightest = std::max(brightest, Contrast(c, shown_[0]));
        EXPECT_GE(brightest, 3.0);
    }
}

TEST_F(ShownPalette, BlackStaysBlackAndTheBandIsGraded) {
    // Exact equality holds for zero levels, since they take the straight piece of the curve and
    // stay 0.
    EXPECT_EQ(Luminance(shown_[0]), 0.0);
    // The band's lines, top to the middle: 37..55, then 79..61; the lower half mirrors them.
    std::vector<int> band;
    // Joining both runs in one list makes 55 and 79 neighbours, so the seam between them is
    // checked like the other steps.
    for (int c = 37; c <= 55; ++c) band.push_back(c);
    for (int c = 79; c >= 61; --c) band.push_back(c);
    for (std::size_t i = 0; i + 1 < band.size(); ++i) {
        const Colour &a = shown_[band[i]], &b = shown_[band[i + 1]];
        const double jump =
            std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
        // No channel may move by more than 85 of 255 between neighbouring lines.
        EXPECT_LE(jump, 255.0 / 3) << "colours " << band[i] << " and " << band[i + 1];
    }
}

// The data tool refuses a palette source with a fault, naming the line, rather than building a
// palette with entries missing or doubled.
TEST(PaletteSource, AFaultStopsTheBuildAndNamesTheLine) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(BRIKFALL_SOURCE_DIR) / "data";
    const std::string rules = ReadFile((source / "palette.txt").string());
    ASSERT_FALSE(rules.empty());
    // Cuts the first match out of a copy of the rules. If the text is no longer in the file the
    // test fails here, rather than building an unchanged palette and blaming the tool.
    auto without = [&](const std::string& line) {
        std::string r = rules;
        const std::size_t at = r.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) r.erase(at, line.size());
        return r;
    };
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // The newline before the 7 ties the match to the start of a line, so an entry such as 17
    // cannot match. Additions without a leading newline count on palette.txt ending with one.
    const Case cases[] = {
        {"an unknown name", rules + "\n0 blak\n", "no colour named blak"},
        {"an entry given twice", rules + "15 white\n", "entry 15 is given twice"},
        {"an entry left out", without("\n7        42,42,42"), "entry 7 has no colour"},
        {"an intensity above 63", rules + "colour hot 64 0 0\n", "64 is not a number from 0 to 63"},
        {"a luminance above 1", rules + "0 white@1.5\n", "a luminance is from 0 to 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeDataDir();
        // Each case gets a full copy of the sources in its own directory, and then just the
        // palette is replaced, so the faulty text never touches the real tree.
        fs::copy(source, fs::path(dir) / "src", fs::copy_options::recursive);
        WriteFile(dir + "/src/palette.txt", c.text);
        // The quotes keep paths with spaces whole, and 2>&1 brings error messages into the pipe,
        // which otherwise carries standard output alone.
        const std::string command = std::string("'") + BRIKFALL_BRIKDATA + "' build '" + dir +
                                    "/src' '" + dir + "/out' 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        // Reads to the end before pclose, so the tool can finish writing. The character stays an
        // int until EOF is ruled out, as a byte of 255 could otherwise look like the end.
        for (int ch; (ch = std::fgetc(pipe)) != EOF;) output += static_cast<char>(ch);
        const int status = ::pclose(pipe);
        EXPECT_NE(status, 0) << output;
        EXPECT_NE(output.find("palette.txt"), std::string::npos) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // A refused source must leave no palette behind, besides the failing status and the
        // message.
        EXPECT_FALSE(fs::exists(fs::path(dir) / "out" / "BRIKFALL.PAL"));
        fs::remove_all(dir);
    }
}

} // namespace
