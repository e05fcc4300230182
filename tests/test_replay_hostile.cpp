// Recordings travel with bug reports: a hand-edited one is refused or diverges, at once, in
// little memory, writing nothing but its scratch copy (and, with --shots, the final screen and
// the files the replayed session itself wrote), and echoing none of its bytes raw.
#include "headless_run.h"
#include "recording_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What this process holds now (KB): a forked child's peak as the kernel counts it starts there.
long OwnRssKb() {
    std::istringstream status(ReadFile("/proc/self/status"));
    for (std::string key; status >> key;) {
        long kb = 0;
        if (key == "VmRSS:" && status >> kb) return kb;
    }
    return 0;
}

// AddressSanitizer's shadow memory and quarantine multiply what a program holds: memory is
// bounded only where it is the program's own.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

struct Measured {
    int status = -1;
    std::string output; // standard output and error together
    long maxRssKb = 0;  // the child's peak, counted from this process's size at the fork
    long baseKb = 0;    // this process's size at the fork
    double ms = 0;
};

// Runs brikfall-headless in dir with its own temporary folder, measuring the child alone.
Measured RunMeasured(const std::string& dir, const std::string& tmp,
                     const std::vector<std::string>& args) {
    const std::string outPath = MakeTempDir() + "/output";
    std::vector<std::string> words{BRIKFALL_HEADLESS};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    Measured m;
    m.baseKb = OwnRssKb();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("BRIKFALL_DATA", ".", 1);
        ::setenv("NO_COLOR", "1", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int raw = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) {
        m.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        m.maxRssKb = usage.ru_maxrss;
    }
    m.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    m.output = ReadFile(outPath);
    return m;
}

bool HasRawControlByte(const std::string& text) {
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    }
    return false;
}

TEST(ReplayHostile, EditedRecordingsAreRefusedOrDivergeAndStayInTheirScratchCopy) {
    const HostileRecording edit(KeysSessionRecording());
    ASSERT_GT(edit.lines.size(), 10u);
    const std::size_t start = edit.start, wrote = edit.wrote, end = edit.lines.size();
    const auto inserted = [&](std::size_t at, const std::string& record) {
        return edit.Inserted(at, record);
    };
    // Large texts are made only while their file is written: the child's peak memory as the
    // kernel counts it starts from what this process holds when it forks.
    const auto tinyLines = [&](std::size_t size) {
        return [&edit, size] { return edit.TinyLines(size); };
    };
    const std::string escapes = inserted(start + 1, "k 1 \x1b]0;owned\x07\x1b[31mred\x1b[0m");
    const auto longJunk = [&] { return inserted(start + 1, "k 1 " + std::string(2u << 20, 'x')); };
    const auto flood = [&](std::size_t at, const std::string& record, std::size_t count) {
        return [&edit, at, record, count] { return edit.Flooded(at, record, count); };
    };
    struct Case {
        const char* what;
        std::function<std::string()> text; // none: a named pipe instead
        int status;
        std::string message;
    };
    const auto text = [](const std::string& t) { return [t] { return t; }; };
    const std::vector<Case> cases = {
        {"init of a dotfile", text(inserted(start, "init .bashrc 6563686f206f776e6564")), 2,
         "bad file name"},
        {"init of a name that is not the player's", text(inserted(start, "init EASY.ZNE 00")), 2,
         "not a player's file: EASY.ZNE"},
        {"init of a parent folder's file", text(inserted(start, "init ../BRIKFALL.CFG 00")), 2,
         "bad file name"},
        {"absent of ..", text(inserted(start, "absent ..")), 2, "bad file name"},
        {"wrote of a dotfile", text(inserted(wrote + 1, "wrote .envrc 0000000000000000")), 2,
         "garbled file record"},
        {"wrote of a file the session never wrote", text(inserted(wrote + 1, "wrote MAKEFILE 0")),
         2, "the session never wrote MAKEFILE"},
        {"w of a dotfile", text(inserted(edit.w, "w " + edit.step + " .envrc 0000000000000000")), 2,
         "cannot read"},
        {"read of ..", text(inserted(wrote + 1, "read .. 0000000000000000")), 2,
         "garbled data file record"},
        {"63 stars", text(inserted(end, HostileRecording::Stars())), 2,
         "recorded with other game data (the files matching "
         "****************************************"
         "... differ)"},
        {"a pattern with a slash", text(inserted(end, "list 2e2e2f2a 0")), 2,
         "garbled listing record"},
        {"a FIFO", {}, 2, "not a regular file"},
        {"25 MB of tiny lines", tinyLines(25u << 20), 2, "too large for a recording"},
        {"4 MB of tiny lines", tinyLines((4u << 20) - 6), 2, "too long for a recording"},
        {"escape bytes", text(escapes), 2,
         "cannot read 'k 1 \\x1b]0;owned\\x07\\x1b[31mred\\x1b[0m'"},
        {"a 2 MB junk line", longJunk, 2,
         "cannot read 'k 1 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
        {"another write", text(edit.OtherWrite()), 1, "BRIKFALL.CFG differs from the recording"},
        {"24,500 init lines of one file", flood(start, "init BRIKFALL.SCO 00", 24500), 2,
         "a second record of BRIKFALL.SCO"},
        {"100,000 absent lines of one file", flood(start, "absent BRIKFALL.SCO", 100000), 2,
         "a second record of BRIKFALL.SCO"},
        {"100,000 read lines of one file", flood(edit.read, edit.lines[edit.read], 100000), 2,
         "a second record of "},
        {"100,000 list lines of one pattern", flood(end, "list 2a 0", 100000), 2,
         "a second record of *"},
        {"100,000 words of command line", flood(start, "arg 41", 100000), 2,
         "more words than a command line holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string holder = MakeTempDir();
        const std::string path = holder + "/session.rec";
        if (c.text)
            WriteFile(path, c.text());
        else
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const std::string dir = MakeDataDir();
        const std::string tmp = MakeTempDir();
        const std::string shots = MakeTempDir();
        const auto before = Names(dir);
        const Measured run = RunMeasured(dir, tmp, {"--replay", path, "--shots", shots});
        std::printf("[ bench    ] hostile recording, %s: exit %d in %.0f ms, peak RSS %ld KB "
                    "(from %ld KB at the fork)\n",
                    c.what, run.status, run.ms, run.maxRssKb, run.baseKb);
        EXPECT_EQ(run.status, c.status) << run.output;
        // Refused at the line, not after minutes of the replay's work.
        if (c.message.find("a second record") != std::string::npos ||
            c.message.find("more words") != std::string::npos) {
            EXPECT_LT(run.ms, 10000.0);
        }
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(HasRawControlByte(run.output)) << run.output;
        // Every message is one short line.
        std::istringstream out(run.output);
        for (std::string l; std::getline(out, l);) EXPECT_LT(l.size(), 300u) << l;
        if (kMemoryMeasured) {
            EXPECT_LT(run.maxRssKb, run.baseKb + 48 * 1024);
        }
        // Nothing written but the scratch copy, and that is gone.
        EXPECT_EQ(Names(dir), before);
        EXPECT_TRUE(Names(tmp).empty());
        std::set<std::string> allowed{"final.png", "final.vga", "BRIKFALL.CFG"};
        for (const std::string& n : Names(shots)) EXPECT_EQ(allowed.count(n), 1u) << n;
        if (c.status == 2) {
            EXPECT_TRUE(Names(shots).empty());
        }
    }
}

TEST(ReplayHostile, ScratchCopiesGoWithTheirProcess) {
    // A long replay: ten thousand seconds of the title screen (millions of steps).
    const HeadlessResult recorded = RunHeadless("wait 3000000\n", {"--record", "idle.rec"});
    ASSERT_EQ(recorded.status, 124) << recorded.output;
    const std::string recording = recorded.dir + "/idle.rec";
    const std::string tmp = MakeTempDir();
    const std::string dir = MakeDataDir();
    // Copies left by a process that is gone, by one still running, and one without an owner
    // (an older build's, or one being made): only the first is stale.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const auto copy = [&](const std::string& name, long owner) {
        fs::create_directories(tmp + "/" + name);
        WriteFile(tmp + "/" + name + "/EASY.ZNE", "x");
        if (owner != 0) WriteFile(tmp + "/" + name + "/.owner", std::to_string(owner) + "\n");
    };
    copy("brikfall-replay-gone00", gone);
    copy("brikfall-replay-alive0", ::getpid());
    copy("brikfall-replay-noownr", 0);
    const std::set<std::string> others{"brikfall-replay-alive0", "brikfall-replay-noownr"};

    const std::string out = MakeTempDir() + "/output";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        ::setenv("BRIKFALL_DATA", ".", 1);
        ::execl(BRIKFALL_HEADLESS, BRIKFALL_HEADLESS, "--replay", recording.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Its own copy appears; the signal comes while it plays.
    bool playing = false;
    for (int i = 0; i < 20000 && !playing; ++i) {
        for (const std::string& n : Names(tmp))
            if (n.rfind("brikfall-replay-", 0) == 0 && others.count(n) == 0 &&
                n != "brikfall-replay-gone00")
                playing = fs::exists(tmp + "/" + n + "/.owner");
        if (!playing) ::usleep(1000);
    }
    EXPECT_TRUE(playing);
    ::kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << raw << " " << ReadFile(out);
    EXPECT_EQ(Names(tmp), others);
}

} // namespace
