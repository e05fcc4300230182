// The machine's hooks: each one records, or plays back, or does nothing, as the mode says.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/replay/replay.h"
#include "pc/replay/replay_format.h"
#include "pc/replay/replay_state.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace replay {

using namespace format;

// Connects the running machine to the recorder and the player through one shared state, whose mode
// picks the path. StepBegin numbers the step, input and reads are tied to that number, and StepEnd
// closes it. Recording turns events into lines, while playback applies the recorded lines as they
// fall due and compares the results. Both modes must count steps and reads at the same points, or
// recorded lines would be applied at the wrong moment.
State gReplay;

void StepBegin() {
    if (gReplay.mode == Mode::Off) return;
    ++gReplay.step;
    // Reads are numbered afresh in each step, and again after StepEnd, in both modes alike.
    gReplay.reads = 0;
    if (gReplay.mode == Mode::Play) PlayStepBegin();
}

void StepEnd() {
    if (gReplay.mode == Mode::Record) {
        // The screen is noted at the end of steps 1024, 2048 and so on, the same point at which
        // PlayStepEnd compares it.
        if (gReplay.step % kScreenEvery == 0) RecordScreenCheck();
        gReplay.reads = 0;
        return;
    }
    if (gReplay.mode == Mode::Play) PlayStepEnd();
}

std::uint64_t StepDueUs() {
    if (gReplay.mode != Mode::Play || !gReplay.play.realSpeed || !StepHasInput()) return 0;
    // With playback started at 1,000,000 us and a recorded time of 250 ms, the input is due at
    // 1,250,000 us.
    return gReplay.play.startUs + StepTimeMs() * 1000;
}

std::uint64_t PlaybackDeadline(std::uint64_t deadlineUs, bool stopWhenKey) {
    const bool forever = deadlineUs == std::numeric_limits<std::uint64_t>::max();
    if (!StepHasInput()) {
        // With no deadline and no recorded input nothing could end this wait, so playback stops
        // here instead of hanging. Diverge throws and does not return.
        if (forever) Diverge("the game waits for input the recording does not have");
        return deadlineUs;
    }
    // Tells NoteHostTime to begin a new stretch at the next "t" line, so the time the player took
    // to respond is not counted as the recorded clock gaining.
    if (forever || stopWhenKey) gReplay.play.waitedForInput = true;
    // At full speed a wait that input can end is over at once, while a plain timed wait keeps its
    // deadline.
    if (!gReplay.play.realSpeed) return forever || stopWhenKey ? host::NowUs() : deadlineUs;
    const std::uint64_t due = StepDueUs();
    // A timed wait that input does not end lasts at least its own length: with a deadline of 5,000
    // us and input due at 8,000 us it ends at 8,000.
    return forever || stopWhenKey ? due : std::max(deadlineUs, due);
}

void KeyEntered(std::uint16_t word) {
    if (gReplay.mode != Mode::Record) return;
    char buf[48];
    std::snprintf(buf, sizeof buf, "k %llu %x\n", static_cast<unsigned long long>(gReplay.step),
                  word);
    RecordInput(buf);
}

void MouseMoved(int x, int y) {
    if (gReplay.mode != Mode::Record) return;
    RecordInput("m " + std::to_string(gReplay.step) + " " + std::to_string(x) + " " +
                std::to_string(y) + "\n");
}

void MouseButtonChanged(int button, bool down) {
    if (gReplay.mode != Mode::Record) return;
    RecordInput("b " + std::to_string(gReplay.step) + " " + std::to_string(button) + " " +
                (down ? "1" : "0") + "\n");
}

std::uint32_t ClockSecondsRead(std::uint32_t live) {
    std::uint32_t value = live;
    // Only a changed value is written. If three reads in step 5 give 10, 10 and 11, the last is
    // noted as "s 5:2 11", and playback keeps returning 10 until its own read number 2.
    if (gReplay.mode == Mode::Record && gReplay.rec.seconds != live) {
        RecordWrite("s " + RecordStepKey() + " " + std::to_string(live) + "\n");
        gReplay.rec.seconds = live;
    } else if (gReplay.mode == Mode::Play) {
        // Due lines are applied before the value is taken, so a change recorded for this very read
        // is already seen by it.
        ApplyDueLines(true);
        value = gReplay.play.seconds;
    }
    // Counts every read, even one that wrote no line, and shares the counter with the other two
    // kinds of read; otherwise the N in the recording would point at another read.
    ++gReplay.reads;
    return value;
}

void ClockTimeRead(std::uint32_t& seconds, std::uint16_t& milliseconds) {
    if (gReplay.mode == Mode::Record) {
        const auto now = std::make_pair(seconds, milliseconds);
        // Seconds and milliseconds are compared as a pair, so a change in either writes both.
        if (gReplay.rec.clock != now) {
            RecordWrite("c " + RecordStepKey() + " " + std::to_string(seconds) + " " +
                        std::to_string(milliseconds) + "\n");
            gReplay.rec.clock = now;
        }
    } else if (gReplay.mode == Mode::Play) {
        ApplyDueLines(true);
        seconds = gReplay.play.clockSeconds;
        milliseconds = gReplay.play.clockMs;
    }
    ++gReplay.reads;
}

std::uint32_t FreeMemoryRead(std::uint32_t live) {
    std::uint32_t value = live;
    if (gReplay.mode == Mode::Record && gReplay.rec.freeMemory != live) {
        RecordWrite("f " + RecordStepKey() + " " + std::to_string(live) + "\n");
        gReplay.rec.freeMemory = live;
        RecordFlush(); // the program is about to end on a fatal report
    } else if (gReplay.mode == Mode::Play) {
        ApplyDueLines(true);
        value = gReplay.play.freeMemory;
    }
    ++gReplay.reads;
    return value;
}

void FileWritten(const char* name, std::span<const std::uint8_t> bytes) {
    const std::string upper = Upper(name);
    const std::uint64_t h = Fnv(kFnvBasis, bytes.data(), bytes.size());
    if (gReplay.mode == Mode::Record) {
        RecordWrite("w " + std::to_string(gReplay.step) + " " + upper + " " + Hash16(h) + "\n");
        RecordFlush();
        std::vector<std::string>& written = gReplay.rec.written;
        if (std::find(written.begin(), written.end(), upper) == written.end())
            written.push_back(upper);
        return;
    }
    if (gReplay.mode != Mode::Play) return;
    std::vector<std::string>& written = gReplay.verdict.written;
    // The name is noted before the comparison, because PlayFileWritten throws on a difference and
    // the verdict should still list this file.
    if (std::find(written.begin(), written.end(), upper) == written.end()) written.push_back(upper);
    PlayFileWritten(upper, h);
}

void FileOpenedForReading(const char* name) {
    if (gReplay.mode != Mode::Record || name == nullptr) return;
    const std::string upper = Upper(name);
    if (IsPlayerFile(upper) || !GameFileName(upper)) return;
    // While a file is being met, an opening is not counted as one of the game's own reads.
    if (gReplay.rec.meeting) return;
    RecordMeet(upper);
    std::vector<std::string>& read = gReplay.rec.read;
    if (std::find(read.begin(), read.end(), upper) == read.end()) read.push_back(upper);
}

void FileAboutToBeWritten(const char* name) {
    if (gReplay.mode != Mode::Record || name == nullptr) return;
    const std::string upper = Upper(name);
    // Must run before the file is changed, since what it held can no longer be read afterwards.
    if (!IsPlayerFile(upper) && GameFileName(upper)) RecordMeet(upper);
}

void DirectoryListed(const char* pattern, const std::vector<std::string>& names) {
    if (gReplay.mode != Mode::Record || pattern == nullptr) return;
    const std::string p = pattern;
    if (p.empty() || p.size() > kMaxPattern) return;
    // Only the first search with a pattern is kept; later ones may already reflect files the
    // session itself wrote.
    for (const auto& [known, h] : gReplay.rec.lists)
        if (known == p) return;
    std::vector<std::string> data;
    for (const std::string& n : names)
        if (!IsPlayerFile(n)) data.push_back(n);
    gReplay.rec.lists.emplace_back(p, ListHash(data));
}

void EndedFromOutside(int status) {
    // Playback needs nothing here: a recorded "q" line makes PlayStepEnd end the program with the
    // recorded status.
    if (gReplay.mode == Mode::Record) RecordOutsideEnd(status);
}

void ProgramEnded(int status) {
    // PlayEnd switches the mode off before it judges, so a second call after playback does
    // nothing.
    if (gReplay.mode == Mode::Record)
        RecordEnd(status);
    else if (gReplay.mode == Mode::Play)
        PlayEnd(status);
}

} // namespace replay
