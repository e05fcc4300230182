// The program end to end through the headless runner: the command line, start-up, the runner's
// own contract (determinism, exit statuses, malformed scripts).
#include "frontend/headless/headless.h"
#include "headless_run.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A plain substring search: a part may span lines through its own \n, but nothing is said about
// where or in which order parts appear. Tests that care about order compare find positions
// instead.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each case is a run of its own with an empty script, so the argument alone decides the output and
// the exit.
TEST(CommandLine, SwitchesPrintTheirScreensAndExitZero) {
    struct Case {
        std::string argument;
        bool syntax;
        bool report;
    };
    // A switch is one letter in either case after at most one - or /. So "-s", "/S" and "s" give
    // the report, while "-sx", "ss" and "--s" fall through to the syntax screen. The v cases
    // expect neither text, just the banner.
    const Case cases[] = {
        {"-v", false, false}, {"V", false, false},  {"-h", true, false}, {"/?", true, false},
        {"/x", true, false},  {"-sx", true, false}, {"ss", true, false}, {"--s", true, false},
        {"-s", false, true},  {"/S", false, true},  {"s", false, true},
    };
    for (const Case& c : cases) {
        const HeadlessResult r = RunHeadless("", {}, c.argument);
        EXPECT_EQ(r.status, 0) << c.argument;
        EXPECT_TRUE(Has(r.output, "MegaBrikfall V2.00")) << c.argument << r.output;
        // Comparing with the flag also checks absence: for "-v" both this text and the report must
        // be missing.
        EXPECT_EQ(Has(r.output, "SYNTAX : BRIKFAL [parm]"), c.syntax) << c.argument;
        EXPECT_EQ(Has(r.output, "Estimated delay"), c.report) << c.argument;
    }
}

// The 1000 and 119 printed here are the same pair as the {1000, 119} row of the calibration table
// below, so a change to the formula has to keep both in step.
TEST(CommandLine, SpeedReportShowsTheMeasureWithItsExtraSecond) {
    const HeadlessResult r = RunHeadless("", {}, "-s");
    EXPECT_TRUE(Has(r.output, "Ovl.performance (386SX16Mhz ≈ 2500 msec) : 1000 milliseconds"));
    EXPECT_TRUE(Has(r.output, "Estimated delay (386SX16Mhz ≈ 43) : 119"));
    EXPECT_TRUE(Has(r.output, "up for you. Thank you !"));
    EXPECT_TRUE(Has(r.output, "══════════════════"));
}

TEST(CommandLine, HelpLinesAndTheirOrder) {
    const HeadlessResult r = RunHeadless("", {}, "-h");
    const std::size_t a = r.output.find("-h : Displays this screen");
    const std::size_t b = r.output.find("-? : Same as -h");
    const std::size_t c = r.output.find("case letters. Also, characters / or - may be omitted.");
    // npos is the largest size_t, so a missing a or b already fails one of the order checks, but a
    // missing c would pass b < c. That is why c gets its own check at the end.
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_NE(c, std::string::npos);
}

TEST(Startup, MissingDataFileEndsWithTheFileReport) {
    // The hook works on the run's directory before the program reads its data. Status 1 marks a
    // failure of the program itself, unlike 2 for a bad script.
    const HeadlessResult r = RunHeadless("wait 100\n", {}, "", [](const std::string& dir) {
        std::remove((dir + "/BRIKFALL.PAL").c_str());
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.output, "FILE OPERATION ERROR\nReading file BRIKFALL.PAL\nProgram aborted"))
        << r.output;
}

TEST(Startup, TitleFadesInAndTheDrawingReplaysOverIt) {
    const HeadlessResult r = RunHeadless(ScriptText("startup_screens.txt"));
    const auto title = ReadVga(r, "startup_title");
    const auto done = ReadVga(r, "startup_drawing_done");
    // These must be fatal, because the loops below index every pixel of both pictures.
    ASSERT_EQ(title.size(), kVgaBytes);
    ASSERT_EQ(done.size(), kVgaBytes);
    // The title picture stands at (50, 20), 241 x 87; nothing else is drawn yet.
    int inTitle = 0, outside = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            // The right and bottom bounds are exclusive: 50 + 241 = 291 and 20 + 87 = 107.
            const bool in = x >= 50 && x < 291 && y >= 20 && y < 107;
            (in ? inTitle : outside) += Pixel(title, x, y) != 0;
        }
    EXPECT_GT(inTitle, 1000);
    EXPECT_EQ(outside, 0);
    // The drawing lands under the title, relative to origin (50, 80).
    int drawn = 0;
    // Starting at row 107 keeps title pixels out of the count; with its origin at y 80, the
    // drawing's first 27 rows are left out as well.
    for (int y = 107; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) drawn += Pixel(done, x, y) != 0;
    EXPECT_GT(drawn, 200);
}

TEST(Runner, SameScriptGivesTheSameRunByteForByte) {
    const std::string script = ScriptText("startup_screens.txt");
    const HeadlessResult a = RunHeadless(script);
    const HeadlessResult b = RunHeadless(script);
    // Shots taken at different moments of the start-up would expose any timing that leaks in from
    // the real clock.
    for (const char* shot :
         {"startup_title_fading", "startup_drawing_half", "startup_drawing_done"}) {
        EXPECT_EQ(ReadFile(a.dir + "/" + shot + ".png"), ReadFile(b.dir + "/" + shot + ".png"));
        EXPECT_EQ(ReadVga(a, shot), ReadVga(b, shot));
    }
    EXPECT_EQ(a.status, b.status);
}

TEST(Runner, MalformedScriptsStopBeforeTheGameStarts) {
    for (const char* bad :
         {"wait\n", "key NoSuchKey\n", "click middle\n", "jump 5\n", "mouse 1\n"}) {
        const HeadlessResult r = RunHeadless(std::string("# comment\n") + bad);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_TRUE(Has(r.output, "line 2")) << r.output;
    }
}

TEST(Runner, AnyWhitespaceSeparatesWordsAndBlankLinesAreEmpty) {
    // Lines of vertical tabs, form feeds or stray carriage returns hold no command.
    const std::string blankLines = "\v\n\f\n\r\r\n \t\v\f\r\n\v# note\n";
    std::istringstream in(blankLines + "wait\v250\n\fkey\fEsc\f\nmouse\t1\v2\n");
    std::vector<headless::Command> script;
    std::string error;
    ASSERT_TRUE(headless::ParseScript(in, script, error)) << error;
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[0].kind, headless::Command::Wait);
    EXPECT_EQ(script[0].ms, 250u);
    EXPECT_EQ(script[0].line, 6);
    EXPECT_EQ(script[1].kind, headless::Command::Key);
    EXPECT_EQ(script[2].kind, headless::Command::Mouse);
    EXPECT_EQ(script[2].y, 2);

    // The runner itself reads such a script and plays it to its end.
    const HeadlessResult r = RunHeadless(blankLines + "wait 100\n" + blankLines);
    // 124 rather than 2 shows that the script was accepted and ran out with the program still
    // going.
    EXPECT_EQ(r.status, 124) << r.output;
}

TEST(Runner, TimeLimitEndsTheRunWith124) {
    // The wait is far longer than the limit, so the limit is reached first.
    const HeadlessResult r = RunHeadless("wait 100000\n", {"--max-ms", "3000"});
    EXPECT_EQ(r.status, 124);
}

} // namespace

#include "shell/command_line.h"

namespace {

TEST(Calibration, DelayUnitFromTheMeasuredInterval) {
    struct Case {
        std::int32_t elapsed;
        std::int16_t unit;
    };
    // The reference machine, an infinitely fast one, a slow one, and one slow enough to reach 0.
    const Case cases[] = {{2500, 43}, {1000, 119}, {1003, 119}, {1004, 118},
                          {5500, 16}, {17000, 1},  {19000, 0}};
    // The neighbours 1003 and 1004 pin the exact millisecond where the unit drops from 119 to 118.
    for (const Case& c : cases) EXPECT_EQ(DelayUnitFor(c.elapsed), c.unit) << c.elapsed;
}

} // namespace
