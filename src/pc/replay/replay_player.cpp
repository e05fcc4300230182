// Playing a recording back: the scratch folder the replay runs in, the recording's input fed to
// the game at its steps, and the comparisons that make the verdict.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"
#include "pc/replay/replay_format.h"
#include "pc/replay/replay_state.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

using namespace format;

namespace {

namespace fs = std::filesystem;

// The file in a scratch folder that names its owner's process id, so that a later start can
// tell a folder left by a killed replay from one in use. Not a DOS name: the game never sees it.
constexpr const char* kOwnerFile = ".owner";
constexpr const char* kScratchPrefix = "brikfall-replay-";
// A scratch folder without an owner (made by an older build, or killed before it was marked)
// is left alone this long.
constexpr auto kUnownedGrace = std::chrono::hours(24);

volatile std::sig_atomic_t gStopSignal = 0;

bool Before(const Line& l, std::uint64_t step, std::uint32_t sub) {
    return l.step < step || (l.step == step && l.sub <= sub);
}

// Lines that happen during a step (input, its time, an outside end, the screen check at its end)
// as opposed to those that happen after it, in the game's own code (reads, file writes).
bool DuringStep(char kind) {
    return std::strchr("tkmbqv", kind) != nullptr;
}

bool IsRead(char kind) {
    return kind == 's' || kind == 'c' || kind == 'f';
}

} // namespace

// ---- The scratch folder ---------------------------------------------------------------------

bool EnterScratchFolder(const Session& session, std::string& error) {
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) {
        error = "cannot read the current directory";
        return false;
    }
    std::string templ = (fs::temp_directory_path(ec) / "brikfall-replay-XXXXXX").string();
    if (ec || ::mkdtemp(templ.data()) == nullptr) {
        error = "cannot make a temporary folder";
        return false;
    }
    bool ok = static_cast<bool>(std::ofstream(fs::path(templ) / kOwnerFile) << ::getpid() << '\n');
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(fs::path(templ) / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok = ok && static_cast<bool>(out);
    };
    for (const std::string& name : DosFindFiles("*")) {
        if (IsPlayerFile(name)) continue;
        if (const std::optional<std::string> bytes = ReadGameFile(name, kMaxGameFile))
            put(name, *bytes);
    }
    for (const PlayerFile& f : session.files)
        if (f.bytes) put(f.name, *f.bytes);
    // The files the session wrote, as it found them: the replay's own writes then meet what the
    // recorded session met (a save asks before replacing a set).
    for (const PlayerFile& f : session.found) {
        if (f.bytes) {
            put(f.name, *f.bytes);
        } else {
            fs::remove(fs::path(templ) / f.name, ec);
            ec.clear();
        }
    }
    if (!ok || ::chdir(templ.c_str()) != 0) {
        fs::remove_all(templ, ec);
        error = "cannot fill the temporary folder " + templ;
        return false;
    }
    gReplay.scratch = templ;
    gReplay.returnTo = here.string();
    // The copy is the whole DOS directory for the replay: nothing reaches the player's folders.
    gReplay.foldersBefore = pcfile::CurrentFolders();
    pcfile::SetFolders({templ, ""});
    return true;
}

void LeaveScratchFolder() {
    if (gReplay.scratch.empty()) return;
    pcfile::SetFolders(gReplay.foldersBefore);
    if (::chdir(gReplay.returnTo.c_str()) != 0) return;
    std::error_code ec;
    fs::remove_all(gReplay.scratch, ec);
    gReplay.scratch.clear();
}

bool EnterCheckedScratchFolder(const Session& session, const std::string& path,
                               std::string& error) {
    if (!EnterScratchFolder(session, error)) return false;
    if (CheckData(session, error)) return true;
    LeaveScratchFolder();
    error = path + ": " + error;
    return false;
}

void RemoveStaleScratchFolders() {
    std::error_code ec;
    const fs::path tmp = fs::temp_directory_path(ec);
    if (ec) return;
    for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        if (dir.filename().string().rfind(kScratchPrefix, 0) != 0) continue;
        struct stat st {};
        // Only this user's own folders, never a link to somewhere else.
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        std::ifstream owner(dir / kOwnerFile);
        long pid = 0;
        bool stale = false;
        if (owner >> pid) {
            stale = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        } else {
            std::error_code tec;
            const auto changed = fs::last_write_time(dir, tec);
            stale = !tec && fs::file_time_type::clock::now() - changed > kUnownedGrace;
        }
        std::error_code rec;
        if (stale) fs::remove_all(dir, rec);
    }
}

// ---- Starting and stopping ------------------------------------------------------------------

void StartPlayback(Session session, bool realSpeed) {
    Player& play = gReplay.play;
    play = Player{};
    play.session = std::move(session);
    play.realSpeed = realSpeed;
    play.startUs = host::NowUs();
    gReplay.verdict = Verdict{};
    gReplay.mode = Mode::Play;
    gReplay.step = 0;
    gReplay.reads = 0;
    machine::M().mouse.setup = play.session.mouse;
}

bool Playing() {
    return gReplay.mode == Mode::Play;
}

bool InputBlocked() {
    return gReplay.mode == Mode::Play && !gReplay.play.applying;
}

void StopBySignal(int signal) {
    gStopSignal = signal;
}

int StoppedBySignal() {
    return static_cast<int>(gStopSignal);
}

void StopByPlayer() {
    if (gReplay.mode != Mode::Play || !gReplay.verdict.message.empty()) return;
    gReplay.verdict.stopped = true;
    gReplay.verdict.message = "replay stopped at step " + std::to_string(gReplay.step);
}

const Verdict& Result() {
    return gReplay.verdict;
}

void PokeVgaAt(std::uint64_t step, std::size_t offset, std::uint8_t value) {
    Player& play = gReplay.play;
    play.poke = true;
    play.pokeStep = step;
    play.pokeOffset = std::min<std::size_t>(offset, kScreenBytes - 1);
    play.pokeValue = value;
}

// ---- Feeding the game -----------------------------------------------------------------------

[[noreturn]] void Diverge(const std::string& what) {
    Verdict& v = gReplay.verdict;
    if (v.message.empty())
        v.message = "replay diverged at step " + std::to_string(gReplay.step) + ": " + what;
    v.matched = false;
    throw machine::ProgramExit{1};
}

// A "t" line met: the recorded host time against the emulated clock (verdict.clockExcessMs).
void NoteHostTime(std::uint64_t recordedMs) {
    Player& play = gReplay.play;
    const std::uint64_t emulatedMs = (host::NowUs() - play.startUs) / 1000;
    const std::int64_t difference =
        static_cast<std::int64_t>(recordedMs) - static_cast<std::int64_t>(emulatedMs);
    play.stallCreditMs = std::min(kStallBank * kStallEveryMs,
                                  play.stallCreditMs + (emulatedMs - play.clockNotedAtMs));
    play.clockNotedAtMs = emulatedMs;
    if (play.waitedForInput) {
        play.waitedForInput = false;
        play.clockBaseAtMs = emulatedMs;
        play.clockLastMs = difference;
        play.clockForgivenMs = 0;
        play.clockLowMs = difference;
        play.clockLowAtMs = emulatedMs;
        return;
    }
    const std::int64_t jump = difference - play.clockLastMs;
    play.clockLastMs = difference;
    if (jump >= kStallMs && play.stallCreditMs >= kStallEveryMs) {
        play.stallCreditMs -= kStallEveryMs;
        play.clockForgivenMs += jump;
    }
    // The difference less the drift allowed (1 ms in 20) and the stalls forgiven: its rise since
    // its lowest is what the recorded clock gained over that part of the stretch.
    const std::int64_t level = difference - play.clockForgivenMs -
                               static_cast<std::int64_t>((emulatedMs - play.clockBaseAtMs) / 20);
    Verdict& v = gReplay.verdict;
    if (level - play.clockLowMs > v.clockExcessMs) {
        v.clockExcessMs = level - play.clockLowMs;
        v.clockExcessFromMs = play.clockLowAtMs;
        v.clockExcessAtMs = emulatedMs;
    }
    if (level < play.clockLowMs) {
        play.clockLowMs = level;
        play.clockLowAtMs = emulatedMs;
    }
}

void ApplyDueLines(bool readsOnly) {
    Player& play = gReplay.play;
    const std::uint64_t step = gReplay.step;
    auto& lines = play.session.lines;
    while (play.next < lines.size()) {
        const Line& l = lines[play.next];
        if (readsOnly) {
            if (!IsRead(l.kind) || !Before(l, step, gReplay.reads)) break;
        } else if (l.step > step || (l.step == step && !DuringStep(l.kind))) {
            break;
        }
        machine::State& m = machine::M();
        play.applying = true;
        switch (l.kind) {
        case 't':
            play.timeMs = l.a;
            NoteHostTime(l.a);
            break;
        case 'k':
            if (!machine::KeyStore(static_cast<std::uint16_t>(l.a))) {
                play.applying = false;
                Diverge("the key buffer is full where the recording's was not");
            }
            break;
        case 'm':
            m.mouse.x = static_cast<int>(l.a);
            m.mouse.y = static_cast<int>(l.b);
            break;
        case 'b': machine::MouseButton(static_cast<int>(l.a), l.b != 0); break;
        case 's': play.seconds = static_cast<std::uint32_t>(l.a); break;
        case 'c':
            play.clockSeconds = static_cast<std::uint32_t>(l.a);
            play.clockMs = static_cast<std::uint16_t>(l.b);
            break;
        case 'f': play.freeMemory = static_cast<std::uint32_t>(l.a); break;
        case 'v':
            play.screen = l.a;
            play.screenKnown = true;
            break;
        case 'w':
            play.applying = false;
            Diverge("the recording wrote " + play.session.names[l.a] + " here; the replay did not");
        case 'q':
            play.outsideEnd = true;
            play.outsideStatus = static_cast<int>(l.a);
            break;
        default: break;
        }
        play.applying = false;
        ++play.next;
    }
}

bool StepHasInput() {
    const Player& play = gReplay.play;
    const auto& lines = play.session.lines;
    for (std::size_t i = play.next; i < lines.size() && lines[i].step <= gReplay.step; ++i)
        if (lines[i].step == gReplay.step && std::strchr("kmbq", lines[i].kind) != nullptr)
            return true;
    return false;
}

std::uint64_t StepTimeMs() {
    const Player& play = gReplay.play;
    std::uint64_t ms = play.timeMs;
    const auto& lines = play.session.lines;
    for (std::size_t i = play.next; i < lines.size() && lines[i].step <= gReplay.step; ++i)
        if (lines[i].kind == 't') ms = lines[i].a;
    return ms;
}

void PlayStepBegin() {
    if (gStopSignal != 0) {
        Verdict& v = gReplay.verdict;
        v.matched = false;
        v.stopped = true;
        v.message = "replay stopped by signal " + std::to_string(gStopSignal) + " at step " +
                    std::to_string(gReplay.step);
        throw machine::ProgramExit{128 + gStopSignal};
    }
    const std::uint64_t end = gReplay.play.session.endStep;
    if (gReplay.step > end)
        Diverge("the game goes on past the end of the recording (step " + std::to_string(end) +
                ")");
}

void PlayStepEnd() {
    ApplyDueLines(false);
    gReplay.reads = 0;
    const Player& play = gReplay.play;
    if (play.poke && gReplay.step == play.pokeStep)
        machine::M().vga[play.pokeOffset] = static_cast<std::uint8_t>(play.pokeValue ^ 0xFF);
    // The recording checked no screen at the step it was ended on.
    if (play.outsideEnd) throw machine::ProgramExit{play.outsideStatus};
    if (gReplay.step % kScreenEvery == 0 && play.screenKnown &&
        (ScreenHash() & 0xFFFFFFFFu) != play.screen)
        Diverge("the screen differs from the recording");
}

void PlayFileWritten(const std::string& upper, std::uint64_t hash) {
    auto& lines = gReplay.play.session.lines;
    const std::uint64_t step = gReplay.step;
    // Lines due before the write (earlier steps' input, reads) are applied already.
    std::size_t i = gReplay.play.next;
    while (i < lines.size() && lines[i].step <= step && lines[i].kind != 'w') ++i;
    if (i >= lines.size() || lines[i].kind != 'w' || lines[i].step != step ||
        gReplay.play.session.names[lines[i].a] != upper)
        Diverge("the replay wrote " + upper + "; the recording did not");
    if (lines[i].b != hash) Diverge(upper + " differs from the recording");
    // Mark it written: the same line never matches twice.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---- The verdict ----------------------------------------------------------------------------

void PlayEnd(int status) {
    gReplay.mode = Mode::Off;
    Verdict& v = gReplay.verdict;
    if (!v.message.empty()) return; // diverged or stopped already
    const Player& play = gReplay.play;
    const Session& s = play.session;
    auto diverged = [&](const std::string& what) {
        v.message = "replay diverged at step " + std::to_string(gReplay.step) + ": " + what;
    };
    const bool wrotePending = std::any_of(
        s.lines.begin() + static_cast<std::ptrdiff_t>(std::min(play.next, s.lines.size())),
        s.lines.end(), [](const Line& l) { return l.kind == 'w'; });
    if (gReplay.step != s.endStep || (status & 255) != s.endStatus) {
        diverged("the program ended with status " + std::to_string(status & 255) +
                 "; the recording ends at step " + std::to_string(s.endStep) + " with status " +
                 std::to_string(s.endStatus));
        return;
    }
    if (ScreenHash() != s.screen) {
        diverged("the final screen differs from the recording");
        return;
    }
    if (wrotePending) {
        diverged("a file the recording wrote was not written");
        return;
    }
    for (const auto& [name, hash] : s.wrote) {
        const std::optional<std::string> bytes = ReadGameFile(name, kMaxGameFile);
        if (!bytes || BytesHash(*bytes) != hash) {
            diverged(name + " differs from the recording at the end");
            return;
        }
    }
    v.matched = true;
    v.message = "replay matched";
}

} // namespace replay
