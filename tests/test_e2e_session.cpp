// Whole sessions across the screens: a game started with the mouse, and keys redefined, saved,
// and used after a restart.
#include "headless_run.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Pixels that differ inside the well (columns 1..15, rows 0..19 of the game screen).
int WellDifferences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int n = 0;
    for (int y = 12; y < 192; ++y)
        for (int x = 157; x < 292; ++x) n += Pixel(a, x, y) != Pixel(b, x, y);
    return n;
}

TEST(Session, GameStartedWithClicksShowsTheGameScreen) {
    const HeadlessResult byClicks = RunHeadless(ScriptText("session_start_by_clicks.txt"));
    const HeadlessResult byKeys =
        RunHeadless("idle\nkey 1\nidle\nkey 1\nidle\nkey Enter\nwait 1500\nshot playing\n");
    const auto clicks = ReadVga(byClicks, "playing");
    const auto keys = ReadVga(byKeys, "playing");
    ASSERT_EQ(clicks.size(), 64000u);
    ASSERT_EQ(keys.size(), 64000u);
    EXPECT_EQ(Pixel(clicks, 0, 61), 178); // the score panel's outer frame
    // Both ways reach the same game screen: panel and preview frame alike.
    int panel = 0;
    for (int y = 61; y <= 123; ++y)
        for (int x = 0; x <= 142; ++x) panel += Pixel(clicks, x, y) != Pixel(keys, x, y);
    EXPECT_EQ(panel, 0);
}

TEST(Session, RedefinedKeysAreSavedAndPlayAfterARestart) {
    const HeadlessResult define = RunHeadless(ScriptText("keys_redefine.txt"));
    ASSERT_EQ(define.status, 0) << define.output;
    const std::string keys = ReadFile(define.dir + "/BRIKFALL.CFG");
    ASSERT_EQ(keys.size(), 12u);
    const auto withSavedKeys = [&](const std::string& dir) {
        WriteFile(dir + "/BRIKFALL.CFG", keys);
    };
    const std::string start = ScriptText("game_start.txt");
    // The saved left key is A: it moves the piece now, and the arrow no longer does.
    const HeadlessResult moved =
        RunHeadless(start + ScriptText("session_move_left.txt"), {}, "", withSavedKeys);
    const HeadlessResult still =
        RunHeadless(start + "wait 1200\nwait 300\nshot well\n", {}, "", withSavedKeys);
    const HeadlessResult arrow =
        RunHeadless(start + "wait 1200\nkey Left\nkey Left\nkey Left\nwait 300\nshot well\n", {},
                    "", withSavedKeys);
    const HeadlessResult builtIn = RunHeadless(start + ScriptText("session_move_left.txt"));
    EXPECT_GT(WellDifferences(ReadVga(moved, "well"), ReadVga(still, "well")), 0);
    EXPECT_EQ(WellDifferences(ReadVga(arrow, "well"), ReadVga(still, "well")), 0);
    // With the keys the game ships, A does nothing.
    const HeadlessResult builtInStill = RunHeadless(start + "wait 1200\nwait 300\nshot well\n");
    EXPECT_EQ(WellDifferences(ReadVga(builtIn, "well"), ReadVga(builtInStill, "well")), 0);
}

} // namespace
