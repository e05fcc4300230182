// Exact replays: the recorder, the reader and the player.
#include "pc/replay/replay.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace replay {

namespace {

namespace fs = std::filesystem;

// The files the game itself rewrites: they belong to the player, not to the game's data, so a
// recording carries them as the session found them.
constexpr const char* kPlayerFiles[] = {"BRIKFALL.SCO", "BRIKFALL.CFG"};
// The screen is compared every this many steps (about 0.7 s of play): often enough to tell
// where a replay went wrong, seldom enough to keep a recording small.
constexpr std::uint64_t kScreenEvery = 1024;
// No session runs this many steps (at 640 us a step, over twenty years).
constexpr std::uint64_t kMaxStep = 1ULL << 40;
// Playback reuses the last recorded time for input that follows within this many milliseconds, so
// WriteTime and StepTimeMs depend on the same rule.
constexpr std::uint64_t kTimeGrainMs = 100;
// LoadSession refuses a larger file, 256 MiB being the limit, before any line of it is parsed.
constexpr std::uintmax_t kMaxRecording = 256u << 20;
// A player's file larger than this is not one the game wrote.
constexpr std::size_t kMaxPlayerFile = 1 << 20;

// Checksums start from this value and are stored in recordings, so changing it, the prime or the
// mixing below makes existing recordings fail to match.
constexpr std::uint64_t kFnvBasis = 1469598103934665603ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// Takes the running hash as its first argument, so calls can be chained: the result of one block
// is passed in as the start of the next. With n at zero it returns h unchanged.
std::uint64_t Fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kFnvPrime;
    return h;
}

// A fast hash of a large block: eight bytes at a time.
std::uint64_t BlockHash(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        // The bytes are copied rather than read through a cast pointer, since p + i need not be
        // aligned for a 64-bit load.
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
        // Multiplying carries a change only towards the higher bits. This shift folds the high
        // bits back down, so that they can reach the low half, which is all that Hash8 keeps.
        h ^= h >> 29;
    }
    // Hashes the zero to seven bytes left over: for n = 20 the loop takes 16 and this takes the
    // last 4.
    return Fnv(h, p + i, n - i);
}

// Hashes what the current mode shows: pixels and palette in graphics, the character cells in text.
// Recorder and player both call it, so a change to what it covers breaks the match with recordings
// already made.
std::uint64_t ScreenHash() {
    const machine::State& s = machine::M();
    std::uint64_t h = kFnvBasis;
    // The mode goes in first, so a switch between text and graphics changes the hash by itself.
    const std::uint8_t mode = s.graphics ? 1 : 0;
    h = Fnv(h, &mode, 1);
    if (s.graphics) {
        h = BlockHash(h, s.vga.data(), s.vga.size());
        h = BlockHash(h, s.dac.data(), s.dac.size());
    } else {
        h = BlockHash(h, reinterpret_cast<const std::uint8_t*>(s.text.data()),
                      s.text.size() * sizeof(s.text[0]));
    }
    return h;
}

// Writes two lower-case digits for each byte, the form HexBytes reads back. Arguments, file
// contents and patterns go through it because the reader splits lines at blanks, which raw bytes
// may contain.
std::string Hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Pads to 16 digits with zeros. CheckData compares checksums as text, so a dropped leading zero
// would count as a difference. The buffer holds the 16 digits and the closing zero.
std::string Hash16(std::uint64_t h) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The screen checks are many: half the digits keep the file small, and still miss a change
// only once in four billion.
std::string Hash8(std::uint64_t h) {
    // Keeps the low 32 bits: 0123456789abcdef becomes 89abcdef. StepEnd masks its own hash with
    // 0xFFFFFFFF to compare the same half.
    return Hash16(h).substr(8);
}

// The whole of a file of the game's directory, or none when it cannot be read (or is huge).
std::optional<std::string> ReadGameFile(const std::string& name, std::size_t limit) {
    std::unique_ptr<std::FILE, DosFileCloser> f(DosOpen(name.c_str(), "rb"));
    if (!f) return std::nullopt;
    std::string bytes;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) {
        bytes.append(buf, n);
        // The size is tested after each block, so a file of exactly the limit is still accepted
        // and a larger one stops within 4096 bytes past it.
        if (bytes.size() > limit) return std::nullopt;
    }
    return bytes;
}

std::string Upper(std::string name) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char above 127 may have.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// A data file's checksum as the trailer gives it: "-" for a file that was not there.
std::string FileHash(const std::string& name) {
    // A file above 64 MiB also comes back as none and so gets "-", the same as one that is absent.
    const std::optional<std::string> bytes = ReadGameFile(name, 64u << 20);
    return bytes ? Hash16(Fnv(kFnvBasis, bytes->data(), bytes->size())) : "-";
}

// A directory listing's checksum, without regard to the directory's order.
std::uint64_t ListHash(std::vector<std::string> names) {
    // The names were passed by value, so sorting them leaves the caller's list in its order.
    std::sort(names.begin(), names.end());
    std::uint64_t h = kFnvBasis;
    // The closing zero of each name is hashed too, which keeps the boundaries: AB, C and A, BC
    // give different checksums.
    for (const std::string& n : names) h = Fnv(h, n.c_str(), n.size() + 1);
    return h;
}

// Compares letter for letter with the upper-case table, so the caller must pass the name in upper
// case.
bool IsPlayerFile(const std::string& upperName) {
    return std::any_of(std::begin(kPlayerFiles), std::end(kPlayerFiles),
                       [&](const char* p) { return upperName == p; });
}

// These words are the ones ReadSession accepts on the mouse line; a new setup has to be added in
// both places.
const char* MouseName(machine::MouseSetup m) {
    switch (m) {
    case machine::MouseSetup::Present: return "present";
    case machine::MouseSetup::NullVector: return "null";
    case machine::MouseSetup::IretVector: return "iret";
    case machine::MouseSetup::ResetFails: return "reset-fails";
    }
    return "present";
}

// ---- Shared state ----------------------------------------------------------------------------

struct Recorder {
    // The same lines go to each open file, so several copies of a recording can be kept at once.
    std::vector<std::FILE*> out;
    std::uint64_t startUs = 0;
    // The largest value means that no time line has been written yet.
    std::uint64_t lastMs = std::numeric_limits<std::uint64_t>::max();
    // This and the next two hold the value last written for each kind of read. They start empty,
    // so the first read is written whatever its value, and later ones only when they differ.
    std::optional<std::uint32_t> seconds;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> clock;
    std::optional<std::uint32_t> freeMemory;
    std::uint64_t screen = 0;
    bool screenLogged = false;
    std::vector<std::string> written; // upper-case names, first write first
    std::vector<std::string> read;    // data files the game opened, first open first
    std::vector<std::pair<std::string, std::uint64_t>> lists; // pattern, sorted names' hash
};

// The playback side. Lines before next have been applied and their effects live in the fields
// below, so a read without a line of its own gets the value of the last one.
struct Player {
    Session session;
    bool realSpeed = false;
    std::uint64_t startUs = 0;
    std::size_t next = 0; // next line to apply
    // The latest values each kind of read has given, as of the current step.
    std::uint32_t seconds = 0;
    std::uint32_t clockSeconds = 0;
    std::uint16_t clockMs = 0;
    std::uint32_t freeMemory = 0;
    std::uint64_t timeMs = 0; // latest t
    std::uint64_t screen = 0; // latest v
    bool screenKnown = false;
    // True only while ApplyDueLines carries out a line; InputBlocked uses it to let recorded input
    // through while other input is held back.
    bool applying = false;
    // Set by a q line and acted on in StepEnd, once the other lines due in that step have been
    // applied.
    bool outsideEnd = false;
    int outsideStatus = 0;
    std::uint64_t pokeStep = 0;
    std::size_t pokeOffset = 0;
    std::uint8_t pokeValue = 0;
    bool poke = false;
};

enum class Mode { Off, Record, Play };
Mode gMode = Mode::Off;
// Counts from 1 at the first StepBegin; 0 stands for what the game does before that. Recorder and
// player share it, and it is the key by which lines find their moment.
std::uint64_t gStep = 0;
// Together with gStep this numbers a read. The hooks raise it in playback as well as in recording,
// so that both sides count the same reads alike.
std::uint32_t gReads = 0; // reads of the current step so far
Recorder gRec;
Player gPlay;
Verdict gVerdict;
// gScratch is non-empty exactly while the replay runs in its copy; LeaveScratchFolder relies on
// that.
std::string gScratch, gReturnTo;
pcfile::Folders gFoldersBefore; // restored when the replay leaves its copy

// ---- Recording ------------------------------------------------------------------------------

void Write(const std::string& line) {
    for (std::FILE* f : gRec.out) std::fputs(line.c_str(), f);
}

void Flush() {
    for (std::FILE* f : gRec.out) std::fflush(f);
}

// The first read of a step has no suffix and later ones have: in step 5 the keys run 5, 5:1, 5:2.
// ReadSession takes a missing suffix as 0.
std::string StepKey() {
    std::string key = std::to_string(gStep);
    if (gReads > 0) key += ":" + std::to_string(gReads);
    return key;
}

// Input and outside ends carry the host time, for playback at the recorded pace. Within a tenth
// of a second the machine's own pacing keeps the time well enough (key repeats come faster).
void WriteTime() {
    const std::uint64_t ms = (host::NowUs() - gRec.startUs) / 1000;
    // The test for "none yet" must come first, because adding to the largest value would wrap
    // round. With the last line at 1200 ms, input at 1299 writes no time and input at 1300 does.
    if (gRec.lastMs == std::numeric_limits<std::uint64_t>::max() ||
        ms >= gRec.lastMs + kTimeGrainMs) {
        Write("t " + std::to_string(gStep) + " " + std::to_string(ms) + "\n");
        gRec.lastMs = ms;
    }
}

// The time goes out before the input it belongs to, so the reader meets the two in the order in
// which they apply.
void WriteInput(const std::string& rest) {
    WriteTime();
    Write(rest);
}

void CheckScreenRecording() {
    const std::uint64_t h = ScreenHash();
    // An unchanged screen writes nothing, and the player then goes on comparing with the last v
    // line. If the screen is the same at steps 1024 and 2048, only 1024 has a line, but both are
    // checked.
    if (!gRec.screenLogged || h != gRec.screen) {
        Write("v " + std::to_string(gStep) + " " + Hash8(h) + "\n");
        gRec.screen = h;
        gRec.screenLogged = true;
    }
}

void CloseRecording() {
    for (std::FILE* f : gRec.out) std::fclose(f);
    gRec.out.clear();
}

// ---- Playback -------------------------------------------------------------------------------

[[noreturn]] void Diverge(const std::string& what) {
    // Keeps the first message, so a later divergence cannot hide the cause. The exception ends the
    // program with status 1, and ProgramEnded leaves a verdict that already has a message as it
    // is.
    if (gVerdict.message.empty())
        gVerdict.message = "replay diverged at step " + std::to_string(gStep) + ": " + what;
    gVerdict.matched = false;
    throw machine::ProgramExit{1};
}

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

// readsOnly: a read is being made; applies the reads up to this one. Otherwise the step ends:
// applies what came before and during it.
void ApplyDueLines(bool readsOnly) {
    // Lines are taken strictly in file order, and next moves only after a line has been applied.
    // ReadSession has made sure that steps do not go backwards, so the first line not yet due ends
    // the loop.
    auto& lines = gPlay.session.lines;
    while (gPlay.next < lines.size()) {
        const Line& l = lines[gPlay.next];
        if (readsOnly) {
            // A line that is not a read also stops here, even if it is overdue, so a read cannot
            // pull input or a file write out of its turn.
            if (!IsRead(l.kind) || !Before(l, gStep, gReads)) break;
        } else if (l.step > gStep || (l.step == gStep && !DuringStep(l.kind))) {
            break;
        }
        machine::State& m = machine::M();
        gPlay.applying = true;
        switch (l.kind) {
        case 't': gPlay.timeMs = l.a; break;
        case 'k':
            if (!machine::KeyStore(static_cast<std::uint16_t>(l.a))) {
                // Diverge throws, so the flag must be cleared before it; the line at the end of
                // the loop would not be reached.
                gPlay.applying = false;
                Diverge("the key buffer is full where the recording's was not");
            }
            break;
        case 'm':
            m.mouse.x = static_cast<int>(l.a);
            m.mouse.y = static_cast<int>(l.b);
            break;
        case 'b': machine::MouseButton(static_cast<int>(l.a), l.b != 0); break;
        case 's': gPlay.seconds = static_cast<std::uint32_t>(l.a); break;
        case 'c':
            gPlay.clockSeconds = static_cast<std::uint32_t>(l.a);
            gPlay.clockMs = static_cast<std::uint16_t>(l.b);
            break;
        case 'f': gPlay.freeMemory = static_cast<std::uint32_t>(l.a); break;
        case 'v':
            gPlay.screen = l.a;
            gPlay.screenKnown = true;
            break;
        case 'w':
            // FileWritten removes the lines it has matched, so a w line that is still here belongs
            // to an earlier step whose write did not happen. Diverge does not return, hence no
            // break.
            gPlay.applying = false;
            Diverge("the recording wrote " + l.name + " here; the replay did not");
        case 'q':
            gPlay.outsideEnd = true;
            gPlay.outsideStatus = static_cast<int>(l.a);
            break;
        // Kinds without an effect are passed over; ReadSession has already turned away letters it
        // does not know.
        default: break;
        }
        gPlay.applying = false;
        ++gPlay.next;
    }
}

// Whether the current step has input or an outside end in the recording.
bool StepHasInput() {
    const auto& lines = gPlay.session.lines;
    for (std::size_t i = gPlay.next; i < lines.size() && lines[i].step <= gStep; ++i)
        if (lines[i].step == gStep && std::strchr("kmbq", lines[i].kind) != nullptr) return true;
    return false;
}

// The time of the current step's input: the latest t at or before it.
std::uint64_t StepTimeMs() {
    std::uint64_t ms = gPlay.timeMs;
    const auto& lines = gPlay.session.lines;
    for (std::size_t i = gPlay.next; i < lines.size() && lines[i].step <= gStep; ++i)
        if (lines[i].kind == 't') ms = lines[i].a;
    return ms;
}

// ---- Reading --------------------------------------------------------------------------------

bool Number(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    // Twenty digits are enough for the largest 64-bit value. Signs and blanks are refused by the
    // digit test below.
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (value > (max - d) / 10) return false;
        value = value * 10 + d;
    }
    return true;
}

bool HexNumber(const std::string& text, std::uint64_t& value) {
    // Sixteen digits fill 64 bits exactly, so the shift below cannot push anything out. Upper-case
    // digits are refused, since the recorder writes lower case only.
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (char c : text) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    return true;
}

bool HexBytes(const std::string& text, std::string& bytes) {
    // An odd number of digits cannot be whole bytes. The size is checked before decoding, so an
    // overlong text costs no work.
    if (text.size() % 2 != 0 || text.size() / 2 > kMaxPlayerFile) return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint64_t v = 0;
        if (!HexNumber(text.substr(i, 2), v)) return false;
        bytes += static_cast<char>(v);
    }
    return true;
}

// Allows twelve characters, the length of an 8.3 name with its dot. EnterScratchFolder joins these
// names to its folder, and without separators or ".." they cannot point elsewhere.
bool SafeFileName(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos;
}

// Splits at any run of white space, so a carriage return at the end of a line does no harm.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

} // namespace

// ---- Reading --------------------------------------------------------------------------------

bool ReadSession(std::istream& in, Session& s, std::string& error) {
    // The session is cleared first, and on failure it may be left partly filled; the caller should
    // use it only when the result is true.
    s = Session{};
    std::string raw;
    int lineNo = 0;
    // The file is read in order: header lines up to "start", then the body up to "end", then the
    // trailer. Each part accepts its own words only.
    enum { Header, Body, End, Done } part = Header;
    bool sawScreen = false;
    std::uint64_t lastStep = 0;
    std::uint32_t lastSub = 0;
    auto fail = [&](const std::string& what) {
        error = "line " + std::to_string(lineNo) + ": " + what;
        return false;
    };
    while (true) {
        raw.clear();
        if (!std::getline(in, raw)) break;
        ++lineNo;
        // getline reaches the end of the file here only if the last line has no newline, which is
        // the mark of a recording broken off in mid-line. A complete file fails in the next
        // getline instead.
        if (in.eof()) return fail("cut short (no end of line)");
        // The longest valid line is an init line with a full player file, two digits a byte; the
        // 64 covers the keyword, the name and the blanks.
        if (raw.size() > 2 * kMaxPlayerFile + 64) return fail("line too long");
        const std::vector<std::string> w = Words(raw);
        if (lineNo == 1) {
            if (w.size() != 2 || w[0] != "brikfall-replay") return fail("not a brikfall replay");
            if (w[1] != std::to_string(kVersion))
                return fail("replay version " + w[1] + "; this build plays version " +
                            std::to_string(kVersion));
            continue;
        }
        if (w.empty()) return fail("empty line");
        const std::string& k = w[0];
        if (part == Header) {
            if (k == "mouse" && w.size() == 2) {
                if (w[1] == "present")
                    s.mouse = machine::MouseSetup::Present;
                else if (w[1] == "null")
                    s.mouse = machine::MouseSetup::NullVector;
                else if (w[1] == "iret")
                    s.mouse = machine::MouseSetup::IretVector;
                else if (w[1] == "reset-fails")
                    s.mouse = machine::MouseSetup::ResetFails;
                else
                    return fail("unknown mouse '" + w[1] + "'");
            } else if (k == "arg" && w.size() <= 2) {
                std::string bytes;
                // A bare "arg" is an empty argument, not a mistake; it must be kept, or the
                // arguments after it would move up.
                if (w.size() == 2 && !HexBytes(w[1], bytes)) return fail("garbled argument");
                s.args.push_back(bytes);
            } else if (k == "init" && (w.size() == 2 || w.size() == 3)) {
                std::string bytes;
                if (!SafeFileName(w[1])) return fail("bad file name");
                // An init line without contents means an empty file. That differs from "absent",
                // where no file is made at all.
                if (w.size() == 3 && !HexBytes(w[2], bytes)) return fail("garbled file contents");
                s.files.push_back({w[1], bytes});
            } else if (k == "absent" && w.size() == 2) {
                if (!SafeFileName(w[1])) return fail("bad file name");
                s.files.push_back({w[1], std::nullopt});
            } else if (k == "start" && w.size() == 1) {
                part = Body;
            } else {
                return fail("cannot read '" + raw + "'");
            }
            continue;
        }
        if (part == Done) return fail("text after the end");
        if (part == End) {
            // The screen line must come first in the trailer and only once; the three kinds below
            // are refused until it has been seen.
            if (k == "screen" && w.size() == 2 && !sawScreen) {
                if (!HexNumber(w[1], s.screen)) return fail("garbled checksum");
                sawScreen = true;
            } else if (k == "wrote" && w.size() == 3 && sawScreen) {
                std::uint64_t h = 0;
                if (!SafeFileName(w[1]) || !HexNumber(w[2], h)) return fail("garbled file record");
                s.wrote.emplace_back(w[1], h);
            } else if (k == "read" && w.size() == 3 && sawScreen) {
                std::uint64_t h = 0;
                if (!SafeFileName(w[1]) || (w[2] != "-" && !HexNumber(w[2], h)))
                    return fail("garbled data file record");
                // The checksum is kept as text, because "-" for a missing file is a valid value.
                // The line number is kept for the message CheckData may give.
                s.data.push_back({w[1], w[2], false, lineNo});
            } else if (k == "list" && w.size() == 3 && sawScreen) {
                std::string pattern;
                std::uint64_t h = 0;
                if (!HexBytes(w[1], pattern) || pattern.empty() || pattern.size() > 64 ||
                    !HexNumber(w[2], h))
                    return fail("garbled listing record");
                s.data.push_back({pattern, w[2], true, lineNo});
            } else {
                return fail("cannot read '" + raw + "'");
            }
            continue;
        }
        // Body: a kind, a step (with the read's number for reads), then the values.
        if (k.size() != 1 && k != "end") return fail("cannot read '" + raw + "'");
        if (w.size() < 2) return fail("missing step");
        Line l;
        l.kind = k == "end" ? 'e' : k[0];
        const std::string& stepText = w[1];
        // Only reads may carry a number after the colon: "s 5:2 100" is the third read of step 5,
        // while "k 5:2 1e61" is refused. Without a colon, substr takes the whole text.
        const std::size_t colon = stepText.find(':');
        const bool read = std::strchr("scf", l.kind) != nullptr;
        std::uint64_t sub = 0;
        if (!Number(stepText.substr(0, colon), kMaxStep, l.step))
            return fail("bad step '" + stepText + "'");
        if (colon != std::string::npos &&
            (!read || !Number(stepText.substr(colon + 1), 1000000, sub)))
            return fail("bad step '" + stepText + "'");
        l.sub = static_cast<std::uint32_t>(sub);
        // ApplyDueLines and the look-ahead functions stop at the first later step, so a line out
        // of order would be missed. Reads must also keep their order within a step.
        if (l.step < lastStep || (read && l.step == lastStep && l.sub < lastSub))
            return fail("step " + stepText + " goes backwards");
        // Read numbers start again with each step: 5:3 may be followed by 6, but not by 5:2.
        if (l.step > lastStep) lastSub = 0;
        lastStep = l.step;
        if (read) lastSub = l.sub;
        const std::size_t args = w.size() - 2;
        bool ok = false;
        switch (l.kind) {
        case 't':
        case 's':
        case 'f':
        case 'q':
            // The bounds fit the types ApplyDueLines casts to: 32 bits for s and f, and a
            // program's exit status for q.
            ok = args == 1 && Number(w[2], l.kind == 't' ? kMaxStep : 0xFFFFFFFFULL, l.a);
            if (l.kind == 'q') ok = ok && l.a <= 255;
            break;
        // A key is a 16-bit word in hexadecimal, and zero is refused as no key.
        case 'k': ok = args == 1 && HexNumber(w[2], l.a) && l.a != 0 && l.a <= 0xFFFF; break;
        // The pointer must lie within 640 by 200, counted from 0.
        case 'm': ok = args == 2 && Number(w[2], 639, l.a) && Number(w[3], 199, l.b); break;
        case 'b': ok = args == 2 && Number(w[2], 1, l.a) && Number(w[3], 1, l.b); break;
        case 'c':
            ok = args == 2 && Number(w[2], 0xFFFFFFFFULL, l.a) && Number(w[3], 999, l.b);
            break;
        case 'v': ok = args == 1 && HexNumber(w[2], l.a); break;
        case 'w':
            ok = args == 2 && SafeFileName(w[2]) && HexNumber(w[3], l.b);
            l.name = ok ? w[2] : "";
            break;
        // The end line is not stored among the lines; it sets the step and status that StepBegin
        // and ProgramEnded check, and the rest of the file is then read as the trailer.
        case 'e': {
            std::uint64_t status = 0;
            ok = args == 1 && Number(w[2], 255, status);
            if (!ok) break;
            s.endStep = l.step;
            s.endStatus = static_cast<int>(status);
            part = End;
            continue;
        }
        default: return fail("cannot read '" + raw + "'");
        }
        if (!ok) return fail("cannot read '" + raw + "'");
        s.lines.push_back(l);
    }
    if (lineNo == 0) {
        lineNo = 1;
        return fail("empty file, not a replay");
    }
    // A session without an end or a final screen cannot be judged. The number is raised by one to
    // point at the place where the next line should have been.
    if (part != End || !sawScreen) {
        ++lineNo;
        return fail("cut short: the recording has no end");
    }
    return true;
}

bool LoadSession(const std::string& path, Session& session, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (!in || ec) {
        error = path + ": cannot read";
        return false;
    }
    // Hours of play fit in a few megabytes; anything far larger is not a recording.
    if (size > kMaxRecording) {
        error = path + ": too large for a recording";
        return false;
    }
    if (!ReadSession(in, session, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

// Computes each checksum again from the files now in the DOS directory and stops at the first that
// differs. EnterCheckedScratchFolder calls it inside the copy, so it sees the files the replay
// will use.
bool CheckData(const Session& session, std::string& error) {
    for (const DataRecord& d : session.data) {
        const std::string here =
            d.listing ? Hash16(ListHash(DosFindFiles(d.name.c_str()))) : FileHash(d.name);
        if (here != d.hash) {
            error =
                "line " + std::to_string(d.line) + ": recorded with other game data (" +
                (d.listing ? "the files matching " + d.name + " differ)" : d.name + " differs)");
            return false;
        }
    }
    return true;
}

// ---- Recording ------------------------------------------------------------------------------

bool StartRecording(const std::vector<std::string>& paths, const std::vector<std::string>& args,
                    std::string& error) {
    // Closes what an earlier recording left open before the state is replaced; otherwise its files
    // could no longer be reached.
    CloseRecording();
    gRec = Recorder{};
    for (const std::string& p : paths) {
        std::FILE* f = std::fopen(p.c_str(), "w");
        if (f == nullptr)
            error = "cannot write " + p + ": " + std::strerror(errno);
        else
            gRec.out.push_back(f);
    }
    // Recording goes on if at least one file could be opened. The result is then still false and
    // error names a path that failed, so false does not mean that nothing is being recorded. The
    // caller must pass error in empty.
    if (gRec.out.empty()) return false;
    std::string header = "brikfall-replay " + std::to_string(kVersion) + "\n";
    header += std::string("mouse ") + MouseName(machine::M().mouse.setup) + "\n";
    for (const std::string& a : args) header += a.empty() ? "arg\n" : "arg " + Hex(a) + "\n";
    for (const char* name : kPlayerFiles) {
        const std::optional<std::string> bytes = ReadGameFile(name, kMaxPlayerFile);
        if (!bytes)
            header += std::string("absent ") + name + "\n";
        else if (bytes->empty())
            header += std::string("init ") + name + "\n";
        else
            header += std::string("init ") + name + " " + Hex(*bytes) + "\n";
    }
    header += "start\n";
    // The header is written before the mode is set, so no line from a hook can come ahead of
    // "start".
    Write(header);
    Flush();
    gMode = Mode::Record;
    gStep = 0;
    gReads = 0;
    // Times in the recording count from here, as the player counts them from its own start in
    // StartPlayback.
    gRec.startUs = host::NowUs();
    return error.empty();
}

// ---- Playback -------------------------------------------------------------------------------

bool EnterScratchFolder(const Session& session, std::string& error) {
    // Copies the game's data into a new folder, adds the player's files as the recording had them,
    // and makes that folder the current one. Pair it with LeaveScratchFolder.
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) {
        error = "cannot read the current directory";
        return false;
    }
    // mkdtemp replaces the six X in place, so templ holds the real path afterwards.
    std::string templ = (fs::temp_directory_path(ec) / "brikfall-replay-XXXXXX").string();
    if (ec || ::mkdtemp(templ.data()) == nullptr) {
        error = "cannot make a temporary folder";
        return false;
    }
    // Once a write has failed this stays false through later good ones; it is tested after both
    // loops.
    bool ok = true;
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(fs::path(templ) / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok = ok && static_cast<bool>(out);
    };
    for (const std::string& name : DosFindFiles("*")) {
        // The player's present files are left out, so one the recording calls absent is absent in
        // the copy too.
        if (IsPlayerFile(name)) continue;
        // A file that cannot be read is left out. If the recording has a checksum for it,
        // CheckData then finds "-" instead and refuses the replay.
        if (const std::optional<std::string> bytes = ReadGameFile(name, 64u << 20))
            put(name, *bytes);
    }
    for (const PlayerFile& f : session.files)
        if (f.bytes) put(f.name, *f.bytes);
    // Changing directory comes last, so on failure the process is still where it was and the
    // half-filled folder can simply be removed.
    if (!ok || ::chdir(templ.c_str()) != 0) {
        fs::remove_all(templ, ec);
        error = "cannot fill the temporary folder " + templ;
        return false;
    }
    gScratch = templ;
    gReturnTo = here.string();
    // The copy is the whole DOS directory for the replay: nothing reaches the player's folders.
    gFoldersBefore = pcfile::CurrentFolders();
    pcfile::SetFolders({templ, ""});
    return true;
}

void LeaveScratchFolder() {
    // Makes a second call, or one without a replay folder, do nothing.
    if (gScratch.empty()) return;
    pcfile::SetFolders(gFoldersBefore);
    // The process must be out of the folder before it is deleted. If it cannot go back, gScratch
    // stays set and a later call can try again.
    if (::chdir(gReturnTo.c_str()) != 0) return;
    std::error_code ec;
    fs::remove_all(gScratch, ec);
    gScratch.clear();
}

bool EnterCheckedScratchFolder(const Session& session, const std::string& path,
                               std::string& error) {
    if (!EnterScratchFolder(session, error)) return false;
    if (CheckData(session, error)) return true;
    // A failed check undoes the change of folder, so after false the caller has nothing to leave.
    LeaveScratchFolder();
    error = path + ": " + error;
    return false;
}

// Takes over the session and starts from step 0 with a fresh verdict. The mouse setup comes from
// the recording, whatever the machine had before.
void StartPlayback(Session session, bool realSpeed) {
    gPlay = Player{};
    gPlay.session = std::move(session);
    gPlay.realSpeed = realSpeed;
    gPlay.startUs = host::NowUs();
    gVerdict = Verdict{};
    gMode = Mode::Play;
    gStep = 0;
    gReads = 0;
    machine::M().mouse.setup = gPlay.session.mouse;
}

bool Playing() {
    return gMode == Mode::Play;
}

bool InputBlocked() {
    return gMode == Mode::Play && !gPlay.applying;
}

void StopByPlayer() {
    // Only the first verdict counts. This neither throws nor changes the mode: the game has to be
    // ended by the caller, and ProgramEnded then keeps the message.
    if (gMode != Mode::Play || !gVerdict.message.empty()) return;
    gVerdict.stopped = true;
    gVerdict.message = "replay stopped at step " + std::to_string(gStep);
}

const Verdict& Result() {
    return gVerdict;
}

// Call it after StartPlayback, which resets gPlay and would drop the request. An offset beyond the
// 64000 bytes of a 320 by 200 screen is moved to the last one.
void PokeVgaAt(std::uint64_t step, std::size_t offset, std::uint8_t value) {
    gPlay.poke = true;
    gPlay.pokeStep = step;
    gPlay.pokeOffset = std::min<std::size_t>(offset, 63999);
    gPlay.pokeValue = value;
}

// ---- Hooks ----------------------------------------------------------------------------------

void StepBegin() {
    if (gMode == Mode::Off) return;
    ++gStep;
    gReads = 0;
    if (gMode == Mode::Record) return;
    // Stops a replay that would run on for ever after the recorded end. The end step itself is
    // still allowed.
    if (gStep > gPlay.session.endStep)
        Diverge("the game goes on past the end of the recording (step " +
                std::to_string(gPlay.session.endStep) + ")");
}

void StepEnd() {
    if (gMode == Mode::Record) {
        // Checks fall on steps 1024, 2048 and so on; StepEnd in playback uses the same rule, so
        // both sides hash at the same moments.
        if (gStep % kScreenEvery == 0) CheckScreenRecording();
        // Reads made after the step, in the game's own code, are numbered from 0 again under the
        // same step.
        gReads = 0;
        return;
    }
    if (gMode != Mode::Play) return;
    // The lines come first: they bring in the v value for this step and the outside end that the
    // tests below use.
    ApplyDueLines(false);
    gReads = 0;
    if (gPlay.poke && gStep == gPlay.pokeStep)
        machine::M().vga[gPlay.pokeOffset] = static_cast<std::uint8_t>(gPlay.pokeValue ^ 0xFF);
    // The recording checked no screen at the step it was ended on.
    if (gPlay.outsideEnd) throw machine::ProgramExit{gPlay.outsideStatus};
    if (gStep % kScreenEvery == 0 && gPlay.screenKnown &&
        (ScreenHash() & 0xFFFFFFFFu) != gPlay.screen)
        Diverge("the screen differs from the recording");
}

// Returns 0 when nothing needs waiting for: at full speed, or in a step without input. Otherwise,
// with a start at 1000000 us and a recorded time of 2500 ms, it gives 3500000.
std::uint64_t StepDueUs() {
    if (gMode != Mode::Play || !gPlay.realSpeed || !StepHasInput()) return 0;
    return gPlay.startUs + StepTimeMs() * 1000;
}

// Decides how long a wait in the current step may last. Recorded input ends an endless wait or one
// that a key can end: at once at full speed, at its recorded time at real speed. Other waits keep
// at least their own deadline.
std::uint64_t PlaybackDeadline(std::uint64_t deadlineUs, bool stopWhenKey) {
    const bool forever = deadlineUs == std::numeric_limits<std::uint64_t>::max();
    if (!StepHasInput()) {
        // With neither a deadline nor input to come, the wait could not end, so it is reported as
        // a divergence.
        if (forever) Diverge("the game waits for input the recording does not have");
        return deadlineUs;
    }
    if (!gPlay.realSpeed) return forever || stopWhenKey ? host::NowUs() : deadlineUs;
    const std::uint64_t due = StepDueUs();
    return forever || stopWhenKey ? due : std::max(deadlineUs, due);
}

void KeyEntered(std::uint16_t word) {
    if (gMode != Mode::Record) return;
    char buf[48];
    std::snprintf(buf, sizeof buf, "k %llu %x\n", static_cast<unsigned long long>(gStep), word);
    WriteInput(buf);
}

void MouseMoved(int x, int y) {
    if (gMode != Mode::Record) return;
    WriteInput("m " + std::to_string(gStep) + " " + std::to_string(x) + " " + std::to_string(y) +
               "\n");
}

void MouseButtonChanged(int button, bool down) {
    if (gMode != Mode::Record) return;
    WriteInput("b " + std::to_string(gStep) + " " + std::to_string(button) + " " +
               (down ? "1" : "0") + "\n");
}

std::uint32_t ClockSecondsRead(std::uint32_t live) {
    std::uint32_t value = live;
    // Comparing with an empty optional counts as different, so the first read is written even if
    // the value is 0.
    if (gMode == Mode::Record && gRec.seconds != live) {
        Write("s " + StepKey() + " " + std::to_string(live) + "\n");
        gRec.seconds = live;
    } else if (gMode == Mode::Play) {
        // Applies the lines up to this read and then gives the latest value. If the recorder wrote
        // nothing because the value had not changed, the earlier one still holds.
        ApplyDueLines(true);
        value = gPlay.seconds;
    }
    // Counted after the read, so the key and the lines applied above use this read's own number.
    // All three kinds of read share the count.
    ++gReads;
    return value;
}

void ClockTimeRead(std::uint32_t& seconds, std::uint16_t& milliseconds) {
    if (gMode == Mode::Record) {
        // Seconds and milliseconds are compared as a pair, so a change in either writes both.
        const auto now = std::make_pair(seconds, milliseconds);
        if (gRec.clock != now) {
            Write("c " + StepKey() + " " + std::to_string(seconds) + " " +
                  std::to_string(milliseconds) + "\n");
            gRec.clock = now;
        }
    } else if (gMode == Mode::Play) {
        ApplyDueLines(true);
        seconds = gPlay.clockSeconds;
        milliseconds = gPlay.clockMs;
    }
    ++gReads;
}

std::uint32_t FreeMemoryRead(std::uint32_t live) {
    std::uint32_t value = live;
    if (gMode == Mode::Record && gRec.freeMemory != live) {
        Write("f " + StepKey() + " " + std::to_string(live) + "\n");
        gRec.freeMemory = live;
        Flush(); // the program is about to end on a fatal report
    } else if (gMode == Mode::Play) {
        ApplyDueLines(true);
        value = gPlay.freeMemory;
    }
    ++gReads;
    return value;
}

// Recording notes the checksum of each write; playback requires the same name and bytes in the
// same step, and in the same order within it.
void FileWritten(const char* name, std::span<const std::uint8_t> bytes) {
    const std::string upper = Upper(name);
    const std::uint64_t h = Fnv(kFnvBasis, bytes.data(), bytes.size());
    if (gMode == Mode::Record) {
        Write("w " + std::to_string(gStep) + " " + upper + " " + Hash16(h) + "\n");
        // Sends the lines out at once, so they are in the file even if the program is later cut
        // off.
        Flush();
        if (std::find(gRec.written.begin(), gRec.written.end(), upper) == gRec.written.end())
            gRec.written.push_back(upper);
        return;
    }
    if (gMode != Mode::Play) return;
    const auto& lines = gPlay.session.lines;
    // Lines due before the write (earlier steps' input, reads) are applied already.
    std::size_t i = gPlay.next;
    while (i < lines.size() && lines[i].step <= gStep && lines[i].kind != 'w') ++i;
    if (i >= lines.size() || lines[i].kind != 'w' || lines[i].step != gStep ||
        lines[i].name != upper)
        Diverge("the replay wrote " + upper + "; the recording did not");
    if (lines[i].b != h) Diverge(upper + " differs from the recording");
    // Mark it written: the same line never matches twice.
    gPlay.session.lines.erase(gPlay.session.lines.begin() + static_cast<std::ptrdiff_t>(i));
}

void FileOpenedForReading(const char* name) {
    if (gMode != Mode::Record || name == nullptr) return;
    const std::string upper = Upper(name);
    // The player's files are already in the header. Names that are too long or hold a blank or
    // separator are left out, since ReadSession would refuse their trailer line.
    if (IsPlayerFile(upper) || upper.size() > 12 ||
        upper.find_first_of(" /\\") != std::string::npos)
        return;
    if (std::find(gRec.read.begin(), gRec.read.end(), upper) == gRec.read.end())
        gRec.read.push_back(upper);
}

void DirectoryListed(const char* pattern, const std::vector<std::string>& names) {
    if (gMode != Mode::Record || pattern == nullptr) return;
    const std::string p = pattern;
    // The same limits as ReadSession sets on a pattern, so the trailer stays readable.
    if (p.empty() || p.size() > 64) return;
    // Only the first listing of a pattern is kept; later ones add nothing to the trailer.
    for (const auto& [known, h] : gRec.lists)
        if (known == p) return;
    std::vector<std::string> data;
    for (const std::string& n : names)
        if (!IsPlayerFile(n)) data.push_back(n);
    gRec.lists.emplace_back(p, ListHash(data));
}

void EndedFromOutside(int status) {
    if (gMode != Mode::Record) return;
    // The end from outside gets a time like any input, so that a replay at real speed reaches it
    // at the recorded moment.
    WriteTime();
    // Only the low eight bits are kept, so that -1 is written as 255; ReadSession accepts nothing
    // above that.
    Write("q " + std::to_string(gStep) + " " + std::to_string(status & 255) + "\n");
}

// In recording, writes the trailer and closes the files. In playback, gives the final verdict; it
// must run before LeaveScratchFolder, since it reads the files the replay wrote in the copy.
void ProgramEnded(int status) {
    if (gMode == Mode::Record) {
        gMode = Mode::Off; // the trailer's own reads are not the session's
        // The screen line goes ahead of the file records because ReadSession insists on that
        // order.
        std::string tail = "end " + std::to_string(gStep) + " " + std::to_string(status & 255) +
                           "\nscreen " + Hash16(ScreenHash()) + "\n";
        for (const std::string& name : gRec.written) {
            const std::optional<std::string> bytes = ReadGameFile(name, 64u << 20);
            const std::uint64_t h = bytes ? Fnv(kFnvBasis, bytes->data(), bytes->size()) : 0;
            tail += "wrote " + name + " " + Hash16(h) + "\n";
        }
        for (const std::string& name : gRec.read)
            tail += "read " + name + " " + FileHash(name) + "\n";
        for (const auto& [pattern, h] : gRec.lists)
            tail += "list " + Hex(pattern) + " " + Hash16(h) + "\n";
        Write(tail);
        CloseRecording();
        return;
    }
    if (gMode != Mode::Play) return;
    gMode = Mode::Off;
    if (!gVerdict.message.empty()) return; // diverged or stopped already
    const Session& s = gPlay.session;
    auto diverged = [&](const std::string& what) {
        gVerdict.message = "replay diverged at step " + std::to_string(gStep) + ": " + what;
    };
    // Matched writes have been erased, so a w line from next onwards is one the replay did not
    // make.
    const bool wrotePending = std::any_of(
        s.lines.begin() + static_cast<std::ptrdiff_t>(std::min(gPlay.next, s.lines.size())),
        s.lines.end(), [](const Line& l) { return l.kind == 'w'; });
    // The tests run from the broadest to the narrowest, and the first that fails gives the
    // message: the end step and status, the screen, missing writes, then the files' contents.
    if (gStep != s.endStep || (status & 255) != s.endStatus) {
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
    // The writes were compared one by one as they came; this compares what the files hold at the
    // end.
    for (const auto& [name, hash] : s.wrote) {
        const std::optional<std::string> bytes = ReadGameFile(name, 64u << 20);
        if (!bytes || Fnv(kFnvBasis, bytes->data(), bytes->size()) != hash) {
            diverged(name + " differs from the recording at the end");
            return;
        }
    }
    gVerdict.matched = true;
    gVerdict.message = "replay matched";
}

} // namespace replay
