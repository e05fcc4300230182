#include "tools_hall.h"

#include "tools_build.h"
#include "tools_canvas.h"
#include "tools_formats.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

struct HallColour {
    const char* name;
    int entry; // the palette number, as data/colour_use.txt lists its use on the screens
};

// The screens' own pairs: titles in gold and table headings in green on black, menu digits in
// cyan, the well's teal edge as the frames, the panels' near-black fill behind rows, grey
// button text and edges, amber prompts.
constexpr std::array<HallColour, 12> kHallColours{{{"back", 0},
                                                   {"panel", 52},
                                                   {"row", 234},
                                                   {"title", 32},
                                                   {"heading", 216},
                                                   {"text", 229},
                                                   {"dim", 231},
                                                   {"link", 221},
                                                   {"frame", 224},
                                                   {"edge", 232},
                                                   {"prompt", 215},
                                                   {"label", 205}}};

} // namespace

void RunHall(const std::string& dataDir, const std::string& outDir) {
    const fs::path dir(dataDir);
    const Palette pal = DecodePalette(ReadBytes((dir / "BRIKFALL.PAL").string()));
    const auto title = DecodeSprites(ReadBytes((dir / "TITLE.SPR").string()));
    if (title.size() != 1) throw std::runtime_error("TITLE.SPR: one picture");
    fs::create_directories(outDir);

    Canvas c(title[0].width, title[0].height, 0);
    c.Blit(title[0], 0, 0);
    SavePng(c, pal, 1, (fs::path(outDir) / "title.png").string());

    std::string css = "/* Generated at build time from the game's palette; not edited by hand. */\n"
                      ":root{";
    for (const HallColour& h : kHallColours) {
        const Rgb& col = pal[static_cast<std::size_t>(h.entry)];
        // 6-bit DAC values shown as 8-bit, as SavePng writes them.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", (col.r & 63) * 255 / 63,
                      (col.g & 63) * 255 / 63, (col.b & 63) * 255 / 63);
        css += std::string("--") + h.name + ":" + hex + ";";
    }
    css += "}\n";
    std::ofstream out(fs::path(outDir) / "colours.css", std::ios::binary);
    out << css;
    if (!out.flush()) throw std::runtime_error("cannot write " + outDir + "/colours.css");
}
