// The day's challenge through brikfall-headless --challenge: every player gets the same first
// game (zone set, piece set, first zone, obstacles, pieces) whatever they type before it and
// whenever they play, a replay of the session shows the hall exactly that, and a challenge file
// that is not one is refused with a one-line reason.
#include "frontend/headless/headless.h"
#include "headless_run.h"
#include "pc/pc_folders.h"
#include "pc/pc_hints.h"
#include "port/port_challenge.h"
#include "shell/main.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives scripted sessions through RunHeadless and judges them by what their recordings replay to,
// not by what the sessions print. PlayChallenge joins a player's own opening keys to the shared
// kPlay script and records the session in its run folder; ReplayedGames then replays that
// recording in a forked child and turns the child's text back into GameSeen records to compare.
// The recording has to exist before ReplayedGames is called, and both sides of its pipe must keep
// the same field order. The refusal tests need no replay: they give a broken challenge or zone
// file and check exit status 2 and the reason printed.
const std::string kFixture = std::string(BRIKFALL_SOURCE_DIR) + "/tests/challenge/today.json";
// What the fixture publishes.
constexpr std::uint32_t kSeed = 3141592653u;
constexpr std::int16_t kPieceSet = 2;
constexpr std::int16_t kFirstZone = 6; // 0-based: start_zone 7
const std::string kZoneSet = "8791e616d6140b8da53a6ba9457406294c36ffd47106e35f2f5f3c219391046b";

// After the game is under way the two players do the same, at the same moments of their games.
const std::string kPlay = "wait 9000\n"
                          "shot start\n"
                          "key Left\nkey Left\n"
                          "wait 20000\n"
                          "key Esc\n"
                          "wait 3000\n"
                          "key Enter\n"
                          "wait 3000\n"
                          "type ACE\nkey Enter\n"
                          "wait 5000\n";

// Each player's own keys and clicks at their own pace while the title and the menus show (the
// game is under way about 1.9 s into a session): none reaches the game. Both wait 1.5 s in all,
// so that their shots are taken at the same moment of the game.
const std::string kEagerPlayer = "key 3\nclick left 100 98\ntype 99\nkey Enter\nwait 1500\n";
// The waits add up to the eager player's single one: 300 + 700 + 500 = 1500. A wait changed in one
// script has to be balanced in the other, or the "start" shots show different moments of the game.
const std::string kSlowPlayer = "wait 300\nkey Esc\nwait 700\nkey 2\nhold Down\nmouse 10 10\n"
                                "release Down\nclick right\nkey Tab\ntype 1\nkey Enter\n"
                                "wait 500\n";

// The session's games as the hall's verifier learns them: the recording replayed on a fresh
// machine, in a child process (the game's own state starts afresh only in a new program), the
// figures sent back through a pipe.
struct GameSeen {
    std::uint32_t seed = 0;
    int pieceSet = 0, firstZone = 0; // firstZone 0-based
    bool ended = false;
    std::uint32_t score = 0;
    std::string zoneSet; // the SHA-256 the hall keys its boards by
    std::vector<machine::Landing> landings;
};
// message is "replay matched" after a replay with status 0, otherwise the replay's own reason or
// "no pipe". games is filled only in the matched case.
struct Replayed {
    std::string message;
    std::vector<GameSeen> games;
};

// The child sends one line with status, message length and message, then one line for each game.
// The parent parses these in the same order, so a field added on one side must be added at the
// same place on the other.
Replayed ReplayedGames(const HeadlessResult& run) {
    std::array<int, 2> fds{};
    if (::pipe(fds.data()) != 0) return {"no pipe", {}};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Both folders are the run's own, so the replay works with the files that session had. It
        // is done in the child, which leaves the test program's folders as they were.
        pcfile::SetFolders({run.dir, run.dir});
        const headless::ReplayOutcome outcome =
            headless::ReplayRecording(run.dir + "/session.rec", headless::Options{}, BrikfallMain);
        std::ostringstream out;
        // The length goes ahead of the message because the message can hold spaces, where >> would
        // stop. A message "a b" is sent as "3 a b".
        out << outcome.status << ' ' << outcome.message.size() << ' ' << outcome.message << '\n';
        // Read after ReplayRecording has returned, since the games are those the replay has just
        // played.
        for (const machine::GameFigures& g : machine::Hints().games) {
            out << g.seed << ' ' << g.pieceSet << ' ' << g.firstZone << ' ' << g.ended << ' '
                << g.score << ' '
                << port::ZoneSetHash(
                       {reinterpret_cast<const char*>(g.zones.data()), g.zones.size()})
                << ' ' << g.landings.size();
            // The count written just before tells the reader how many triples of piece, column and
            // row to take.
            for (const machine::Landing& l : g.landings)
                out << ' ' << l.piece << ' ' << l.column << ' ' << l.row;
            out << '\n';
        }
        const std::string text = out.str();
        // The child leaves through _exit, so it neither runs the test program's exit handlers nor
        // flushes output buffers copied by the fork.
        const bool sent =
            ::write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    std::array<char, 4096> buffer{};
    // read gives 0 only when no write end is open, which is why the parent closes its own first.
    // The pipe is emptied before waitpid: a child with more text than the pipe holds would block
    // in write and never exit.
    for (ssize_t n = 0; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;)
        text.append(buffer.data(), static_cast<std::size_t>(n));
    ::close(fds[0]);
    int raw = 0;
    ::waitpid(child, &raw, 0);
    Replayed replayed;
    std::istringstream in(text);
    // Stays -1 when the child sent nothing, so an empty answer returns as a replay that did not
    // match, with no games.
    int status = -1;
    std::size_t length = 0;
    in >> status >> length;
    // Drops the one space after the length; skipping all white space here would eat leading spaces
    // of the message itself.
    in.get();
    replayed.message.resize(length);
    in.read(replayed.message.data(), static_cast<std::streamsize>(length));
    // The replay's own message is kept here, so a failed comparison in a test prints the reason.
    if (status != 0) return replayed;
    replayed.message = "replay matched";
    // Ends when no further seed can be read. The same g serves all turns, so every field has to be
    // read anew for each game; ended travels as 0 or 1.
    for (GameSeen g; in >> g.seed >> g.pieceSet >> g.firstZone >> g.ended >> g.score;) {
        std::size_t landings = 0;
        in >> g.zoneSet >> landings;
        g.landings.resize(landings);
        for (machine::Landing& l : g.landings) in >> l.piece >> l.column >> l.row;
        replayed.games.push_back(g);
    }
    return replayed;
}

// The recording's name is relative and ends up in the run's folder, where ReplayedGames looks for
// session.rec.
HeadlessResult PlayChallenge(const std::string& before, const std::string& epoch,
                             const std::vector<std::string>& more = {}) {
    std::vector<std::string> options{"--challenge", kFixture,   "--epoch",
                                     epoch,         "--record", "session.rec"};
    options.insert(options.end(), more.begin(), more.end());
    return RunHeadless(before + kPlay, options);
}

TEST(Challenge, EveryPlayerGetsTheSameFirstGame) {
    // The two clocks are 32745601 seconds apart, about 379 days, so a game seeded by the clock
    // could not pass for the challenge's.
    const HeadlessResult eager = PlayChallenge(kEagerPlayer, "1766016000");
    const HeadlessResult slow = PlayChallenge(kSlowPlayer, "1798761601");
    // The session ends after its game and record, as a session ended from outside does.
    ASSERT_EQ(eager.status, 0) << eager.output;
    ASSERT_EQ(slow.status, 0) << slow.output;
    const auto a = ReadVga(eager, "start");
    const auto b = ReadVga(slow, "start");
    // Without this check two empty shots would count as equal.
    ASSERT_EQ(a.size(), kVgaBytes);
    EXPECT_TRUE(a == b) << "the first wells differ";

    const Replayed ra = ReplayedGames(eager);
    const Replayed rb = ReplayedGames(slow);
    EXPECT_EQ(ra.message, "replay matched");
    EXPECT_EQ(rb.message, "replay matched");
    const std::vector<GameSeen>& ga = ra.games;
    const std::vector<GameSeen>& gb = rb.games;
    ASSERT_EQ(ga.size(), 1u);
    ASSERT_EQ(gb.size(), 1u);
    // Both games are held against the fixture's values as well as each other, since two games
    // wrong in the same way would still agree.
    for (const GameSeen& g : {ga[0], gb[0]}) {
        EXPECT_EQ(g.seed, kSeed);
        EXPECT_EQ(g.pieceSet, kPieceSet);
        EXPECT_EQ(g.firstZone, kFirstZone);
        EXPECT_EQ(g.zoneSet, kZoneSet);
        EXPECT_TRUE(g.ended);
        // Makes sure that the comparison of landings below has something to compare.
        EXPECT_GE(g.landings.size(), 2u);
    }
    ASSERT_EQ(ga[0].landings.size(), gb[0].landings.size());
    for (std::size_t i = 0; i < ga[0].landings.size(); ++i) {
        EXPECT_EQ(ga[0].landings[i].piece, gb[0].landings[i].piece) << "landing " << i;
        EXPECT_EQ(ga[0].landings[i].column, gb[0].landings[i].column) << "landing " << i;
        EXPECT_EQ(ga[0].landings[i].row, gb[0].landings[i].row) << "landing " << i;
    }
    EXPECT_EQ(ga[0].score, gb[0].score);
    // The replay program itself agrees.
    const HeadlessResult replayed = RunHeadlessIn(slow.dir, {"--replay", "session.rec"});
    EXPECT_EQ(replayed.status, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("replay matched"), std::string::npos) << replayed.output;
}

TEST(Challenge, AWithoutMouseSessionPlaysTheSameGame) {
    // The slow player's script moves and clicks the mouse, so this also covers mouse commands in a
    // session started without one.
    const HeadlessResult run = PlayChallenge(kSlowPlayer, "1700000000", {"--no-mouse"});
    ASSERT_EQ(run.status, 0) << run.output;
    const Replayed replayed = ReplayedGames(run);
    EXPECT_EQ(replayed.message, "replay matched");
    const std::vector<GameSeen>& games = replayed.games;
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].seed, kSeed);
    EXPECT_EQ(games[0].pieceSet, kPieceSet);
    EXPECT_EQ(games[0].firstZone, kFirstZone);
}

TEST(Challenge, AnOrdinarySessionIsSeededByTheClock) {
    // The same keys without --challenge: the player's own choices and the calendar's seed.
    const HeadlessResult run =
        RunHeadless("idle\nkey 1\nidle\nkey 2\nidle\nkey Del\nkey 7\nkey Enter\n" + kPlay,
                    {"--epoch", "1766016000", "--record", "session.rec"});
    const Replayed replayed = ReplayedGames(run);
    EXPECT_EQ(replayed.message, "replay matched");
    const std::vector<GameSeen>& games = replayed.games;
    ASSERT_FALSE(games.empty());
    // Needed beside the next check: the challenge's seed 3141592653 is itself above 1766016000 and
    // would pass that one alone.
    EXPECT_NE(games[0].seed, kSeed);
    EXPECT_GE(games[0].seed, 1766016000u);
}

// what labels a failure, json is the whole file to write, and says is a part of the expected
// reason.
struct BadChallenge {
    const char* what;
    std::string json;
    const char* says;
};

// The fixture (or json) with one field's value replaced.
std::string WithField(const std::string& field, const std::string& value,
                      const std::string& json = ReadFile(kFixture)) {
    // Looks for the quoted name with its colon right behind it. A field that is not there leaves
    // the text unchanged.
    const std::size_t at = json.find("\"" + field + "\":");
    if (at == std::string::npos) return json;
    // The 3 covers two quotes and the colon: "seed" found at 10 has its value at 10 + 4 + 3 = 17.
    const std::size_t from = at + field.size() + 3;
    std::size_t to = from;
    // A string value ends after its closing quote, any other before the next comma or brace. The
    // new value goes in as raw JSON, so a caller wanting a string supplies the quotes.
    if (json[from] == '"')
        to = json.find('"', from + 1) + 1;
    else
        while (json[to] != ',' && json[to] != '}') ++to;
    return json.substr(0, from) + value + json.substr(to);
}

// Cuts from the field's name through the next comma. The field must be present, have a comma after
// it and none inside its value.
std::string WithoutField(const std::string& field) {
    std::string json = ReadFile(kFixture);
    const std::size_t at = json.find("\"" + field + "\":");
    std::size_t to = json.find(',', at);
    return json.substr(0, at) + json.substr(to + 1);
}

TEST(Challenge, AFileThatIsNotAChallengeIsRefused) {
    // Most entries spoil one thing and leave the rest valid, so the reason can be pinned down.
    // 4294967296 is 2^32, one more than a 32-bit seed can hold. Sixty-four times 'a' is a
    // well-formed hash and gets as far as the zone set lookup, while 'A' fails on its case. The
    // bad escape puts a backslash and x in the file; the control character is a real line break.
    const std::vector<BadChallenge> cases{
        {"empty", "", "not a JSON object"},
        {"not JSON", "date=2026-12-18", "not a JSON object"},
        {"cut short", ReadFile(kFixture).substr(0, 60), "not readable"},
        {"an array", "[1,2,3]", "not a JSON object"},
        {"after the object", ReadFile(kFixture) + "{}", "more after the object"},
        {"a field twice", "{\"seed\":1," + ReadFile(kFixture).substr(1), "given twice"},
        {"too deep", "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}",
         "nesting too deep"},
        {"too large", "{\"pad\":\"" + std::string(20000, 'x') + "\"}", "too large"},
        {"no seed", WithoutField("seed"), "has no seed"},
        {"no zone set", WithoutField("zone_set"), "has no zone_set"},
        {"seed a string", WithField("seed", "\"3141592653\""), "seed is not a whole number"},
        {"seed negative", WithField("seed", "-1"), "seed is not a whole number"},
        {"seed too large", WithField("seed", "4294967296"), "seed is not a whole number"},
        {"seed a fraction", WithField("seed", "3.5"), "seed is not a whole number"},
        {"zone 0", WithField("start_zone", "0"), "start_zone is not from 1 to 10"},
        {"zone 11", WithField("start_zone", "11"), "start_zone is not from 1 to 10"},
        {"zone huge", WithField("start_zone", "1e400"), "start_zone is not a whole number"},
        {"zone a string", WithField("start_zone", "\"7\""), "start_zone is not a whole number"},
        {"unknown piece set", WithField("piece_set", "\"expert\""), "piece_set is not standard"},
        {"piece set a number", WithField("piece_set", "2"), "piece_set is not a string"},
        {"short hash", WithField("zone_set", "\"8791e616\""), "not 64 lower-case hex"},
        {"upper-case hash", WithField("zone_set", "\"" + std::string(64, 'A') + "\""),
         "not 64 lower-case hex"},
        {"another zone set", WithField("zone_set", "\"" + std::string(64, 'a') + "\""),
         "zone set this copy of the game does not have"},
        {"bad date", WithField("date", "\"18/12/2026\""), "date is not YYYY-MM-DD"},
        {"bad escape", WithField("date", "\"2026-12-\\x18\""), "bad escape"},
        {"control character", WithField("date", "\"2026-12-\n18\""), "control character"},
    };
    for (const BadChallenge& c : cases) {
        // The file is written into the run's folder by the set-up function, so the option can name
        // it without a path.
        const HeadlessResult run =
            RunHeadless("key Esc\n", {"--challenge", "bad.json"}, "",
                        [&](const std::string& dir) { WriteFile(dir + "/bad.json", c.json); });
        EXPECT_EQ(run.status, 2) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.what << ": " << run.output;
        // One line, and nothing played.
        EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << c.what << ": " << run.output;
        // rfind from position 0 can match only at the very start, so this checks that the line
        // begins with the program's name.
        EXPECT_EQ(run.output.rfind("brikfall-headless: ", 0), 0u) << c.what << ": " << run.output;
    }
}

TEST(Challenge, AZoneSetOfThePlayersOwnOrTooShortIsRefused) {
    const std::string boards = ReadFile(std::string(BRIKFALL_DATA_DIR) + "/BOARDS.DAT");
    // The player's own BOARDS.DAT: one cell changed.
    const HeadlessResult changed =
        RunHeadless("", {"--challenge", kFixture}, "", [&](const std::string& dir) {
            std::string own = boards;
            // Byte 2 is the first after the two-byte zone count. Flipping its lowest bit always
            // changes the content, while the count and file size stay right.
            own[2] = static_cast<char>(own[2] ^ 1);
            WriteFile(dir + "/BOARDS.DAT", own);
        });
    EXPECT_EQ(changed.status, 2);
    EXPECT_NE(changed.output.find("zone set this copy of the game does not have"),
              std::string::npos)
        << changed.output;
    // A set of three zones, published rightly, with a first zone past them.
    std::string three = boards.substr(0, 2 + 3 * 300);
    // The count is stored low byte first, so 3 and 0 make three zones. They match the 2 + 3 * 300
    // = 902 bytes kept, a zone being 10 rows of 15 two-byte cells.
    three[0] = 3;
    three[1] = 0;
    // The hash covers the cells without the count.
    const std::string cells = three.substr(2);
    // The inner call publishes the hash of the shortened set and the outer one sets the first
    // zone. Zone 5 is within 1 to 10 and the hash fits, which leaves only the set's length to
    // refuse it.
    const std::string json =
        WithField("start_zone", "5", WithField("zone_set", "\"" + port::ZoneSetHash(cells) + "\""));
    const HeadlessResult past =
        RunHeadless("", {"--challenge", "c.json"}, "", [&](const std::string& dir) {
            WriteFile(dir + "/BOARDS.DAT", three);
            WriteFile(dir + "/c.json", json);
        });
    EXPECT_EQ(past.status, 2);
    EXPECT_NE(past.output.find("start_zone 5 is past its zone set's 3 zones"), std::string::npos)
        << past.output;
    const HeadlessResult missing = RunHeadless("", {"--challenge", "nowhere.json"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("cannot read nowhere.json"), std::string::npos) << missing.output;
}

} // namespace
