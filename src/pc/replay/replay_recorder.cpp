// Recording a session: the header (mouse, command line, the player's files), a line for each
// thing the game learns from outside as it happens, and the trailer at the end.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc_hex.h"
#include "pc/replay/replay.h"
#include "pc/replay/replay_format.h"
#include "pc/replay/replay_state.h"

#include <cerrno>
#include <cstring>

namespace replay {

using namespace format;

namespace {

// True when every file was written and closed without an error.
bool CloseRecording() {
    bool ok = true;
    for (std::FILE* f : gReplay.rec.out) {
        ok = ok && std::ferror(f) == 0;
        ok = std::fclose(f) == 0 && ok;
    }
    gReplay.rec.out.clear();
    return ok;
}

// Input and outside ends carry the host time, for playback at the recorded pace. Within a tenth
// of a second the machine's own pacing keeps the time well enough (key repeats come faster).
void WriteTime() {
    Recorder& rec = gReplay.rec;
    const std::uint64_t ms = (host::NowUs() - rec.startUs) / 1000;
    if (rec.lastMs == Recorder::kNone || ms >= rec.lastMs + kTimeGrainMs) {
        RecordWrite("t " + std::to_string(gReplay.step) + " " + std::to_string(ms) + "\n");
        rec.lastMs = ms;
    }
}

} // namespace

void RecordWrite(const std::string& text) {
    for (std::FILE* f : gReplay.rec.out) std::fputs(text.c_str(), f);
}

void RecordFlush() {
    for (std::FILE* f : gReplay.rec.out) std::fflush(f);
}

void RecordInput(const std::string& line) {
    WriteTime();
    RecordWrite(line);
}

void RecordOutsideEnd(int status) {
    WriteTime();
    RecordWrite("q " + std::to_string(gReplay.step) + " " + std::to_string(status & 255) + "\n");
}

void RecordScreenCheck() {
    Recorder& rec = gReplay.rec;
    const std::uint64_t h = ScreenHash();
    if (!rec.screenLogged || h != rec.screen) {
        RecordWrite("v " + std::to_string(gReplay.step) + " " + Hash8(h) + "\n");
        rec.screen = h;
        rec.screenLogged = true;
    }
}

void RecordMeet(const std::string& upper) {
    Recorder& rec = gReplay.rec;
    if (rec.meeting) return;
    for (const MetFile& m : rec.met)
        if (m.name == upper) return;
    rec.meeting = true;
    MetFile m{upper, FileHash(upper), ReadGameFile(upper, kMaxPlayerFile)};
    rec.meeting = false;
    if (m.hash == "-") m.bytes.reset();
    rec.met.push_back(std::move(m));
}

const MetFile* Met(const std::string& upper) {
    for (const MetFile& m : gReplay.rec.met)
        if (m.name == upper) return &m;
    return nullptr;
}

std::string RecordStepKey() {
    std::string key = std::to_string(gReplay.step);
    if (gReplay.reads > 0) key += ":" + std::to_string(gReplay.reads);
    return key;
}

namespace {

// The end records and the trailer, as the session stands now. The caller has turned recording
// off: the trailer's own reads are not the session's.
std::string Trailer(int status) {
    const Recorder& rec = gReplay.rec;
    std::string tail = "end " + std::to_string(gReplay.step) + " " + std::to_string(status & 255) +
                       "\nscreen " + Hash16(ScreenHash()) + "\n";
    for (const std::string& name : rec.written) {
        const std::optional<std::string> bytes = ReadGameFile(name, kMaxGameFile);
        tail += "wrote " + name + " " + Hash16(bytes ? BytesHash(*bytes) : 0) + "\n";
    }
    // A file the session created or replaced is put back as it found it before the replay.
    for (const std::string& name : rec.written) {
        const MetFile* m = Met(name);
        if (m == nullptr || IsPlayerFile(name)) continue;
        if (m->hash == "-")
            tail += "found " + name + " -\n";
        else if (m->bytes && m->bytes->empty())
            tail += "found " + name + "\n";
        else if (m->bytes)
            tail += "found " + name + " " + hex::Encode(*m->bytes) + "\n";
    }
    for (const std::string& name : rec.read) {
        const MetFile* m = Met(name);
        tail += "read " + name + " " + (m != nullptr ? m->hash : FileHash(name)) + "\n";
    }
    for (const auto& [pattern, h] : rec.lists)
        tail += "list " + hex::Encode(pattern) + " " + Hash16(h) + "\n";
    return tail;
}

} // namespace

void RecordEnd(int status) {
    gReplay.mode = Mode::Off;
    RecordWrite(Trailer(status));
    gReplay.rec.whole = CloseRecording();
}

std::string TrailerIfEndedNow(int status) {
    if (gReplay.mode != Mode::Record) return "";
    RecordFlush();
    gReplay.mode = Mode::Off;
    std::string tail =
        "q " + std::to_string(gReplay.step) + " " + std::to_string(status & 255) + "\n";
    tail += Trailer(status);
    gReplay.mode = Mode::Record;
    return tail;
}

bool RecordingWhole() {
    return gReplay.rec.whole;
}

bool StartRecording(const std::vector<std::string>& paths, const std::vector<std::string>& args,
                    std::string& error) {
    CloseRecording();
    gReplay.rec = Recorder{};
    for (const std::string& p : paths) {
        std::FILE* f = std::fopen(p.c_str(), "w");
        if (f == nullptr)
            error = "cannot write " + p + ": " + std::strerror(errno);
        else
            gReplay.rec.out.push_back(f);
    }
    if (gReplay.rec.out.empty()) return false;
    std::string header = "brikfall-replay " + std::to_string(kVersion) + "\n";
    header += std::string("mouse ") + MouseName(machine::M().mouse.setup) + "\n";
    for (const std::string& a : args)
        header += a.empty() ? "arg\n" : "arg " + hex::Encode(a) + "\n";
    for (const char* name : kPlayerFiles) {
        const std::optional<std::string> bytes = ReadGameFile(name, kMaxPlayerFile);
        if (!bytes)
            header += std::string("absent ") + name + "\n";
        else if (bytes->empty())
            header += std::string("init ") + name + "\n";
        else
            header += std::string("init ") + name + " " + hex::Encode(*bytes) + "\n";
    }
    header += "start\n";
    RecordWrite(header);
    RecordFlush();
    gReplay.mode = Mode::Record;
    gReplay.step = 0;
    gReplay.reads = 0;
    gReplay.rec.startUs = host::NowUs();
    return error.empty();
}

} // namespace replay
