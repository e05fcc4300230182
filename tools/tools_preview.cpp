/*
 * Draws PNG previews of the built data files: sheets of the raw palette, blocks, font, pictures
 * and zones, and mock-ups of the game's screens. RunPreview loads everything into one GameData,
 * then passes it as const to the drawing functions, which share no other state. They draw palette
 * numbers on a Canvas of their own and save it through the loaded palette at two or three times
 * its size. Positions, colours and sample texts are written out here, so a change to the game's
 * screens has to be repeated by hand.
 */
#include "tools_preview.h"

#include "tools_build.h"
#include "tools_canvas.h"
#include "tools_formats.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Filled once by Load and only read afterwards. The sheets index blocks without a check of their
// own, relying on the sizes Load has tested.
struct GameData {
    Palette pal{};
    std::vector<Glyph> font;
    std::vector<DrawRecord> drawing;
    std::vector<std::vector<Sprite>> blocks; // [set][picture]
    std::vector<std::pair<std::string, Sprite>> pictures;
    std::vector<std::pair<std::string, std::vector<Zone>>> zoneFiles;

    // The reference points into pictures and lasts as long as that vector is left alone. An
    // unknown name throws, so a mistyped one stops the run instead of leaving a hole in a sheet.
    const Sprite& Picture(const std::string& name) const {
        for (const auto& [n, s] : pictures)
            if (n == name) return s;
        throw std::runtime_error("no picture " + name);
    }
};

GameData Load(const fs::path& dir) {
    GameData d;
    d.pal = DecodePalette(ReadBytes((dir / "BRIKFALL.PAL").string()));
    d.font = DecodeFont(ReadBytes((dir / "BRIKFALL.FNT").string()));
    d.drawing = DecodeDrawing(ReadBytes((dir / "SQZ001.VKT").string()));
    for (int set = 0; set < kBlockSets; ++set) {
        auto recs =
            DecodeSprites(ReadBytes((dir / ("BLOCKS" + std::to_string(set) + ".SPR")).string()));
        // Further records are accepted, but with fewer the sheets would index past the end of the
        // set.
        if (recs.size() < kBlocksPerSet) throw std::runtime_error("block set too short");
        d.blocks.push_back(std::move(recs));
    }
    for (const auto& p : kPictures) {
        auto recs = DecodeSprites(ReadBytes((dir / (std::string(p.name) + ".SPR")).string()));
        if (recs.size() != 1) throw std::runtime_error(std::string(p.name) + ": one picture");
        d.pictures.emplace_back(p.name, std::move(recs[0]));
    }
    std::vector<fs::path> zones;
    for (const auto& e : fs::directory_iterator(dir)) {
        const auto ext = e.path().extension().string();
        if (e.path().filename() == "BOARDS.DAT" || ext == ".ZNE") zones.push_back(e.path());
    }
    // directory_iterator gives no fixed order. Sorting settles the order of the zone sheet and the
    // loader list, and which file is zoneFiles[0], the one the game and designer screens show.
    std::sort(zones.begin(), zones.end());
    for (const auto& z : zones)
        d.zoneFiles.emplace_back(z.filename().string(), DecodeZones(ReadBytes(z.string())));
    return d;
}

// A grid of 16 by 16 cells, 12 pixels apart, with the entry number running along the rows: entry
// 37 is in column 5 of row 2, at x 60, y 24. Fill includes its end corner, so a swatch is 11
// pixels wide and one pixel of gap remains.
void PaletteSheet(const GameData& d, const fs::path& out) {
    Canvas c(16 * 12, 16 * 12);
    for (int i = 0; i < 256; ++i)
        c.Fill(i % 16 * 12, i / 16 * 12, i % 16 * 12 + 10, i / 16 * 12 + 10, i);
    SavePng(c, d.pal, 3, (out / "palette.png").string());
}

// Lays the pictures side by side in load order, 6 pixels apart, then draws some of them again at
// fixed places. TITLE is left out here because RunPreview saves it as a picture of its own.
void PictureSheet(const GameData& d, const fs::path& out) {
    Canvas c(320, 110, 0);
    int x = 4;
    for (const auto& [name, s] : d.pictures) {
        if (name == "TITLE") continue;
        c.Blit(s, x, 4);
        x += s.width + 6;
    }
    // The markers on the zone list's panel colour, where they are drawn.
    c.Fill(0, 74, 319, 109, 52);
    c.Blit(d.Picture("SL-"), 20, 80);
    c.Blit(d.Picture("SR-"), 60, 80);
    c.Blit(d.Picture("APPLE"), 100, 46, true);
    c.Blit(d.Picture("P_ARROW"), 170, 86);
    c.Blit(d.Picture("N_ARROW"), 200, 86);
    SavePng(c, d.pal, 3, (out / "pictures.png").string());
}

// Each set gets a band 30 pixels high, and the canvas has room for nine bands of fifteen pictures.
void BlockSheet(const GameData& d, const fs::path& out) {
    // Left: every picture apart. Right: each set stacked as a well would hold it.
    Canvas c(15 * 11 + 8 + 15 * 9, 9 * 30 + 4, 0);
    for (int set = 0; set < kBlockSets; ++set) {
        for (int i = 0; i < kBlocksPerSet; ++i) {
            c.Blit(d.blocks[set][i], 2 + i * 11, 2 + set * 30);
            // Each lower row starts four pictures further on, so different blocks touch: the first
            // column shows 0, 4 and 8, the last 14, 3 and 7.
            for (int r = 0; r < 3; ++r)
                c.Blit(d.blocks[set][(i + r * 4) % 15], 170 + i * 9, 2 + set * 30 + r * 9);
        }
        // Picture 13 four more times below the strip, in rows 9 pixels apart, so that the upper
        // and lower ones meet.
        c.Blit(d.blocks[set][13], 2 + 2 * 11, 2 + set * 30 + 12);
        c.Blit(d.blocks[set][13], 2 + 3 * 11, 2 + set * 30 + 12);
        c.Blit(d.blocks[set][13], 2 + 2 * 11, 2 + set * 30 + 21);
        c.Blit(d.blocks[set][13], 2 + 3 * 11, 2 + set * 30 + 21);
    }
    SavePng(c, d.pal, 3, (out / "blocks.png").string());
}

// Shows the whole character set once for each colour pair, in two columns of four panels.
void FontSheet(const GameData& d, const fs::path& out) {
    // Text colours the screens use, each on a background it is drawn on.
    static constexpr std::array<std::pair<int, int>, 8> colours{
        {{56, 0}, {15, 8}, {32, 0}, {221, 0}, {238, 52}, {26, 15}, {80, 0}, {224, 0}}};
    Canvas c(2 * 170, 4 * 150, 0);
    for (std::size_t v = 0; v < colours.size(); ++v) {
        const int ox = static_cast<int>(v % 2) * 170 + 5, oy = static_cast<int>(v / 2) * 150 + 5;
        c.Fill(ox - 2, oy - 2, ox + 161, oy + 141, colours[v].second);
        // The font begins at the space, so code 32 is glyph 0. 'A' is 65, glyph 33, and lands in
        // column 1 of row 2, at 10, 20 from the panel's corner. The font must hold 224 glyphs for
        // this loop.
        for (int code = 32; code < 256; ++code)
            c.DrawGlyph(d.font[code - 32], ox + (code - 32) % 16 * 10, oy + (code - 32) / 16 * 10,
                        colours[v].first, colours[v].second);
    }
    SavePng(c, d.pal, 2, (out / "font.png").string());
}

// Saves three pictures: the startup screen, the main menu, and a sheet of text samples in the
// colours of the score table and the game's panels.
void TitleScreen(const GameData& d, const fs::path& out) {
    Canvas c(320, 200, 0);
    c.Blit(d.Picture("TITLE"), 50, 20);
    c.Drawing(d.drawing, 50, 80);
    SavePng(c, d.pal, 3, (out / "startup.png").string());

    Canvas m(320, 200, 0);
    // In the strings "#0c" sets the background and "#32p" the ink. The next Print has no codes and
    // goes on with the colours left here, so the order of the calls matters.
    m.Print(d.font, 85, 9, "#0c#32p_____________");
    m.Print(d.font, 85, 5, "MEGA-BRIKFALL");
    m.Print(d.font, 60, 25, "#24pA falling-bricks game");
    m.Print(d.font, 1, 63, "#80pSELECT OPTION :");
    m.Print(d.font, 60, 93,
            "#221p1.- #56pPLAY\n#221p2.- #56pHIGH SCORES\n#221p3.- #56pGRAPH-MATCH");
    m.Print(d.font, 60, 145,
            "#219p4.- #56pLOAD ZONES\n#219p5.- #56pZONE DESIGNER\n#219p6.- #56pDEFINE KEYS");
    SavePng(m, d.pal, 3, (out / "menu.png").string());

    Canvas t(320, 200, 0);
    t.Print(d.font, 0, 2, "#0c#56pABCDEFGHIJKLMNOPQRSTUVWXYZ\n0123456789 .,:;!?-+*/=()<>\n");
    t.Print(d.font, 0, 24, "abcdefghijklmnopqrstuvwxyz\n@$%&'\"[]{}|\\^_`~");
    t.Print(d.font, 100, 50, "#0c#32pHIGH SCORES");
    t.Print(d.font, 0, 75, "#216p     ____        _____ ____ ___");
    t.Print(d.font, 0, 70, "     NAME        SCORE ZONE SET");
    t.Print(d.font, 0, 90, "#155p......................");
    // The code at the end of a string sets the ink for the next one: the name is printed in 56 and
    // the score after it in 80.
    t.Print(d.font, 0, 90, "#56pMARTA VELO#80p");
    t.Print(d.font, 170, 90, "12500#26p");
    t.Print(d.font, 240, 90, "7#104p");
    t.Print(d.font, 280, 90, "EXT");
    t.Fill(0, 110, 142, 172, 8);
    t.Panel3D(0, 110, 142, 62, 8, 178, 3, 5);
    t.Print(d.font, 6, 115, "#8c#15pPOINTS:#56p1234\n#15pLINES :#56p12\n#15pBLOCKS:#56p99");
    t.Print(d.font, 6, 147, "#80pZONE  :#221p1 \n#80pLEVEL :#221p0 ");
    t.Panel3D(157, 120, 132, 22, 15, 80, 1, 5);
    t.Print(d.font, 169, 126, "#15c#26pSECONDS#56p  12");
    t.Fill(150, 150, 319, 199, 52);
    t.Print(d.font, 160, 160, "#52c#238pEASY#104p  12");
    t.Print(d.font, 160, 175, "#43pHARD#43p   8");
    SavePng(t, d.pal, 3, (out / "text.png").string());
}

// A mock-up of play: floor and random lines at the back, then panels and text, then a zone in the
// well. Later calls cover earlier ones, so the background has to come first.
void GameScreen(const GameData& d, const fs::path& out) {
    Canvas c(320, 200, 0);
    for (int i = 0; i < 76; ++i) {
        // Four runs of 19 rows that mirror about the middle: 37 up to 55, 79 down to 61, 61 up to
        // 79, 55 down to 37. Together they fill the 76 rows from 124 to 199.
        const int col = i <= 18 ? 37 + i : i <= 37 ? 98 - i : i <= 56 ? 23 + i : 112 - i;
        c.Fill(0, 124 + i, 319, 124 + i, col);
    }
    // The fixed seed makes repeated runs of one build draw the same lines.
    std::mt19937 rng(7);
    // Gives 0 to n with both ends included, n only for the top value 32767. So 176 + r(23) stays
    // within entries 176 to 199.
    auto r = [&](int n) { return static_cast<int>(rng() % 32768) * n / 32767; };
    for (int i = 0; i < 200; ++i) {
        // The ends lie between -100 and 420 across, beyond the canvas. The last four arguments are
        // the area above the floor, which begins at row 124.
        c.Line(r(320) - 100, r(200) - 100, r(320) + 100, r(200), 176 + r(23), 0, 0, 319, 123);
        c.Line(r(320) + 100, r(200) - 100, r(320) - 100, r(200), 176 + r(23), 0, 0, 319, 123);
    }
    c.Blit(d.Picture("APPLE"), 3, 1, true);
    c.Panel3D(0, 61, 142, 62, 8, 178, 3, 5);
    c.Panel3D(90, 7, 56, 54, 0, 152, 1, 5);
    c.Panel3D(150, 0, 148, 197, 0, 224, 1, 5);
    c.Drawing(d.drawing, -60, 90);
    c.Print(d.font, 6, 66, "#8c#15pPOINTS:#56p0\n#15pLINES :#56p0\r#15pBLOCKS:#56p1");
    c.Print(d.font, 6, 98, "#80pZONE  :#221p1 \r#80pLEVEL :#221p0 ");
    // With no zone file, or an empty first one, the well is simply left empty.
    if (!d.zoneFiles.empty() && !d.zoneFiles[0].second.empty()) {
        const Zone& z = d.zoneFiles[0].second[0];
        for (int row = 0; row < kZoneRows; ++row)
            for (int col = 0; col < kZoneColumns; ++col) {
                const int v = z[row][col];
                // A value outside the set counts as an empty cell, and the test also guards the
                // index into blocks.
                if (v >= 0 && v < kBlocksPerSet)
                    c.Blit(d.blocks[0][v], 148 + 9 * (col + 1), 12 + 9 * (row + 10));
            }
    }
    SavePng(c, d.pal, 3, (out / "game.png").string());
}

// Six zones to a row, and a file with more goes on in further rows. The first pass counts rows to
// size the canvas, so it must round as the step of y below does.
void ZoneSheet(const GameData& d, const fs::path& out) {
    // Every zone of every file at full block size, one file per row of thumbnails.
    const int tw = kZoneColumns * 9 + 6, th = kZoneRows * 9 + 6;
    int rows = 0;
    // Rounds up: 6 zones take one row, 7 take two, and an empty file takes none.
    for (const auto& f : d.zoneFiles) rows += (static_cast<int>(f.second.size()) + 5) / 6;
    // At least one row, so that the canvas keeps a usable height when there are no zones.
    Canvas c(6 * tw + 4, std::max(1, rows) * (th + 12) + 4, 0);
    int y = 2, set = 0;
    for (const auto& [name, zones] : d.zoneFiles) {
        for (std::size_t i = 0; i < zones.size(); ++i) {
            const int ox = 2 + static_cast<int>(i % 6) * tw;
            const int oy = y + static_cast<int>(i / 6) * (th + 12);
            // Five letters of the file name and a number from 1, such as "BOARD 1" for BOARDS.DAT.
            c.Print(d.font, ox, oy, "#0c#15p" + name.substr(0, 5) + " " + std::to_string(i + 1));
            c.Fill(ox, oy + 10, ox + tw - 5, oy + 10 + th - 5, 19);
            for (int row = 0; row < kZoneRows; ++row)
                for (int col = 0; col < kZoneColumns; ++col) {
                    const int v = zones[i][row][col];
                    if (v >= 0 && v < kBlocksPerSet)
                        c.Blit(d.blocks[set][v], ox + 1 + col * 9, oy + 11 + row * 9);
                }
        }
        y += (static_cast<int>(zones.size()) + 5) / 6 * (th + 12);
        // The next file is drawn with the next block set, starting over after the last.
        set = (set + 1) % kBlockSets;
    }
    SavePng(c, d.pal, 2, (out / "zones.png").string());
}

// Draws the vector drawing alone at its startup position, then over the floor at its position in
// the game. The coordinates and the ramp match TitleScreen and GameScreen and must be changed
// together with them.
void DrawingSheet(const GameData& d, const fs::path& out) {
    Canvas c(320, 200, 0);
    c.Drawing(d.drawing, 50, 80);
    SavePng(c, d.pal, 3, (out / "drawing_50_80.png").string());
    Canvas g(320, 200, 0);
    for (int i = 0; i < 76; ++i) {
        const int col = i <= 18 ? 37 + i : i <= 37 ? 98 - i : i <= 56 ? 23 + i : 112 - i;
        g.Fill(0, 124 + i, 319, 124 + i, col);
    }
    g.Drawing(d.drawing, -60, 90);
    SavePng(g, d.pal, 3, (out / "drawing_-60_90.png").string());
}

// A caption in a framed box, as the screens' buttons and questions draw it.
void BoxText(Canvas& c, const GameData& d, int x, int y, const std::string& text, int fill,
             int frame, int ink) {
    // Ten pixels a character, plus one more and 4 for the margins: "GRID" gives a box 54 wide. The
    // text starts 8 pixels in.
    c.Panel3D(x, y, (static_cast<int>(text.size()) + 1) * 10 + 4, 24, fill, frame, 1, 5);
    // Puts the colour codes before the caption, as in "#234c#229pGRID", so the letters' background
    // matches the fill of the box.
    std::string coded = "#";
    coded += std::to_string(fill);
    coded += "c#";
    coded += std::to_string(ink);
    coded += "p";
    coded += text;
    c.Print(d.font, x + 8, y + 7, coded);
}

void KeyScreen(const GameData& d, const fs::path& out) {
    Canvas c(320, 200, 0);
    c.Print(d.font, 90, 9, "#0c#32p_____________");
    c.Print(d.font, 90, 5, "MEGA-BRIKFALL");
    c.Print(d.font, 90, 25, "#24pREDEFINE KEYS");
    static constexpr std::array<std::pair<const char*, const char*>, 6> rows{
        {{"MOVE LEFT....:", "LEFT KEY"},
         {"MOVE RIGHT...:", "RIGHT KEY"},
         {"ROTATE BLOCK.:", "UP KEY"},
         {"MOVE DOWN....:", "SPACE BAR"},
         {"SOUND ON/OFF.:", "S"},
         {"PAUSE GAME...:", "P"}}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int y = 60 + 13 * static_cast<int>(i);
        // The closing "#67p" is there for the action's name, which is printed next without a code
        // of its own.
        c.Print(d.font, 2, y, std::string("#66pKEY TO#67p"));
        c.Print(d.font, 70, y, rows[i].first);
        c.Print(d.font, 208, y, std::string("#224p") + rows[i].second);
    }
    c.Print(d.font, 135, 140, "#80pDONE!");
    c.Print(d.font, 30, 155, "DO YOU WANT TO SAVE THESE\nKEYS FOR FUTURE USE [Y/N]?");
    SavePng(c, d.pal, 3, (out / "keys.png").string());
}

// Shows the zone files actually loaded, with the second one picked out as the selected row.
void LoaderScreen(const GameData& d, const fs::path& out) {
    Canvas c(320, 200, 0);
    BoxText(c, d, 110, 3, "LOAD ZONE", 15, 56, 37);
    c.Panel3D(15, 30, 290, 160, 52, 229, 1, 5);
    c.Print(d.font, 24, 43, "#52c#205p________ ___   ________ ___");
    c.Print(d.font, 24, 39, "  NAME    ##      NAME    ##");
    // Two columns of ten, and files after the twentieth are not shown. File 0 is at 24, 61, file
    // 10 at 176, 61 and file 19 at 176, 169.
    for (std::size_t k = 0; k < d.zoneFiles.size() && k < 20; ++k) {
        const int x = k < 10 ? 24 : 176, y = 61 + 12 * static_cast<int>(k % 10);
        const auto& [name, zones] = d.zoneFiles[k];
        const std::string count = std::to_string(zones.size());
        const std::string ink = k == 1 ? "#43p" : "#238p";
        c.Print(d.font, x, y, ink + name);
        // Sets the count flush right in a field of three characters: "7" moves 20 pixels, "12"
        // moves 10.
        c.Print(d.font, x + 91 + 10 * (3 - static_cast<int>(count.size())), y,
                (k == 1 ? "#43p" : "#104p") + count);
    }
    // Row 73 is 61 + 12, the line of file 1, so the marker needs a second file to point at.
    if (d.zoneFiles.size() > 1) c.Blit(d.Picture("SL-"), 147, 73);
    c.Print(d.font, 1, 175, "#80pPRESS ANY KEY TO GO BACK");
    SavePng(c, d.pal, 3, (out / "loader.png").string());
}

// Draws the zone designer with its picture choice, buttons, thumbnails, grid and two messages all
// at once. It uses the ninth block set, so at least nine must be loaded.
void DesignerScreen(const GameData& d, const fs::path& out) {
    Canvas c(320, 200, 0);
    c.Blit(d.Picture("P_ARROW"), 210, 142);
    c.Blit(d.Picture("N_ARROW"), 240, 142);
    c.Panel3D(45, 0, 152, 197, 0, 224, 1, 5);
    const auto& set = d.blocks[8];
    for (int i = 0; i < 15; ++i) {
        // Ten pictures go in the left column and the other five in the right, 18 pixels apart.
        // Picture 12 has row 4, so its frame starts at y 44 and the picture at y 48.
        const int col = i < 10 ? 1 : 3, row = i < 10 ? 2 * i : 2 * (i - 10);
        if (i < 10)
            c.Panel3D(3, 18 * row / 2 + 8, 19, 17, 0, 15, 0, 1);
        else
            c.Panel3D(22, 18 * (row / 2) + 8, 18, 17, 0, 15, 0, 1);
        c.Blit(set[i], 9 * col, 9 * row + 12);
    }
    BoxText(c, d, 233, 3, "GRID", 234, 229, 229);
    BoxText(c, d, 222, 30, "DELETE", 234, 229, 229);
    BoxText(c, d, 228, 57, "CLEAR", 234, 229, 229);
    BoxText(c, d, 238, 84, "ADD", 234, 229, 229);
    BoxText(c, d, 233, 111, "COPY", 189, 178, 178); // pressed
    // The spaces widen the box to leave room for the number, which the next call prints in the
    // same colours.
    BoxText(c, d, 53, 71, "ZONE   ", 209, 205, 205);
    c.Print(d.font, 106, 78, "#209c#205p 1");
    // Thumbnails: four shades around each picture's thumbnail colour.
    static constexpr std::array<int, 15> thumb{82, 43,  106, 34,  58,  145, 155, 65,
                                               98, 134, 218, 226, 232, 244, 207};
    // Null when there are no files; the three thumbnail frames are then still drawn, without
    // contents.
    const std::vector<Zone>* zones = d.zoneFiles.empty() ? nullptr : &d.zoneFiles[0].second;
    for (int t = 0; t < 3; ++t) {
        static constexpr std::array<int, 3> left{54, 105, 155};
        const int x = left[static_cast<std::size_t>(t)], y = 7;
        for (int i = 0; i <= 33; ++i) c.Put(x + i, y, 226), c.Put(x + i, y + 50, 226);
        for (int i = 0; i <= 50; ++i) c.Put(x, y + i, 226), c.Put(x + 33, y + i, 226);
        c.Print(d.font, x + 2, y + 5, "#153p#0c " + std::to_string(t + 1));
        // Tested after the frame and number are drawn, so a missing zone shows as an empty
        // thumbnail.
        if (zones == nullptr || static_cast<std::size_t>(t) >= zones->size()) continue;
        const Zone& z = (*zones)[static_cast<std::size_t>(t)];
        for (int r = 0; r < kZoneRows; ++r)
            for (int k = 0; k < kZoneColumns; ++k) {
                const int v = z[r][k];
                if (v < 0 || v >= kBlocksPerSet) continue;
                // A cell becomes 2 by 2 pixels in four neighbouring entries: picture 0 has 82, so
                // 81 and 82 lie above 83 and 84.
                const int e = thumb[static_cast<std::size_t>(v)], px = x + 2 + 2 * k,
                          py = y + 29 + 2 * r;
                c.Put(px, py, e - 1);
                c.Put(px + 1, py, e);
                c.Put(px, py + 1, e + 1);
                c.Put(px + 1, py + 1, e + 2);
            }
    }
    // Ten rows of fifteen cells. A cell is 8 pixels in a step of 9, which leaves a line of one
    // pixel between them.
    for (int r = 10; r < 20; ++r)
        for (int k = 6; k <= 20; ++k) c.Panel3D(9 * k, 9 * r + 12, 8, 8, 0, 2, 0, 1);
    // Drawn last because this box lies over the grid.
    BoxText(c, d, 60, 130, "DELETE ZONE 1 [Y/N]", 45, 238, 238);
    BoxText(c, d, 33, 160, "ZONE 2 IS EMPTY !!", 199, 188, 188);
    SavePng(c, d.pal, 3, (out / "designer.png").string());
}

} // namespace

// Load comes first, so a missing or malformed data file throws before anything is written. The
// folder must exist before the first SavePng; after that the sheets can run in any order.
void RunPreview(const std::string& dataDir, const std::string& pngDir) {
    const GameData d = Load(dataDir);
    const fs::path out(pngDir);
    fs::create_directories(out);
    PaletteSheet(d, out);
    PictureSheet(d, out);
    SavePng(
        [&] {
            Canvas c(245, 91, 0);
            c.Blit(d.Picture("TITLE"), 2, 2);
            return c;
        }(),
        d.pal, 3, (out / "title.png").string());
    BlockSheet(d, out);
    FontSheet(d, out);
    DrawingSheet(d, out);
    TitleScreen(d, out);
    GameScreen(d, out);
    ZoneSheet(d, out);
    KeyScreen(d, out);
    LoaderScreen(d, out);
    DesignerScreen(d, out);
}
