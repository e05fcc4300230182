// The option screen, the piece-set choice and the first zone.
#include "shell/menu.h"

#include "game/state.h"
#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "gfx/text_console.h"
#include "input/keys.h"
#include "pc/pc.h"
#include "scores/scores.h"
#include "text/fields.h"
#include "text/font.h"
#include "text/print_fnt.h"
#include "zones/zone_screens.h"

#include <array>
#include <cstdlib>
#include <span>

namespace {

// Ties a screen rectangle to the digit key it stands for, so a click and a key press reach Choice
// in the same form.
struct HitRect {
    std::int16_t x1, y1, x2, y2;
    KeyCode result;
};

// Each rectangle covers one option line on the 10-pixel text pitch.
constexpr std::array<HitRect, 6> kOptionRects{{{100, 94, 140, 102, '1'},
                                               {100, 104, 209, 112, '2'},
                                               {100, 114, 209, 122, '3'},
                                               {100, 146, 200, 154, '4'},
                                               {100, 156, 229, 164, '5'},
                                               {100, 166, 209, 174, '6'}}};
constexpr std::array<HitRect, 3> kPieceSetRects{
    {{100, 94, 180, 102, '1'}, {100, 104, 209, 112, '2'}, {100, 114, 213, 122, '3'}}};

// Takes the low byte of the key code as a character and subtracts 48, so '3' (51) gives 3. Other
// keys give numbers outside the menu, Enter (low byte 13) for one gives -35, so callers must check
// the range.
int Choice(KeyCode code) {
    return static_cast<std::int8_t>(code & 0xFF) - 48;
}

[[noreturn]] void Farewell() {
    SetTextMode();
    wprintf("#15pThanks for playing #4pMega#14pBrik#4pfall#15p !!\r\n");
    wprintf("Have a nice day...\r\n");
    DosExit(0);
}

// Overprints the option screen without clearing it. The blank lines are 14, 17 and 15 characters
// long, matching options 4 to 6, and the blanks after EXTENDED cover the rest of HIGH SCORES.
void DrawPieceSetScreen() {
    PrintFnt(60, 145, "              \n                 \n               ");
    PrintFnt(1, 63, "#80pSELECT BLOCK SET :");
    PrintFnt(60, 93, "#221p1.- #56pSTANDARD\n#221p2.- #56pEXTENDED   \n#221p3.- #56pPROFESSIONAL");
}

} // namespace

void DrawTitleScreen() {
    FntCharSpacing = 0;
    FntLineSpacing = 0;
    FillRect(0, 0, 319, 199, 0);
    // The underline goes first because glyph cells paint their background too: drawn after the
    // title, it would wipe the lower rows of the letters.
    PrintFnt(85, 9, "#0c#32p_____________");
    PrintFnt(85, 5, "MEGA-BRIKFALL");
    PrintFnt(60, 25, "#24pA FALLING-BLOCKS GAME");
    PrintFnt(1, 63, "#80pSELECT OPTION :");
    PrintFnt(60, 93, "#221p1.- #56pPLAY\n#221p2.- #56pHIGH SCORES\n#221p3.- #56pGRAPH-MATCH");
    PrintFnt(60, 145,
             "#219p4.- #56pLOAD ZONES\n#219p5.- #56pZONE DESIGNER\n#219p6.- #56pDEFINE KEYS");
    // Lands on the words ZONE DESIGNER; the two trailing blanks bring it to the same 13 characters
    // so nothing of them remains.
    if (!MouseAvailable) PrintFnt(100, 155, "#56pUNAVAILABLE  ");
    FadeIn(0);
}

// Shows the pointer only while waiting. Enter counts as a click at the pointer's position; when no
// rectangle is hit, the code goes back unchanged and the caller's range check drops it.
KeyCode MenuInput(int menu) {
    if (!MouseAvailable) return KbdRead();
    MouseShow();
    const KeyCode code = WaitPointerInput();
    MouseHide();
    if (code != ClickLeft && code != KeyEnter) return code;
    const std::span<const HitRect> rects = menu == 0 ? std::span<const HitRect>(kOptionRects)
                                                     : std::span<const HitRect>(kPieceSetRects);
    for (const auto& r : rects)
        if (MouseIn(r.x1, r.y1, r.x2, r.y2)) return r.result;
    return code;
}

// Returns only once ResetGame has been given a piece set and a zone. Esc steps back one level:
// from the zone field to the piece sets, from there to the options, and from the options out of
// the program.
void MainMenu() {
    // The first zone typed stays in the field across retries within this call.
    std::array<char, 3> field{'1', ' ', '\0'};
    for (;;) {
        DrawTitleScreen();
        int choice = 0;
        for (;;) {
            const KeyCode code = MenuInput(0);
            if (code == KeyEsc) Farewell();
            choice = Choice(code);
            if (choice == 1) break;
            const bool screen = choice == 2 || choice == 4 || choice == 5 || choice == 6;
            if (!screen) continue;
            FadeOut(0);
            switch (choice) {
            case 2: ShowScores(); break;
            case 4: ZoneLoader(); break;
            case 5:
                if (MouseAvailable) ZoneDesigner();
                break;
            case 6: RedefineKeys(); break;
            default: break;
            }
            if (choice != 2) FadeOut(0);
            DrawTitleScreen();
        }

        DrawPieceSetScreen();
        for (;;) {
            const KeyCode code = MenuInput(1);
            if (code == KeyEsc) {
                FadeOut(0);
                break;
            }
            const int set = Choice(code);
            if (set < 1 || set > 3) continue;
            for (;;) {
                const char* text = GetString(155, 130, "FIRST ZONE", field.data(), 2, true);
                if (text == nullptr) {
                    // Wipes the prompt's panel so the piece-set choice is clean again before the
                    // next key.
                    FillRect(155, 130, 300, 154, 0);
                    break;
                }
                const long zone = std::strtol(text, nullptr, 10);
                // The field accepts letters as well, and strtol turns those or an empty text into
                // 0, so the prompt simply opens again. Zones typed as 1 to 10 are passed on as 0
                // to 9.
                if (zone < 1 || zone > 10) continue;
                ResetGame(static_cast<std::int16_t>(set), static_cast<std::int16_t>(zone - 1));
                FadeOut(0);
                return;
            }
        }
    }
}
