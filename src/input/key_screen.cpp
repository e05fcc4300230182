// The key redefinition screen.
#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "input/keys.h"
#include "pc/pc.h"
#include "text/print_fnt.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The order must follow KeyAction, since one index picks both the label and the KeyTable entry.
constexpr const char* kRowLabels[6] = {"MOVE LEFT....:", "MOVE RIGHT...:", "ROTATE BLOCK.:",
                                       "MOVE DOWN....:", "SOUND ON/OFF.:", "PAUSE GAME...:"};

struct SpecialKey {
    KeyCode code;
    const char* name;
};
constexpr SpecialKey kSpecialKeys[] = {
    {KeyUp, "UP KEY"},           {KeyDown, "DOWN KEY"},   {KeyLeft, "LEFT KEY"},
    {KeyRight, "RIGHT KEY"},     {KeyDel, "DEL KEY"},     {KeyIns, "INS KEY"},
    {KeyBackspace, "BACKSPACE"}, {KeySpace, "SPACE BAR"}, {KeyPgUp, "PGUP KEY"},
    {KeyPgDn, "PGDN KEY"},       {KeyHome, "HOME KEY"},   {KeyEnd, "END KEY"},
};

// The name shown for an acceptable key, or empty when the key cannot be used.
std::string KeyName(KeyCode code) {
    // Signed, so bytes from 128 up fall below 32 and are not taken for printable characters.
    const auto ch = static_cast<std::int8_t>(code & 0xFF);
    if (ch > 32) {
        // A lone "#" would start a colour code on the screen: double it.
        if (ch == '#') return "##";
        return std::string(1, static_cast<char>(ch));
    }
    // The table compares the whole word, scan code included. The two tests after it accept a
    // backspace or space character that came with another scan code.
    for (const auto& k : kSpecialKeys)
        if (k.code == code) return k.name;
    if (ch == '\b') return "BACKSPACE";
    if (ch == ' ') return "SPACE BAR";
    // Enter and Esc, for instance, end up here and so cannot be chosen.
    return {};
}

} // namespace

// Each accepted key goes into KeyTable at once. Answering N therefore keeps the new keys in use
// and only leaves the file unwritten.
void RedefineKeys() {
    FillRect(0, 0, 319, 199, 0);
    PrintFnt(90, 9, "#0c#32p_____________");
    PrintFnt(90, 5, "MEGA-BRIKFALL");
    PrintFnt(90, 25, "#24pREDEFINE KEYS");
    FadeIn(0);
    // Keys are typed here: a device without keys opens its own keyboard until the answer.
    HintTextEntry(TextEntry::Text);
    for (std::size_t i = 0; i < KeyTable.size(); ++i) {
        const auto y = static_cast<std::int16_t>(60 + 13 * i);
        for (;;) {
            PrintFnt(2, y, "#66pKEY TO#67p");
            PrintFnt(70, y, "%s", kRowLabels[i]);
            // Normalized first, so that "a" and "A" count as the same key in the duplicate test.
            const KeyCode code = NormalizeKey(KbdRead());
            bool taken = false;
            // Only the rows already answered are compared. Later rows still hold their old keys,
            // and those may be chosen here.
            for (std::size_t j = 0; j < i; ++j) taken = taken || KeyTable[j] == code;
            if (taken) continue;
            const std::string name = KeyName(code);
            // A refused key gives no message; the same row simply asks again.
            if (name.empty()) continue;
            KeyTable[i] = code;
            PrintFnt(208, y, "#224p");
            PrintFnt(208, y, "%s", name.c_str());
            break;
        }
    }
    HintPlayingKeys(KeyTable);
    PrintFnt(135, 140, "#80pDONE!");
    PrintFnt(30, 155, "DO YOU WANT TO SAVE THESE\nKEYS FOR FUTURE USE [Y/N]?");
    for (;;) {
        // Only the character byte counts, in either case, and other keys are ignored until Y or N
        // comes.
        const int answer = std::toupper(KbdRead() & 0xFF);
        // Text entry ends before SaveKeys runs, because that waits for input of its own after its
        // message.
        if (answer == 'Y' || answer == 'N') HintTextEntry(TextEntry::None);
        if (answer == 'Y') {
            SaveKeys();
            return;
        }
        if (answer == 'N') return;
    }
}
