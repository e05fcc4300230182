// The program's start-up order and its endless game cycle.
#include "shell/main.h"

#include "game/play_loop.h"
#include "game/playfield.h"
#include "game/state.h"
#include "gfx/fatal.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/line_drawing.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "gfx/text_console.h"
#include "input/input.h"
#include "input/keys.h"
#include "pc/pc.h"
#include "shell/command_line.h"
#include "text/font.h"
#include "zones/zone_table.h"

namespace {

[[noreturn]] void Run(int argc, char* argv[]) {
    InitTextWindows();
    const int report = ParseCommandLine(argc, argv);
    DosSetBreakCheck(true);
    ClockDelay(10);
    InitGraphics();
    LoadPalette();
    TitlePic = LoadSingleSpr("TITLE.SPR");
    FadeOut(0);
    PutImage(TitlePic, 50, 20, 241, 87);
    FadeIn(0);
    CalibrateSpeed(report);
    TitlePic = ImageBlock{};
    PlayDrawing(50, 80, 3);
    LoadZoneFile("BOARDS.DAT");
    LoadKeys();
    MouseAvailable = MouseInit();
    GameFont.fontptr.clear();
    LoadFnt("BRIKFALL.FNT", GameFont);
    SelectFnt(GameFont);
    FntColorBase = 56;
    LoadSmallPictures();
    LoadBlockPics(kBlockPictures);
    ApplePic = LoadSingleSpr("APPLE.SPR");
    WellWidth = kWellColumns;
    FadeOut(0);
    for (;;) PlayGame();
}

} // namespace

int BrikfallMain(int argc, char* argv[]) {
    // Allocations that name their variable report it themselves; any other shortage of memory
    // still ends with the memory report rather than a crash.
    Allocate("in the game's working memory", 0, [&] { Run(argc, argv); });
    return 0;
}
