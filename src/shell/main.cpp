// The program's start-up order and its endless game cycle.
#include "shell/main.h"

#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/line_drawing.h"
#include "gfx/palette.h"
#include "gfx/text_console.h"
#include "platform/pc.h"
#include "shell/command_line.h"
#include "text/font.h"

int BrikfallMain(int argc, char* argv[]) {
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
    GameFont.fontptr.clear();
    LoadFnt("BRIKFALL.FNT", GameFont);
    SelectFnt(GameFont);
    FntColorBase = 56;
    LoadBlockPics(kBlockPictures);
    ApplePic = LoadSingleSpr("APPLE.SPR");
    FadeOut(0);
    DosExit(0);
}
