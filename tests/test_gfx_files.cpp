// Pictures, palette and fades, the line drawing, the font and formatted text, read from files.
#include "frontend/headless/headless.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/line_drawing.h"
#include "gfx/palette.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "text/font.h"
#include "text/print_fnt.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs each test inside a temporary folder of its own, made the current one because the loaders
// are given bare file names. Tests write the small files they need there and then check pixels,
// palette or the text screen.
class GfxFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        InitGraphics();
        // Saved before the assertion below, because TearDown runs even when SetUp fails and needs
        // a folder to go back to.
        old_ = fs::current_path();
        std::string t = (fs::temp_directory_path() / "brikfall-gfx-XXXXXX").string();
        // mkdtemp writes the unique name over the six X characters, so it needs the string's own
        // writable buffer.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        dir_ = t;
        fs::current_path(dir_);
        // The scale is a global that outlives a test, and a test stopped halfway could leave it
        // set.
        ImageScale = 0;
    }
    void TearDown() override {
        // Leaves the folder before deleting it, so that the process does not stay in a directory
        // that is gone.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // Runs f and turns a program exit into its status, so a test can check a fatal error and carry
    // on. A normal return gives 0; other exceptions pass through.
    static int Status(const std::function<void()>& f) {
        try {
            f();
        } catch (const machine::ProgramExit& e) {
            return e.status;
        }
        return 0;
    }
    // The text of one screen row, taken from the low byte of each cell, without trailing blanks.
    // On a blank row the search returns npos, and npos + 1 is 0, which gives an empty string.
    static std::string Screen(int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(TextCell(row, c) & 0xFF);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // A 10 x 10 font whose glyph for code c has pixel (k, r) = pattern.
    static Bytes Font(std::uint8_t ink) {
        // The header is width and height as little-endian words. Then come 224 glyphs of 100
        // bytes, 22400 in all, with ink in the left five pixels of each row.
        Bytes b = {10, 0, 10, 0};
        for (int g = 0; g < 224; ++g)
            for (int p = 0; p < 100; ++p) b.push_back(p % 10 < 5 ? ink : 0);
        return b;
    }
    fs::path old_, dir_;
};

TEST_F(GfxFiles, PaletteFileIsGreenBlueRed) {
    // The first three bytes are green 10, blue 20 and red 30, which the loader must reorder to
    // red, green, blue: 30, 10, 20.
    Bytes pal(768, 0);
    pal[0] = 10;
    pal[1] = 20;
    pal[2] = 30;
    Write("BRIKFALL.PAL", pal);
    LoadPalette();
    EXPECT_EQ(WorkPalette[0], 30);
    EXPECT_EQ(WorkPalette[1], 10);
    EXPECT_EQ(WorkPalette[2], 20);
    EXPECT_EQ(machine::M().dac[0], 30);
}

TEST_F(GfxFiles, ShortPaletteReadsAsFullIntensity) {
    // Only the first colour is in the file. The components after it read as 255, which the DAC
    // holds as 63, its highest six-bit value.
    Write("BRIKFALL.PAL", Bytes(3, 1));
    LoadPalette();
    EXPECT_EQ(WorkPalette[3], 255);
    EXPECT_EQ(machine::M().dac[3], 63);
}

TEST_F(GfxFiles, FadesStepSixteenTimesToTheirEndValues) {
    for (std::size_t v = 0; v < 64; ++v) WorkPalette[v] = static_cast<std::uint8_t>(v);
    FadeIn(0);
    // Sixteen steps do not bring every value to its target: 56, 59 and 62 end one short, 60 and 63
    // two short. FadeIn leaves these stepped values in WorkPalette, so the palette is filled again
    // before FadeOut.
    const std::map<int, int> shortOfTarget = {{56, 55}, {59, 58}, {60, 58}, {62, 61}, {63, 61}};
    for (int v = 0; v < 64; ++v) {
        const auto it = shortOfTarget.find(v);
        EXPECT_EQ(WorkPalette[static_cast<std::size_t>(v)],
                  it == shortOfTarget.end() ? v : it->second)
            << v;
    }
    for (std::size_t v = 0; v < 64; ++v) WorkPalette[v] = static_cast<std::uint8_t>(v);
    FadeOut(0);
    for (int v = 0; v < 64; ++v) {
        // What remains lit after fading out equals the shortfall of fading in: 60 stopped at 58
        // there and ends at 2 here. FadeOut changes the DAC only.
        const int expected = (v == 56 || v == 59 || v == 62) ? 1 : (v == 60 || v == 63) ? 2 : 0;
        EXPECT_EQ(machine::M().dac[static_cast<std::size_t>(v)], expected) << v;
        EXPECT_EQ(WorkPalette[static_cast<std::size_t>(v)], v); // the colours of record stay
    }
}

TEST_F(GfxFiles, FadeStepsWaitAQuarterOfThePauseAndShowEachStep) {
    // Measured on the headless virtual clock. A pause of 30 gives 30 / 4 = 7 whole milliseconds a
    // step, and 3 / 4 rounds down to none; the upper bound leaves two frames of slack over the
    // sixteen.
    const std::uint64_t t0 = headless::VirtualNowUs();
    FadeIn(30);
    const std::uint64_t slow = headless::VirtualNowUs() - t0;
    const std::uint64_t t1 = headless::VirtualNowUs();
    FadeIn(3);
    const std::uint64_t fast = headless::VirtualNowUs() - t1;
    // Every step is a frame of its own; 30 adds 7 ms after each step, 3 adds nothing.
    EXPECT_GE(slow, 16u * 7000u);
    EXPECT_GE(fast, 16u * machine::kMicrosPerFrame);
    EXPECT_LE(fast, 18u * machine::kMicrosPerFrame);
}

TEST_F(GfxFiles, SpritesLoadAndDraw) {
    // Width and height as little-endian words, then the pixels row by row. The load below asks for
    // the name in lower case and must still find this file.
    Write("TWO.SPR", {2, 0, 2, 0, 1, 2, 3, 4});
    const ImageBlock b = LoadSingleSpr("two.spr");
    EXPECT_EQ(b.width, 2);
    EXPECT_EQ(b.height, 2);
    PutImage(b, 10, 10, 2, 2);
    EXPECT_EQ(GetPixel(10, 10), 1);
    EXPECT_EQ(GetPixel(11, 11), 4);
    // At scale 2 each source pixel becomes a 2 x 2 square, so the second pixel of the top row
    // starts at x 102 and the last one covers (102, 102) to (103, 103).
    ImageScale = 2;
    PutImage(b, 100, 100, 2, 2);
    ImageScale = 0;
    EXPECT_EQ(GetPixel(100, 100), 1);
    EXPECT_EQ(GetPixel(101, 101), 1);
    EXPECT_EQ(GetPixel(102, 100), 2);
    EXPECT_EQ(GetPixel(103, 103), 4);
    ImageBlock saved;
    // GetImage takes a width and a height here, and returns the number of pixel bytes saved, 4 x 4
    // = 16.
    EXPECT_EQ(GetImage(saved, 100, 100, 4, 4), 16);
    EXPECT_EQ(saved.pixels, (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
}

TEST_F(GfxFiles, AppleIsDrawnWithZeroTransparent) {
    ApplePic.width = 51;
    ApplePic.height = 61;
    ApplePic.pixels.assign(51 * 61, 0);
    ApplePic.pixels[0] = 7;
    FillRect(0, 0, 60, 70, 9);
    DrawApple(3, 1);
    EXPECT_EQ(GetPixel(3, 1), 7);
    EXPECT_EQ(GetPixel(4, 1), 9);
}

TEST_F(GfxFiles, HostilePicturesNeverReadPastTheirEnd) {
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    };
    // Files that are too short load as padded pictures, while sizes that are too large end the
    // program with status 1. 256 x 256 is 65536 bytes and already refused; 65535 x 65535 does not
    // fit a signed 32-bit int.
    const Case cases[] = {
        {"empty", {}, 0},
        {"header only", {5, 0, 5, 0}, 0},
        {"short pixels", {4, 0, 4, 0, 9, 9}, 0},
        {"over 64 KB", {0, 1, 0, 1}, 1},
        {"65535 x 65535", {0xFF, 0xFF, 0xFF, 0xFF}, 1},
    };
    for (const Case& c : cases) {
        Write("BAD.SPR", c.bytes);
        ImageBlock b;
        EXPECT_EQ(Status([&] { b = LoadSingleSpr("BAD.SPR"); }), c.status) << c.what;
        if (c.status == 0) PutImage(b, 0, 0, 51, 61); // drawn padded, never read past the end
    }
    // The text is still on the screen from the refused pictures; the error names the operation and
    // the file on row 1.
    EXPECT_EQ(Screen(1), "Reading file BAD.SPR");
    EXPECT_EQ(Status([] { LoadSingleSpr("NONE.SPR"); }), 1);
}

TEST_F(GfxFiles, BlockSetsReadFifteenRecordsEach) {
    // Each picture is filled with n * 15 + i, a value that tells which file and record it came
    // from. The largest is 8 * 15 + 14 = 134, so it fits a byte.
    for (int n = 0; n < 9; ++n) {
        Bytes b;
        for (int i = 0; i < 15; ++i) {
            b.insert(b.end(), {9, 0, 9, 0});
            b.insert(b.end(), 81, static_cast<std::uint8_t>(n * 15 + i));
        }
        // A record takes 4 + 81 = 85 bytes, so the 100 bytes kept of the last file hold one whole
        // picture and 15 bytes of the second.
        Write("BLOCKS" + std::to_string(n) + ".SPR",
              n == 8 ? Bytes(b.begin(), b.begin() + 100) : b);
    }
    LoadBlockPics(15);
    EXPECT_EQ(blockpic[3][14].At(8, 8), 3 * 15 + 14);
    EXPECT_EQ(blockpic[8][0].At(0, 0), 120);
    EXPECT_EQ(blockpic[8][14].At(0, 0), 0); // the short file's missing pictures are blank
    // A short file is padded, but a missing one ends the program.
    fs::remove("BLOCKS5.SPR");
    EXPECT_EQ(Status([] { LoadBlockPics(15); }), 1);
}

TEST_F(GfxFiles, DrawingRecordsAtTheirOrigin) {
    // Type 1 is a line: two end points as little-endian words, then a colour. From (10, 20) to
    // (30, 20) at origin (50, 80) it covers x 60 to 80 on row 100, and its colour stays behind in
    // the viewport.
    Write("SQZ001.VKT", {0x01, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x14, 0x00, 0x07});
    PlayDrawing(50, 80, 0);
    for (int x = 60; x <= 80; ++x) EXPECT_EQ(GetPixel(static_cast<std::int16_t>(x), 100), 7);
    EXPECT_EQ(GetPixel(59, 100), 0);
    EXPECT_EQ(GetPixel(81, 100), 0);
    EXPECT_EQ(Viewports[0].colour, 7);
    // Type 0 is a single point. Coordinates are signed, so FF FF is -1 and the point lands at x 50
    // - 1 = 49.
    Write("SQZ001.VKT", {0x00, 0xFF, 0xFF, 0x00, 0x00, 0x0F});
    PlayDrawing(50, 80, 0);
    EXPECT_EQ(GetPixel(49, 80), 15);
}

TEST_F(GfxFiles, DrawingPausesSkipsUnknownTypesAndStopsInsideACutRecord) {
    Write("SQZ001.VKT", {});
    std::uint64_t t = headless::VirtualNowUs();
    PlayDrawing(0, 0, 3);
    EXPECT_EQ(headless::VirtualNowUs() - t, 3000u); // an empty file waits one pause
    // A point, an unknown type 2, another point, and a line cut after two bytes. The unknown type
    // takes up only its own byte; skipping more would misread the second point. Each of the four
    // costs one pause, 12000 microseconds together.
    Write("SQZ001.VKT", {0x00, 1, 0, 1, 0, 5, 0x02, 0x00, 2, 0, 2, 0, 6, 0x01, 0, 0});
    t = headless::VirtualNowUs();
    PlayDrawing(0, 0, 3);
    EXPECT_EQ(GetPixel(1, 1), 5);
    EXPECT_EQ(GetPixel(2, 2), 6);
    EXPECT_EQ(headless::VirtualNowUs() - t, 4u * 3000u); // three records and the cut one
    Write("SQZ001.VKT", {0x01, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x03});
    PlayDrawing(-60, 90, 0);
    EXPECT_EQ(GetPixel(40, 90), 3);
    EXPECT_EQ(GetPixel(41, 90), 0);
}

TEST_F(GfxFiles, FontColoursFollowTheTextColour) {
    Write("BRIKFALL.FNT", Font(56));
    LoadFnt("brikfall.fnt", GameFont);
    SelectFnt(GameFont);
    FntColorBase = 56;
    EXPECT_EQ(std::string(GameFont.name.data()), "BRIKFALL.FNT");
    EXPECT_EQ(GameFont.fontptr.size(), 22400u);
    struct Case {
        std::int16_t colour;
        std::uint8_t ink;
        std::uint8_t shown;
    };
    // The colour shown is text colour + ink - FntColorBase, kept to a byte: 15 + 57 - 56 = 16, 254
    // + 60 - 56 = 258 becomes 2, and 300 becomes 44.
    const Case cases[] = {{15, 56, 15}, {15, 57, 16}, {254, 60, 2}, {300, 56, 44}};
    for (const Case& c : cases) {
        GameFont.fontptr.assign(22400, c.ink);
        SetFntColor(c.colour);
        SetFntBack(-2);
        PutFntChar(0, 0, 'A');
        EXPECT_EQ(GetPixel(0, 0), c.shown) << c.colour << " " << int(c.ink);
    }
    GameFont.fontptr.assign(22400, 0);
    // Glyphs begin at code 32, so 255 is the last of the 224. Its pixels are all 0 here and show
    // the background.
    PutFntChar(0, 0, 255);
    EXPECT_EQ(GetPixel(9, 9), 254); // reset background -2 paints 254
}

TEST_F(GfxFiles, HostileFontsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* operation;
    };
    Bytes oneShort = Font(56);
    oneShort.pop_back();
    // F6 FF is -10 as a signed word. A 20 x 20 glyph has 400 pixels, over the limit of 292; 224
    // glyphs of 292 bytes make 65408, while 293 each would pass 65535.
    const Case cases[] = {
        {"one byte short", oneShort, "Reading the buffer"},
        {"zero size", {0, 0, 10, 0}, "Reading the buffer"},
        {"negative", {0xF6, 0xFF, 10, 0}, "Reading the buffer"},
        {"over 292", {20, 0, 20, 0}, "Reading the buffer"},
        {"cut header", {10}, "Reading the buffer"},
    };
    for (const Case& c : cases) {
        Write("BRIKFALL.FNT", c.bytes);
        EXPECT_EQ(Status([] { LoadFnt("BRIKFALL.FNT", GameFont); }), 1) << c.what;
        EXPECT_EQ(Screen(1), std::string(c.operation) + " file Font file") << c.what;
    }
    fs::remove("BRIKFALL.FNT");
    EXPECT_EQ(Status([] { LoadFnt("BRIKFALL.FNT", GameFont); }), 1);
    // A missing file is reported with another operation than bad contents, which say "Reading the
    // buffer".
    EXPECT_EQ(Screen(1), "Reading file Font file");
}

TEST_F(GfxFiles, PrintFntCodesLineBreaksAndCuts) {
    Write("BRIKFALL.FNT", Font(56));
    LoadFnt("BRIKFALL.FNT", GameFont);
    SelectFnt(GameFont);
    FntColorBase = 56;
    FntCharSpacing = 0;
    FntLineSpacing = 0;
    // The result counts the characters of the formatted text, colour code included: 4 for "#24p"
    // and 13 for the words.
    EXPECT_EQ(PrintFnt(0, 0, "#24pREDEFINE KEYS"), 17);
    EXPECT_EQ(FntColor, 24);
    // The c code sets the background and the p code the text colour. Newline and carriage return
    // behave alike, each going down one line and back to the starting x.
    PrintFnt(0, 20, "#0c#32pAB\nC\rD");
    EXPECT_EQ(GetPixel(0, 20), 32);
    EXPECT_EQ(GetPixel(7, 20), 0);  // background 0 in the glyph's empty half
    EXPECT_EQ(GetPixel(0, 30), 32); // C one line down at the call's x
    EXPECT_EQ(GetPixel(0, 40), 32); // D one more
    FillRect(0, 0, 319, 199, 9);
    // A code that ends in a blank changes no colour, so the text stays in 32 from the call above.
    // B follows A directly at x 10.
    PrintFnt(0, 60, "#12 A\tB");
    EXPECT_EQ(GetPixel(0, 60), 32);  // blank swallowed by the code, A drawn at x 0
    EXPECT_EQ(GetPixel(10, 60), 32); // the tab neither draws nor moves
    EXPECT_EQ(GetPixel(20, 60), 9);
    // Overlong text is cut to 99 characters by PrintFnt and to 79 by StrFmt.
    EXPECT_EQ(PrintFnt(0, 80, "%s", std::string(300, 'x').c_str()), 99);
    EXPECT_EQ(std::string(StrFmt("%s", std::string(300, 'y').c_str())).size(), 79u);
    EXPECT_EQ(FntWidth("abc"), 30);
    FntCharSpacing = -2;
    // Spacing counts after every character, the last included: 3 * (10 - 2) = 24, not 26.
    EXPECT_EQ(FntWidth("abc"), 24);
    // Spacing is global too, so it is put back for the tests that follow.
    FntCharSpacing = 0;
}

TEST_F(GfxFiles, GlyphsCrossingTheScreenEdgeAreClipped) {
    Write("BRIKFALL.FNT", Font(56));
    LoadFnt("BRIKFALL.FNT", GameFont);
    SelectFnt(GameFont);
    SetFntColor(5);
    PutFntChar(315, 195, 'A');
    // Only the glyph's right half reaches the screen, at x 0 to 4, and that half is background.
    // Hence 254 at (0, 0) and nothing drawn at x 5.
    PutFntChar(-5, -5, 'A');
    EXPECT_EQ(GetPixel(315, 195), 5);
    EXPECT_EQ(GetPixel(319, 199), 5); // the ink half fits; the rest is cut at the corner
    EXPECT_EQ(GetPixel(0, 0), 254);
    EXPECT_EQ(GetPixel(5, 0), 0);
    EXPECT_EQ(GetPixel(0, 196), 0); // nothing wrapped onto the next row
}

} // namespace
