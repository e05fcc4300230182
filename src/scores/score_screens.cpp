// The high-score screen and the entry of a new record.
#include "scores/score_table.h"
#include "scores/scores.h"

#include "gfx/framebuffer.h"
#include "gfx/palette.h"
#include "input/input.h"
#include "pc/pc.h"
#include "text/fields.h"
#include "text/font.h"
#include "text/print_fnt.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kSetNames[3] = {"STD", "EXT", "PRO"};

// Right-aligned columns count the font's 10-pixel pitch per character.
std::int16_t RightAligned(int end, const char* text) {
    return static_cast<std::int16_t>(end - 10 * static_cast<int>(std::strlen(text)));
}

} // namespace

void ShowScores() {
    FillRect(0, 0, 319, 199, 0);
    PrintFnt(100, 30, "#0c#32pHIGH SCORES");
    PrintFnt(0, 55, "#216p     ____        _____ ____ ___");
    PrintFnt(0, 50, "     NAME        SCORE ZONE SET");
    for (std::size_t i = 0; i < HighScoreTable.size(); ++i) {
        const HighScore& entry = HighScoreTable[i];
        const auto y = static_cast<std::int16_t>(70 + 12 * i);
        SetFntColor(155);
        for (int x = 0; x <= 210; x += 10) PutFntChar(static_cast<std::int16_t>(x), y, '.');
        SetFntColor(56);
        PrintFnt(0, y, "%s", entry.name.data());
        SetFntColor(80);
        PrintFnt(RightAligned(220, entry.score.data()), y, "%s", entry.score.data());
        SetFntColor(26);
        std::array<char, 8> zone{};
        std::snprintf(zone.data(), zone.size(), "%d", entry.zone);
        PrintFnt(RightAligned(260, zone.data()), y, "%s", zone.data());
        SetFntColor(104);
        // A set number outside the three sets shows no name.
        if (entry.set >= 0 && entry.set < 3) PrintFnt(280, y, "%s", kSetNames[entry.set]);
    }
    FadeIn(0);
    WaitInput();
    FadeOut(0);
}

void EnterRecord(std::uint32_t score, std::uint16_t zone, std::int16_t set) {
    FadeOut(0);
    const int place = RecordPlace(score);
    if (place < 0) return;
    // Leaving the program from here (the window closed) keeps the record as Esc does.
    HintEscSaves(true);
    FntLineSpacing = 4;
    FillRect(0, 0, 319, 199, 0);
    PrintFnt(69, 20, "#0c#25p  YOUR SCORE :#56p%lu\n#25pYOU SET A NEW RECORD.\n CONGRATULATIONS!!!",
             static_cast<unsigned long>(score));
    std::array<char, 14> name{};
    FadeIn(0);
    // Esc still records the score, with the name as the field holds it.
    GetString(0, 80, "WRITE YOUR NAME", name.data(), 13);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SaveRecord(score, name.data(), static_cast<std::int16_t>(zone),
               static_cast<std::int16_t>(set - 1));
    HintEscSaves(false);
    HintRecordName(name.data());
    FadeOut(0);
}
