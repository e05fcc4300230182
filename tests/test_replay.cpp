// Recorded sessions played back through the headless runner: a match leaves the player's folder
// alone, a changed game is caught at the step where it first shows, and a bad recording is
// refused with its line.
#include "headless_run.h"
#include "recording_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string SuiteFile(const std::string& name) {
    return std::string(BRIKFALL_SOURCE_DIR) + "/tests/replays/" + name;
}

// Replays the recording text from a fresh copy of the game's data; the recording itself lies
// outside that folder.
HeadlessResult Replay(const std::string& recording, const std::vector<std::string>& extra = {}) {
    const std::string holder = MakeDataDir();
    WriteFile(holder + "/session.rec", recording);
    std::vector<std::string> args{"--replay", holder + "/session.rec"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunHeadlessIn(MakeDataDir(), args);
}

std::uint64_t DivergedStep(const std::string& output) {
    std::smatch m;
    const std::regex re("replay diverged at step ([0-9]+): ");
    return std::regex_search(output, m, re) ? std::stoull(m[1]) : 0;
}

TEST(Replay, RecordedSessionMatchesAndLeavesThePlayersFolderAlone) {
    // Keys redefined and saved: the session writes BRIKFALL.CFG.
    const HeadlessResult recorded =
        RunHeadless(ScriptText("keys_redefine.txt"), {"--record", "keys.rec"});
    ASSERT_EQ(recorded.status, 0) << recorded.output;
    const std::string recording = ReadFile(recorded.dir + "/keys.rec");
    ASSERT_EQ(recording.rfind("brikfall-replay 2\n", 0), 0u);

    // The player's folder holds other keys and scores than the recorded session found.
    const std::string dir = MakeDataDir();
    WriteFile(dir + "/BRIKFALL.CFG", std::string(12, '\x01'));
    WriteFile(dir + "/BRIKFALL.SCO", "");
    const auto before = Names(dir);
    WriteFile(recorded.dir + "/copy.rec", recording);
    const HeadlessResult replayed =
        RunHeadlessIn(dir, {"--replay", recorded.dir + "/copy.rec", "--shots", recorded.dir});
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("\nreplay matched\n"), std::string::npos) << replayed.output;
    // The game's farewell is printed as in the recorded session.
    EXPECT_NE(replayed.output.find("Thanks for playing"), std::string::npos);
    EXPECT_EQ(ReadFile(dir + "/BRIKFALL.CFG"), std::string(12, '\x01'));
    EXPECT_EQ(ReadFile(dir + "/BRIKFALL.SCO"), "");
    EXPECT_EQ(Names(dir), before);
    // The final screen as the replay left it: the text screen of the farewell.
    EXPECT_TRUE(fs::exists(recorded.dir + "/final.vga"));
}

TEST(Replay, ClocksAndMouseOfARecordedDesignSessionReplay) {
    // Mouse clicks in the designer, a game started on the designed zone (seeded by the clock).
    const HeadlessResult recorded =
        RunHeadless(ScriptText("zones_design.txt"), {"--record", "design.rec"});
    ASSERT_EQ(recorded.status, 124) << recorded.output;
    const std::string recording = ReadFile(recorded.dir + "/design.rec");
    EXPECT_NE(recording.find("\nb "), std::string::npos);
    EXPECT_NE(recording.find("\nm "), std::string::npos);
    EXPECT_NE(recording.find("\ns "), std::string::npos);
    const HeadlessResult replayed = Replay(recording);
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("replay matched"), std::string::npos) << replayed.output;
}

// The designer's save as zones_save.txt makes it, under the name typed; over an existing set the
// game asks whether to replace it, and Y does.
std::string SaveScript(const std::string& typed, bool replaces) {
    std::string script = ScriptText("zones_save.txt");
    const std::string name = "type a1\n";
    script.replace(script.find(name), name.size(), "type " + typed + "\n");
    if (replaces) {
        const std::string enter = "key Enter\nidle\n";
        script.insert(script.find(enter) + enter.size(), "key y\nidle\n");
    }
    return script;
}

TEST(Replay, DesignerSessionsThatSaveASetReplayInAFreshCopyAndInTheirOwnFolder) {
    const std::string easy = ReadFile(std::string(BRIKFALL_DATA_DIR) + "/EASY.ZNE");
    struct Case {
        const char* what;
        std::string typed;
        std::string file;
        std::string before; // the file's contents in the starting folder ("" for none)
    };
    const Case cases[] = {
        {"a new set", "a1", "A1.ZNE", ""},
        {"a set replaced", "a1", "A1.ZNE", easy},
        {"over a shipped name", "easy", "EASY.ZNE", easy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto prepare = [&](const std::string& dir) {
            if (!c.before.empty()) WriteFile(dir + "/" + c.file, c.before);
        };
        const std::string own = MakeDataDir();
        const std::string fresh = MakeDataDir();
        prepare(own);
        prepare(fresh);
        const std::string recording = MakeTempDir() + "/save.rec";
        const HeadlessResult session =
            RunScriptIn(own, SaveScript(c.typed, !c.before.empty()), {"--record", recording});
        ASSERT_EQ(session.status, 0) << session.output;
        const std::string saved = ReadFile(own + "/" + c.file);
        ASSERT_FALSE(saved.empty());
        ASSERT_NE(saved, c.before);
        for (const std::string& dir : {fresh, own}) {
            SCOPED_TRACE(dir == own ? "in its own folder" : "in a fresh copy");
            const HeadlessResult replayed = RunHeadlessIn(dir, {"--replay", recording});
            EXPECT_EQ(replayed.status, 0) << replayed.output;
            EXPECT_NE(replayed.output.find("\nreplay matched\n"), std::string::npos)
                << replayed.output;
        }
        // Neither replay touched the folders.
        EXPECT_EQ(ReadFile(own + "/" + c.file), saved);
        EXPECT_EQ(ReadFile(fresh + "/" + c.file), c.before);
    }
}

TEST(Replay, ChangedBehaviourIsReportedAtTheStepWhereItShows) {
    const std::string game = ReadFile(SuiteFile("game_zones.rec"));
    const std::string keys = ReadFile(SuiteFile("keys_redefine.rec"));

    // A cell of the screen changed at step 20000, as a changed rule would: the next screen
    // check after it (they come at most 1024 steps apart) reports it.
    {
        const HeadlessResult run = Replay(game, {"--test-poke-vga", "20000", "32000", "0"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("the screen differs from the recording"), std::string::npos)
            << run.output;
        const std::uint64_t step = DivergedStep(run.output);
        EXPECT_GE(step, 20000u);
        EXPECT_LE(step, 20000u + 1024u);
    }
    // Other input than the game saw: the first Left becomes a Right.
    {
        auto lines = Lines(game);
        const std::size_t i = Find(lines, "k ");
        const std::size_t last = Find(lines, "end ");
        for (std::size_t j = i; j < last; ++j)
            if (lines[j].size() > 5 && lines[j].substr(lines[j].size() - 5) == " 4b00") {
                lines[j].replace(lines[j].size() - 4, 4, "4d00");
                const std::uint64_t keyStep = std::stoull(lines[j].substr(2));
                const HeadlessResult run = Replay(Join(lines));
                EXPECT_EQ(run.status, 1) << run.output;
                // The game moves the piece after the step that brought the key.
                EXPECT_GT(DivergedStep(run.output), keyStep) << run.output;
                EXPECT_LE(DivergedStep(run.output), keyStep + 1024) << run.output;
                break;
            }
    }
    // The key file written with other contents than the recorded session wrote.
    {
        auto lines = Lines(keys);
        const std::size_t w = Find(lines, "w ");
        std::istringstream fields(lines[w]);
        std::string kind, step, name, hash;
        fields >> kind >> step >> name >> hash;
        lines[w] = "w " + step + " " + name + " 0000000000000000";
        const HeadlessResult run = Replay(Join(lines));
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("replay diverged at step " + step + ": BRIKFALL.CFG differs"),
                  std::string::npos)
            << run.output;
    }
}

TEST(Replay, BadRecordingsAreRefusedWithTheirLine) {
    const std::string good = ReadFile(SuiteFile("keys_redefine.rec"));
    const auto lines = Lines(good);
    const std::size_t start = Find(lines, "start");
    const std::size_t read = Find(lines, "read BRIKFALL.PAL ");
    // Lines are numbered from 1; a record inserted after "start" is on line start + 2.
    const auto inserted = [&](const std::string& record) {
        auto l = lines;
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(start + 1), record);
        return Join(l);
    };
    const auto replaced = [&](std::size_t i, const std::string& record) {
        auto l = lines;
        l[i] = record;
        return Join(l);
    };
    const auto appended = [&](const std::string& record) {
        auto l = lines;
        l.push_back(record);
        return Join(l);
    };
    const std::string firstStep = lines[start + 1].substr(2, lines[start + 1].find(' ', 2) - 2);
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "line 1: empty file, not a replay"},
        {"not a replay", "hello\n", "line 1: not a brikfall replay"},
        {"other version", replaced(0, "brikfall-replay 3"),
         "line 1: replay version 3; this build plays versions 1 to 2"},
        {"other data", replaced(read, "read BRIKFALL.PAL 0123456789abcdef"),
         "line " + std::to_string(read + 1) +
             ": recorded with other game data (BRIKFALL.PAL differs)"},
        {"other data files listed", appended("list 2a2e5a4e45 0123456789abcdef"),
         "line " + std::to_string(lines.size() + 1) +
             ": recorded with other game data (the files matching *.ZNE differ)"},
        {"cut mid-line", good.substr(0, good.find("\nend ") + 4),
         "line " + std::to_string(Find(lines, "end ") + 1) + ": cut short"},
        {"cut before its end", Join({lines.begin(), lines.begin() + 20}),
         "line 21: cut short: the recording has no end"},
        {"step backwards", inserted("k 999999 1c0d"),
         "line " + std::to_string(start + 3) + ": step " + firstStep + " goes backwards"},
        {"huge step", inserted("k 99999999999999999999999 1c0d"),
         "line " + std::to_string(start + 2) + ": bad step"},
        {"step beyond any session", inserted("k 2000000000000 1c0d"),
         "line " + std::to_string(start + 2) + ": bad step"},
        {"non-numeric", inserted("m 1 abc 4"),
         "line " + std::to_string(start + 2) + ": cannot read"},
        {"key word zero", inserted("k 1 0"), "line " + std::to_string(start + 2) + ": cannot read"},
        {"pointer off the screen", inserted("m 1 640 4"),
         "line " + std::to_string(start + 2) + ": cannot read"},
        {"path in a file name", replaced(3, "init ../BRIKFALL.CFG 00"), "line 4: bad file name"},
        {"odd hex", replaced(3, "init BRIKFALL.CFG 0"), "line 4: garbled file contents"},
        {"unknown record", inserted("z 1 2"),
         "line " + std::to_string(start + 2) + ": cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = MakeDataDir();
        WriteFile(dir + "/session.rec", c.text);
        const auto before = Names(dir);
        const HeadlessResult run = RunHeadlessIn(dir, {"--replay", "session.rec"});
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("session.rec: " + c.message), std::string::npos) << run.output;
        // One line, and nothing written.
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(Names(dir), before);
    }
}

} // namespace
