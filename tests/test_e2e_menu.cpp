// Sessions through the option screen: quitting, the mouse-less menu, the high-score table, the key
// screen and a new record, played by the headless runner.
#include "headless_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Word(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string FileEntry(const std::string& score, const std::string& name, int zone, int set) {
    return Word(static_cast<int>(score.size())) + score + Word(static_cast<int>(name.size())) +
           name + Word(zone) + Word(set);
}

// Whether the ten rows from y hold ink of about that colour between x1 and x2.
bool HasInk(const std::vector<std::uint8_t>& vga, int x1, int x2, int y, int colour) {
    for (int r = y; r < y + 10; ++r)
        for (int x = x1; x < x2; ++x) {
            const int p = Pixel(vga, x, r);
            if (p != 0 && std::abs(p - colour) <= 8) return true;
        }
    return false;
}

bool SameArea(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x1,
              int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (Pixel(a, x, y) != Pixel(b, x, y)) return false;
    return true;
}

TEST(MenuSession, EscSaysFarewellAndExitsZero) {
    const auto run = RunHeadless(ScriptText("menu_quit.txt"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Thanks for playing MegaBrikfall !!"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Have a nice day..."), std::string::npos) << run.output;
}

TEST(MenuSession, WithoutMouseTheDesignerReadsUnavailable) {
    const auto with = RunHeadless(ScriptText("menu_no_mouse.txt"));
    const auto without = RunHeadless(ScriptText("menu_no_mouse.txt"), {"--no-mouse"});
    ASSERT_EQ(with.status, 0) << with.output;
    ASSERT_EQ(without.status, 0) << without.output;
    const auto a = ReadVga(with, "menu");
    const auto b = ReadVga(without, "menu");
    ASSERT_EQ(a.size(), 64000u);
    ASSERT_EQ(b.size(), 64000u);
    // The overlay at (100, 155) in colour 56: eleven letters, then two blanks where "ER" stood.
    EXPECT_TRUE(HasInk(b, 100, 210, 155, 56));
    EXPECT_FALSE(SameArea(a, b, 100, 155, 229, 164));
    EXPECT_TRUE(HasInk(a, 210, 230, 155, 56));
    EXPECT_FALSE(HasInk(b, 210, 230, 155, 56));
    // Every other line is the same.
    EXPECT_TRUE(SameArea(a, b, 0, 0, 319, 154));
    EXPECT_TRUE(SameArea(a, b, 0, 165, 319, 199));
}

TEST(MenuSession, ClickAndEnterOverHighScoresShowTheTable) {
    const auto prepare = [](const std::string& dir) {
        std::string table = FileEntry("98765", "ZED", 7, 2);
        for (int i = 1; i < 10; ++i) table += FileEntry(std::to_string(100 - i), "LOW", 1, 0);
        WriteFile(dir + "/BRIKFALL.SCO", table);
    };
    const auto run = RunHeadless(ScriptText("menu_click_scores.txt"), {}, "", prepare);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* shot : {"clicked", "entered"}) {
        const auto vga = ReadVga(run, shot);
        ASSERT_EQ(vga.size(), 64000u) << shot;
        EXPECT_TRUE(HasInk(vga, 100, 210, 30, 32)) << shot; // HIGH SCORES title
        EXPECT_TRUE(HasInk(vga, 0, 30, 70, 56)) << shot;    // ZED
        EXPECT_TRUE(HasInk(vga, 170, 220, 70, 80)) << shot; // 98765 ends at 220
        EXPECT_FALSE(HasInk(vga, 150, 170, 70, 80)) << shot;
        EXPECT_TRUE(HasInk(vga, 250, 260, 70, 26)) << shot;  // zone 7
        EXPECT_TRUE(HasInk(vga, 280, 310, 70, 104)) << shot; // PRO
        EXPECT_TRUE(HasInk(vga, 190, 220, 178, 80)) << shot; // the tenth row: 91
    }
    // Enter away from every option changes nothing.
    const auto ignored = ReadVga(run, "ignored");
    ASSERT_EQ(ignored.size(), 64000u);
    EXPECT_TRUE(HasInk(ignored, 1, 180, 63, 80)); // SELECT OPTION :
}

TEST(MenuSession, RedefinedKeysAreSaved) {
    const auto run = RunHeadless(ScriptText("keys_redefine.txt"));
    ASSERT_EQ(run.status, 0) << run.output;
    // a, Ctrl-H (A was refused as the same key), Up, Space, Home, z.
    const std::string expected =
        Word(0x0041) + Word(0x2308) + Word(0x4800) + Word(0x3920) + Word(0x4700) + Word(0x005A);
    EXPECT_EQ(ReadFile(run.dir + "/BRIKFALL.CFG"), expected);
    const auto saved = ReadVga(run, "saved");
    ASSERT_EQ(saved.size(), 64000u);
    EXPECT_TRUE(HasInk(saved, 20, 300, 180, 80)); // KEYS SELECTED HAVE BEEN SAVED
}

TEST(MenuSession, LostGameEntersARecord) {
    const auto prepare = [](const std::string& dir) {
        std::string table;
        for (int i = 0; i < 10; ++i) table += FileEntry("5", "LOW", 1, 0);
        WriteFile(dir + "/BRIKFALL.SCO", table);
    };
    const auto run = RunHeadless(ScriptText("scores_record.txt"), {}, "", prepare);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string file = ReadFile(run.dir + "/BRIKFALL.SCO");
    // The first entry is the new one: a score above 5, the name, zone 1, set STD.
    ASSERT_GE(file.size(), 2u);
    const std::size_t scoreLength = static_cast<unsigned char>(file[0]);
    ASSERT_GT(file.size(), 2 + scoreLength + 9);
    const std::string score = file.substr(2, scoreLength);
    EXPECT_GT(std::stoul(score), 5u) << score;
    EXPECT_EQ(
        file.substr(2 + scoreLength), FileEntry("", "ZED", 1, 0).substr(2, 9) + [] {
            std::string rest;
            for (int i = 0; i < 9; ++i) rest += FileEntry("5", "LOW", 1, 0);
            return rest;
        }());
    const auto table = ReadVga(run, "table");
    ASSERT_EQ(table.size(), 64000u);
    EXPECT_TRUE(HasInk(table, 0, 30, 70, 56)); // ZED on the first row
}

} // namespace
