// Files the game rewrites (scores, keys) survive two copies of the game saving at once, keep
// their identity and permissions, and leave nothing behind.
#include "data_dir_test.h"
#include "headless_run.h"
#include "input/input.h"
#include "input/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_file_replace.h"
#include "scores/score_table.h"
#include "scores/scores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FileScore {
    std::string score, name;
};

// The entries of a score file, as far as they are whole.
std::vector<FileScore> ScoreFileEntries(const std::string& bytes) {
    std::vector<FileScore> entries;
    std::size_t at = 0;
    const auto text = [&](std::string& out) {
        if (at + 2 > bytes.size()) return false;
        const std::size_t n =
            static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
        at += 2;
        if (at + n > bytes.size()) return false;
        out = bytes.substr(at, n);
        at += n;
        return true;
    };
    for (FileScore e; text(e.score) && text(e.name) && at + 4 <= bytes.size(); at += 4)
        entries.push_back(e);
    return entries;
}

std::string Word(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string FileEntry(const std::string& score, const std::string& name) {
    return Word(static_cast<int>(score.size())) + score + Word(static_cast<int>(name.size())) +
           name + Word(1) + Word(0);
}

// A score file of ten entries: the first ones given, the rest "5 LOW".
std::string ScoreFile(const std::vector<FileScore>& first) {
    std::string bytes;
    for (const auto& e : first) bytes += FileEntry(e.score, e.name);
    for (std::size_t i = first.size(); i < 10; ++i) bytes += FileEntry("5", "LOW");
    return bytes;
}

bool HasName(const std::vector<FileScore>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return true;
    return false;
}

// The record entry of a game that ends with a score of a few hundred, under the name typed.
std::string RecordScript(const std::string& name) {
    std::string script = ScriptText("scores_record.txt");
    const std::size_t at = script.find("type zed");
    return script.replace(at, 8, "type " + name);
}

std::string Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// Names in dir that look like a save's temporary file (the lock file aside).
std::vector<std::string> TempFiles(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename();
        if (n[0] == '.' && n.size() > 5 && n.substr(n.size() - 5) != ".lock") names.push_back(n);
    }
    return names;
}

// Waits (at most two minutes) until count processes are blocked waiting for the lock on the file
// at path: the kernel lists each waiter in /proc/locks as "->" before the file's device and inode.
bool WaitForLockWaiters(const std::string& path, int count) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream locks(ReadFile("/proc/locks"));
        int waiting = 0;
        for (std::string line; std::getline(locks, line);)
            if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos)
                ++waiting;
        if (waiting >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// ---- two copies of the game --------------------------------------------------------------------

TEST(SharedScores, TwoCopiesSavingAtOnceKeepEveryRecord) {
    const std::string dir = MakeDataDir();
    WriteFile(dir + "/BRIKFALL.SCO", ScoreFile({})); // any game's score is a record
    const fs::path previous = fs::current_path();
    std::future<HeadlessResult> ann, bob;
    {
        // This process stands for a third copy in the middle of its own save: it holds the lock
        // while both games start, read the table, play and reach their saves.
        fs::current_path(dir);
        const DosFileLock lock("BRIKFALL.SCO");
        ann = std::async(std::launch::async, [&] { return RunScriptIn(dir, RecordScript("ann")); });
        bob = std::async(std::launch::async, [&] { return RunScriptIn(dir, RecordScript("bob")); });
        // Both wait on the lock: they got as far as they can, and neither has saved or ended.
        EXPECT_TRUE(WaitForLockWaiters(dir + "/.BRIKFALL.SCO.lock", 2))
            << "the two games never waited on the lock";
        EXPECT_NE(ann.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "a save went ahead while another copy held the lock";
        EXPECT_NE(bob.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "a save went ahead while another copy held the lock";
        WriteFile("BRIKFALL.SCO", ScoreFile({{"99999", "CAT"}}));
    }
    fs::current_path(previous);
    const HeadlessResult a = ann.get(), b = bob.get();
    EXPECT_EQ(a.status, 0) << a.output;
    EXPECT_EQ(b.status, 0) << b.output;
    const auto entries = ScoreFileEntries(ReadFile(dir + "/BRIKFALL.SCO"));
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].name, "CAT");
    EXPECT_TRUE(HasName(entries, "ANN"));
    EXPECT_TRUE(HasName(entries, "BOB"));
    EXPECT_EQ(entries[9].name, "LOW");
    EXPECT_TRUE(TempFiles(dir).empty());
}

class SaveTest : public DataDirTest {
  protected:
    void SetUp() override {
        DataDirTest::SetUp();
        MouseAvailable = true; // waits take the keys already put in the buffer
        ReadScores();
    }
    static void TypeName(const char* keys) {
        for (const char* k = keys; *k; ++k)
            machine::KeyStore(static_cast<KeyCode>(0x1E00 | static_cast<unsigned char>(*k)));
        machine::KeyStore(KeyEnter);
    }
};

TEST_F(SaveTest, RecordGoesIntoTheTableAsTheFileHoldsItNow) {
    // Another copy saved two records after this one read the table.
    WriteFile("BRIKFALL.SCO", ScoreFile({{"900", "CAT"}, {"800", "DOG"}}));
    TypeName("ann");
    EnterRecord(850, 1, 1);
    const auto entries = ScoreFileEntries(ReadFile("BRIKFALL.SCO"));
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].name, "CAT");
    EXPECT_EQ(entries[1].name, "ANN");
    EXPECT_EQ(entries[1].score, "850");
    EXPECT_EQ(entries[2].name, "DOG");
    EXPECT_EQ(entries[9].name, "LOW");
}

TEST_F(SaveTest, AFrontEndsOwnLockIsTakenBeforeTheTableIsReadAgain) {
    // Browser tabs share no file locks: the front-end's own lock stands in, and what another
    // tab stored meanwhile is in the folder once it is taken.
    static std::vector<std::string> calls;
    calls.clear();
    pcfile::SetLockHooks({[](const std::string& path) {
                              calls.push_back("take " + fs::path(path).filename().string());
                              WriteFile("BRIKFALL.SCO", ScoreFile({{"900", "CAT"}}));
                          },
                          [](const std::string&) { calls.push_back("let go"); }});
    TypeName("ann");
    EnterRecord(850, 1, 1);
    pcfile::SetLockHooks({});
    EXPECT_EQ(calls, (std::vector<std::string>{"take BRIKFALL.SCO", "let go"}));
    const auto entries = ScoreFileEntries(ReadFile("BRIKFALL.SCO"));
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].name, "CAT");
    EXPECT_EQ(entries[1].name, "ANN");
    EXPECT_FALSE(fs::exists(".BRIKFALL.SCO.lock")) << "a lock file beside the table as well";
}

TEST_F(SaveTest, RecordThatNoLongerRanksLeavesTheOtherCopysTable) {
    std::vector<FileScore> best;
    best.reserve(10);
    for (int i = 0; i < 10; ++i) best.push_back({std::to_string(1000 - i), "TOP"});
    const std::string full = ScoreFile(best);
    WriteFile("BRIKFALL.SCO", full);
    TypeName("ann");
    EnterRecord(50, 1, 1); // ranked against the table read at the start, not any more
    EXPECT_EQ(ReadFile("BRIKFALL.SCO"), full);
}

// ---- what a save keeps and leaves
// ----------------------------------------------------------------

TEST_F(SaveTest, SavesKeepTheFilesModeAndLinks) {
    struct Case {
        const char* what;
        const char* file;   // the name the game saves
        const char* target; // where a symbolic link points, or null for a plain file
        bool targetExists;
        mode_t mode;
    };
    const Case cases[] = {
        {"plain score file", "BRIKFALL.SCO", nullptr, true, 0644},
        {"read-only score file", "BRIKFALL.SCO", nullptr, true, 0444},
        {"private score file", "BRIKFALL.SCO", nullptr, true, 0600},
        {"score file linked elsewhere", "BRIKFALL.SCO", "shared/scores.bin", true, 0640},
        {"link to a score file not made yet", "BRIKFALL.SCO", "shared/new.bin", false, 0644},
        {"key file linked elsewhere", "BRIKFALL.CFG", "shared/keys.cfg", true, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(c.file);
        fs::remove_all("shared");
        fs::create_directory("shared");
        const std::string realPath = c.target ? c.target : c.file;
        if (c.target) fs::create_symlink(c.target, c.file);
        if (c.targetExists) {
            WriteFile(realPath, "old");
            fs::permissions(realPath, static_cast<fs::perms>(c.mode));
        }
        if (std::string(c.file) == "BRIKFALL.SCO") {
            WriteScores();
            EXPECT_EQ(ScoreFileEntries(ReadFile(realPath)).size(), 10u);
        } else {
            KeyTable.fill(0x1E61);
            machine::KeyStore(KeyEnter); // the key screen's "saved" message waits for a key
            SaveKeys();
            EXPECT_EQ(ReadFile(realPath).size(), 12u);
        }
        if (c.target) {
            EXPECT_TRUE(fs::is_symlink(c.file));
            EXPECT_EQ(fs::read_symlink(c.file), c.target);
        } else {
            EXPECT_FALSE(fs::is_symlink(c.file));
        }
        char expected[8];
        std::snprintf(expected, sizeof expected, "%04o", static_cast<unsigned>(c.mode));
        EXPECT_EQ(Mode(realPath), expected);
        EXPECT_TRUE(TempFiles(".").empty());
        EXPECT_TRUE(TempFiles("shared").empty());
    }
}

TEST(Leftovers, AtStartOnlyTheGamesOwnOldTemporaryFilesGo) {
    struct Case {
        const char* name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".BRIKFALL.SCO.a1B2c3", true, true},   // a score save killed before its rename
        {".BRIKFALL.CFG.ZZ99yy", true, true},   // a key save
        {".brikfall.sco.q7w8e9", true, true},   // the file's name in another case
        {".BRIKFALL.SCO.x1y2z3", false, false}, // a save still running in another copy
        {".BRIKFALL.SCO.abc12", true, false},   // not what a save names its file
        {".BRIKFALL.SCO.abc1234", true, false},
        {"BRIKFALL.SCO.abc123", true, false},
        {".BRIKFALL.SCO.ab-123", true, false},
        {".player notes.txt.abc123", true, false},
        {".BRIKFALL.SCO.lock", true, false},
        {".profile", true, false},
        {".EASY.ZNE.Hj4k5L", true, true}, // a zone set's save
        {".myset.zne.p0o9i8", true, true},
        // Other programs' files of the same form are theirs, however old.
        {".NOTES.TXT.zz9zz9", true, false},
        {".BRIKFALL.PAL.abc123", true, false},
        {".EASY.ZN.abc123", true, false},
        {".README.abc123", true, false},
    };
    const auto run = RunHeadless(ScriptText("menu_quit.txt"), {}, "", [&](const std::string& dir) {
        for (const Case& c : cases) {
            WriteFile(dir + "/" + c.name, "partial");
            if (c.old)
                fs::last_write_time(dir + "/" + c.name,
                                    fs::file_time_type::clock::now() - std::chrono::minutes(5));
        }
        // A folder of that form is no file of the game's.
        fs::create_directory(dir + "/.BRIKFALL.SCO.dir123");
        // The key file kept elsewhere through a link: its save's leftovers are there, beside
        // files that are none of the game's.
        fs::create_directory(dir + "/elsewhere");
        fs::remove(dir + "/BRIKFALL.CFG");
        fs::create_symlink("elsewhere/keys.bin", dir + "/BRIKFALL.CFG");
        WriteFile(dir + "/elsewhere/keys.bin", std::string(12, '\0'));
        // A link of another program's file: what lies beside its target is not the game's.
        fs::create_symlink("elsewhere/notes.txt", dir + "/NOTES.TXT");
        WriteFile(dir + "/elsewhere/notes.txt", "notes");
        for (const char* name :
             {".BRIKFALL.SCO.dir123", "elsewhere/.keys.bin.k3Y5aa", "elsewhere/.notes.txt.n0t3s1",
              "elsewhere/.other.bin.k3Y5aa", "elsewhere/.BRIKFALL.SCO.k3Y5aa"}) {
            if (!fs::exists(dir + "/" + name)) WriteFile(dir + "/" + name, "partial");
            fs::last_write_time(dir + "/" + name,
                                fs::file_time_type::clock::now() - std::chrono::minutes(5));
        }
    });
    EXPECT_FALSE(fs::exists(run.dir + "/elsewhere/.keys.bin.k3Y5aa"));
    EXPECT_TRUE(fs::exists(run.dir + "/elsewhere/.other.bin.k3Y5aa"));
    EXPECT_TRUE(fs::exists(run.dir + "/elsewhere/.BRIKFALL.SCO.k3Y5aa"));
    EXPECT_TRUE(fs::exists(run.dir + "/elsewhere/.notes.txt.n0t3s1"));
    ASSERT_EQ(run.status, 0) << run.output;
    for (const Case& c : cases) EXPECT_EQ(fs::exists(run.dir + "/" + c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(run.dir + "/.BRIKFALL.SCO.dir123"));
}

} // namespace
