// LOAD ZONES: the zone files of the current directory in two columns, chosen with the mouse or
// the arrow keys, and loaded into the zone set.
#include "zones/zone_loader.h"

#include "game/sound.h"
#include "gfx/framebuffer.h"
#include "gfx/images.h"
#include "gfx/palette.h"
#include "gfx/pictures.h"
#include "pc/pc.h"
#include "text/fields.h"
#include "text/font.h"
#include "text/print_fnt.h"
#include "zones/zone_screens.h"
#include "zones/zone_table.h"

#include <string>

namespace {

// Used for the panel, the text background and the marker's erasing, which must agree or patches
// would show.
constexpr std::uint8_t kPanel = 52;
constexpr int kMarkerW = 13;
constexpr int kMarkerH = 11;

std::int16_t NameX(int k) {
    return k < 10 ? 24 : 176;
}

std::int16_t CountX(int k) {
    return k < 10 ? 115 : 265;
}

// The list is built from zoneCount words as stored: a count shown as unsigned, as the file has it.
unsigned ShownCount(const ZoneFileEntry& entry) {
    return static_cast<std::uint16_t>(entry.zoneCount);
}

// Repainting every entry in its normal colour is also what removes the highlight from the previous
// selection.
void PrintEntries(int n) {
    for (int k = 0; k < n; ++k) {
        const ZoneFileEntry& entry = ZoneFileList.entries[k];
        PrintFnt(NameX(k), LoaderRowTop(k), "#238p%s", entry.name.data());
        PrintFnt(CountX(k), LoaderRowTop(k), "#104p%3u", ShownCount(entry));
    }
}

void PrintSelected(int k) {
    const ZoneFileEntry& entry = ZoneFileList.entries[k];
    SetFntColor(43);
    PrintFnt(NameX(k), LoaderRowTop(k), "%s", entry.name.data());
    PrintFnt(CountX(k), LoaderRowTop(k), "%3u", ShownCount(entry));
}

// Returns the selected entry to load, or -1 to leave without loading.
int SelectWithMouse(int n) {
    // Stays -1 until a row is picked, so pressing the title box before that returns -1 and loads
    // nothing.
    int selected = -1;
    for (;;) {
        if (selected >= 0) PrintSelected(selected);
        MouseShow();
        int chosen = kLoaderNothing;
        bool cancel = false;
        // Waits until there is something to act on. Only Escape is told apart by its code; other
        // input is judged by where the pointer stands.
        for (;;) {
            const KeyCode code = WaitPointerInput();
            int hit = LoaderHit(MouseX, MouseY);
            if (hit == kLoaderNothing) {
                SpeakerTone(70);
                ClockDelay(20);
                SpeakerOff();
            } else if (hit >= n) {
                hit = kLoaderNothing;
            }
            if (code == KeyEsc) {
                cancel = true;
                break;
            }
            if (hit != kLoaderNothing) {
                chosen = hit;
                break;
            }
        }
        MouseHide();
        if (cancel) return -1;
        if (chosen == kLoaderLoad) {
            SetFntBack(kPanel);
            return selected;
        }
        selected = chosen;
        SetFntBack(kPanel);
        // The tone lasts exactly as long as the repainting, which serves as the click's delay.
        SpeakerOn(70);
        PrintEntries(n);
        SpeakerOff();
    }
}

void DrawMarker(int s) {
    if (s < 10)
        PutImage(LeftMarkerPic, 147, LoaderRowTop(s), kMarkerW, kMarkerH);
    else
        PutImage(RightMarkerPic, 160, LoaderRowTop(s), kMarkerW, kMarkerH);
}

// FillRect includes its far corner, so this clears 12 pixel rows, one full row pitch, without
// reaching the next entry.
void EraseMarker(int s) {
    const std::int16_t top = LoaderRowTop(s);
    const std::int16_t left = s < 10 ? 147 : 160;
    FillRect(left, top, static_cast<std::int16_t>(left + 13), static_cast<std::int16_t>(top + 11),
             kPanel);
}

// Takes the entry being left, not the new one, and moves the marker a pixel at a time.
// SelectWithKeys draws it at rest afterwards.
void AnimateMarker(int s, KeyCode key) {
    const std::int16_t top = LoaderRowTop(s);
    if (key == KeyUp || key == KeyDown) {
        const ImageBlock& picture = s < 10 ? LeftMarkerPic : RightMarkerPic;
        const std::int16_t x = s < 10 ? 147 : 160;
        const int step = key == KeyUp ? -1 : 1;
        // Twelve steps are one row pitch: going down from entry 3 the top runs from 97 to 109, the
        // top of entry 4.
        for (int i = 1; i <= 12; ++i) {
            PutImage(picture, x, static_cast<std::int16_t>(top + step * i), kMarkerW, kMarkerH);
            ClockDelay(4);
        }
    } else if (key == KeyRight) {
        // The left marker slides to x = 160, where DrawMarker then puts the right one in its
        // place.
        for (int x = 148; x <= 160; ++x) {
            PutImage(LeftMarkerPic, static_cast<std::int16_t>(x), top, kMarkerW, kMarkerH);
            ClockDelay(4);
        }
    } else if (key == KeyLeft) {
        for (int x = 159; x >= 147; --x) {
            PutImage(RightMarkerPic, static_cast<std::int16_t>(x), top, kMarkerW, kMarkerH);
            ClockDelay(4);
        }
    }
}

// Starts on entry 0 and so needs at least one file, which ZoneLoader makes sure of.
int SelectWithKeys(int n) {
    int s = 0;
    DrawMarker(s);
    for (;;) {
        const KeyCode key = KbdRead();
        EraseMarker(s);
        const int moved = LoaderMove(s, key, n);
        if (moved != s) {
            AnimateMarker(s, key);
            s = moved;
        }
        DrawMarker(s);
        if (key == KeyEnter || key == KeySpace) {
            SetFntBack(kPanel);
            return s;
        }
        if (key == KeyEsc) return -1;
    }
}

} // namespace

// Entries 10..19 share the rows of 0..9: entry 13 is on row 3, at 61 + 36 = 97.
std::int16_t LoaderRowTop(int k) {
    const int row = k < 10 ? k : k - 10;
    return static_cast<std::int16_t>(61 + 12 * row);
}

// Rows are 12 pixels apart but only 11 count, leaving a dead line between entries. The point (180,
// 100) falls in row 3 of the right column and gives 13.
int LoaderHit(std::int16_t x, std::int16_t y) {
    if (109 <= x && x <= 214 && 2 <= y && y <= 27) return kLoaderLoad;
    for (int r = 0; r < 10; ++r) {
        const int top = 61 + 12 * r;
        if (y < top || y > top + 10) continue;
        if (24 <= x && x <= 143) return r;
        if (175 <= x && x <= 294) return r + 10;
    }
    return kLoaderNothing;
}

// Up and Down stay within a column, and no move goes past the list: with 14 files, Right takes 3
// to 13 but leaves 4 where it is.
int LoaderMove(int s, KeyCode key, int n) {
    switch (key) {
    case KeyUp: return s != 0 && s != 10 ? s - 1 : s;
    case KeyDown: return s < n - 1 && s != 9 ? s + 1 : s;
    case KeyLeft: return s >= 10 ? s - 10 : s;
    case KeyRight: return s < 10 && s + 10 < n ? s + 10 : s;
    default: return s;
    }
}

void ZoneLoader() {
    FillRect(0, 0, 319, 199, 0);
    BoxText(110, 3, "LOAD ZONE", 15, 56, 37);
    Panel3D(15, 30, 290, 160, kPanel, 229, 1, 5);

    const int n = ScanZoneFiles("*.ZNE");
    if (n == 0) {
        PrintFnt(24, 39, "#52c#205pSORRY, NO FILES FOUND (*.ZNE)");
        SetFntColor(80);
        PrintFnt(1, 93, "PRESS ANY KEY TO GO BACK TO THE MAIN MENU");
        FadeIn(0);
        WaitInput();
        return;
    }

    PrintFnt(24, 43, "#52c#205p________ ___   ________ ___");
    PrintFnt(24, 39, "  NAME    ##      NAME    ##");
    FadeIn(0);
    PrintEntries(n);

    const int chosen = MouseAvailable ? SelectWithMouse(n) : SelectWithKeys(n);
    // Covers both Escape and a title press with nothing selected; the current zone set is then
    // left as it was.
    if (chosen < 0 || chosen >= n) return;
    // The list holds base names only, so the extension is put back before opening.
    const std::string file = std::string(ZoneFileList.entries[chosen].name.data()) + ".ZNE";
    LoadZoneFile(file.c_str());
}
