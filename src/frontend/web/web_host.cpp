// The browser front-end: the page's clock, its keyboard and mouse, the canvas and the speaker.
//
// The game runs as one long call; its waits become asynchronous sleeps (ASYNCIFY) so that the
// page keeps drawing and handing over events. The page's modules (web/page: bridge.js) queue
// events and owns the canvas, the audio and the storage; this file decides what they mean.
#include "frontend/web/web_host.h"
#include "frontend/web/web_hall.h"
#include "frontend/web/web_keys.h"
#include "frontend/web/web_replay.h"
#include "frontend/web/web_shared.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_hints.h"
#include "pc/pc_keys.h"
#include "pc/pc_pointer.h"
#include "port/port_gamepad.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A sleep returns at least this often while anything happens; at a still screen, after the
// still lead. What the page wants of the game between its events (a pad connected, the hall's
// snapshot, the replay's controls) ends a sleep at once, as an event does.
constexpr double kLongestSleepMs = 100;

// How far paced checks run ahead of the page's clock before a sleep: a frame while anything
// happens; at a still screen outside a game (a menu waiting for a key, no pad to follow) a
// second (a slice less, so that one sleep covers it): every wake-up costs the page far more than
// the passes it runs, and the idle page wakes once a second. Input ends any sleep at once, its
// answer goes to the canvas as soon as it is drawn, and the passes come back to real time.
constexpr std::uint64_t kBusyLeadUs = machine::kMicrosPerFrame;
constexpr std::uint64_t kStillLeadUs = 1000000 - machine::kMicrosPerSlice;
constexpr double kLongestStillSleepMs = 1000;
constexpr std::uint64_t kStillAfterUs = 1000000;
std::uint64_t lastActivityUs = 0;
// The page's events and pads change only while the game sleeps (or waits for the files' lock):
// the passes between two sleeps read them once, instead of calling into the page at each pass.
bool pageRan = true;
bool padsFollowed = false; // a pad is connected: its state is read after every sleep

// The page's clocks, read once a paced pass: a pass asks for the time several times, each a call
// into the page, and a batch of passes between two sleeps runs ahead of real time anyway. Read
// afresh once the machine has gone on to its next pass, after the page ran (a sleep, the files'
// lock) or drew, and every few reads whatever happens, so that a loop watching the clock sees it
// move.
struct PageClock {
    bool fresh = false;
    std::uint64_t pacedUs = 0; // the pass it was read in
    int uses = 0;
    double ms = 0;
};
constexpr int kClockUses = 8;
PageClock pageClock;
// The calendar (which the game reads at every pass in a game, for its clock) goes with the page's
// clock between two runs of the page: read once after each, it moves as the clock does meanwhile.
bool calendarFresh = false;
double calendarAtMs = 0, calendarClockMs = 0;

// The page's event kinds, modifier bits, touch actions and the pads' slots are the page's
// numbers (web/page/shared.js; web_shared_check.cpp holds them to the port's).
using namespace webshared;
// Key identities of the touch controls' keys, apart from any physical key's and the pad's.
constexpr int kTouchKeyId = 0x20000;
constexpr std::uint16_t kEscWord = 0x011B;
// The game's pointer is drawn for a mouse, not under a finger (the page says which is in use).
bool pagePointerShown = true;

std::array<std::uint32_t, kScreenBytes> frame{}; // RGBA bytes, as the canvas takes them
std::bitset<256> keysDown;                       // by scan code: the key's identity
bool hostCursorHidden = false;
std::array<std::uint32_t, kScreenWidth * kScreenHeight>
    drawnFrame{}; // what the page's canvas holds
bool drawnOnce = false;

// clang-format off
EM_ASYNC_JS(void, web_sleep, (double ms), {
    await Module.brik.sleep(ms);
});

// The next queued event into numbers (kind first) and the key's code and key strings; returns
// the kind, 0 when the queue is empty.
EM_JS(int, web_next_event, (double* numbers, char* code, int codeSize, char* key, int keySize), {
    return Module.brik.nextEvent(numbers, code, codeSize, key, keySize);
});

// Rows firstRow..lastRow of the frame changed since the last one the page drew.
EM_JS(void, web_present, (const void* rgba, int hideCursor, int firstRow, int lastRow), {
    Module.brik.present(rgba, hideCursor, firstRow, lastRow);
});

EM_JS(void, web_speaker, (double atMs, int hertz), {
    Module.brik.speaker(atMs, hertz);
});

EM_JS(void, web_beep, (), {
    Module.brik.beep();
});

EM_JS(void, web_finish, (int status, const char* html), {
    Module.brik.finish(status, UTF8ToString(html));
});

// One copy of the game at a time rewrites the player's files, across the browser's tabs: the
// lock, then the stored files read afresh. Letting go waits for nothing (the page keeps the lock
// until the writes it started are stored or have failed).
EM_ASYNC_JS(void, web_lock_files, (), {
    await Module.brik.lockFiles();
});

EM_JS(void, web_unlock_files, (), {
    Module.brik.unlockFiles();
});

// The page's clocks, which stand still while the game is paused (a hidden tab).
EM_JS(double, web_clock_ms, (), {
    return Module.brik.clockMs();
});

EM_JS(double, web_calendar_ms, (), {
    return Module.brik.calendarMs();
});

// The pads' merged state into numbers (the buttons of port::PadButton, then the stick's x and
// y); 0 when no pad is connected.
EM_JS(int, web_read_pads, (double* numbers), {
    return Module.brik.readPads(numbers);
});

EM_JS(void, web_hints, (int inGame, int textEntry), {
    Module.brik.hints(inGame, textEntry);
});
// clang-format on

void KeyDownEvent(const char* code, const char* key, int mods) {
    webkeys::KeyDown k;
    k.code = code;
    k.key = key;
    k.shift = (mods & kModShift) != 0;
    k.ctrl = (mods & kModCtrl) != 0;
    k.alt = (mods & kModAlt) != 0;
    k.altGraph = (mods & kModAltGraph) != 0;
    k.numLock = (mods & kModNumLock) != 0;
    if (std::strcmp(code, "Pause") == 0 && k.ctrl) {
        // Ctrl-Break ends the program only while DOS checks for it.
        if (machine::M().breakCheck) throw machine::ProgramExit{1};
        return;
    }
    const std::uint8_t scan = webkeys::ScanForCode(code);
    const std::uint16_t word = webkeys::WordForKey(k);
    if (scan == 0 || word == 0) return;
    keysDown.set(scan);
    machine::KeyPress(word, scan);
}

void KeyUpEvent(const char* code) {
    const std::uint8_t scan = webkeys::ScanForCode(code);
    if (scan == 0 || !keysDown.test(scan)) return;
    keysDown.reset(scan);
    machine::KeyRelease(scan);
}

// A character the page's text field received: the key word a PC keyboard gives for it.
void TextEvent(const char* text) {
    const std::uint8_t c = pckeys::Cp437FromUtf8(text);
    if (c == 0) return;
    std::string code;
    if (c >= '0' && c <= '9') code = std::string("Digit") + static_cast<char>(c);
    if (c >= 'a' && c <= 'z') code = std::string("Key") + static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') code = std::string("Key") + static_cast<char>(c);
    if (c == ' ') code = "Space";
    const std::uint8_t scan = code.empty() ? 0 : webkeys::ScanForCode(code);
    machine::KeyStore(static_cast<std::uint16_t>(scan << 8 | c));
}

// A touch control: the player's key for the action, held while the finger is down (so the
// keyboard's repeat applies); the end control is Esc.
void TouchKeyEvent(int action, bool down) {
    if (action < 0 || action > kTouchEnd) return;
    const int id = kTouchKeyId + action;
    if (!down) {
        machine::KeyRelease(id);
        return;
    }
    const auto& keys = machine::Hints().keys;
    const std::uint16_t word =
        action == kTouchEnd ? kEscWord
                            : port::PadWordForEntry(keys[static_cast<std::size_t>(action)], action);
    if (word != 0) machine::KeyPress(word, id);
}

void NoteActivity() {
    lastActivityUs = host::NowUs();
    machine::M().pacedLeadUs = kBusyLeadUs;
}

double PageClockMs() {
    PageClock& c = pageClock;
    const std::uint64_t paced = machine::M().pacedUs;
    if (c.fresh && c.pacedUs == paced && ++c.uses < kClockUses) return c.ms;
    c.fresh = true;
    c.pacedUs = paced;
    c.uses = 0;
    c.ms = web_clock_ms();
    return c.ms;
}

double PageCalendarMs() {
    const double clock = PageClockMs();
    if (!calendarFresh) {
        calendarFresh = true;
        calendarAtMs = web_calendar_ms();
        calendarClockMs = clock;
    }
    return calendarAtMs + std::max(0.0, clock - calendarClockMs);
}

// A drawing took time: the clock moved.
void ClocksMoved() {
    pageClock.fresh = false;
}

// The page ran (a sleep, the files' lock): its clocks moved, its calendar may have been set.
void PageRan() {
    pageRan = true;
    pageClock.fresh = false;
    calendarFresh = false;
}

// The game's hints as the page last heard them.
int shownInGame = -1, shownTextEntry = -1;
void TellHints() {
    const auto& h = machine::Hints();
    const int inGame = h.inGame ? 1 : 0;
    if (inGame == shownInGame && h.textEntry == shownTextEntry) return;
    shownInGame = inGame;
    shownTextEntry = h.textEntry;
    web_hints(inGame, h.textEntry);
}

void FeedPads() {
    std::array<double, kPadSlots> n{};
    padsFollowed = web_read_pads(n.data()) != 0;
    if (!padsFollowed) return;
    port::PadState state;
    for (std::size_t b = 0; b < state.buttons.size(); ++b) state.buttons[b] = n[b] != 0;
    const auto axis = [](double v) {
        return static_cast<int>(std::clamp(v, -1.0, 1.0) * (v < 0 ? 32768.0 : 32767.0));
    };
    state.stickX = axis(n[kPadStickX]);
    state.stickY = axis(n[kPadStickY]);
    port::PadFeed(state, host::NowUs());
}

// What the page shows of the game's state (its hints, the hall's offer), told before the page
// runs: it runs only while the game sleeps or waits for the files' lock, so no pass sooner needs
// the calls into it. The hall's request is looked at after the page ran.
void TellPage() {
    webhall::Poll();
    TellHints();
}

void LockPlayerFiles(const std::string&) {
    TellPage();
    web_lock_files();
    PageRan();
}

void UnlockPlayerFiles(const std::string&) {
    web_unlock_files();
}

void ReleaseAllKeys() {
    for (std::size_t id = 0; id < keysDown.size(); ++id)
        if (keysDown.test(id)) machine::KeyRelease(static_cast<int>(id));
    keysDown.reset();
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<char> ReadBytes(const std::string& path) {
    std::vector<char> bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<long>(n));
    std::fclose(in);
    return bytes;
}

// Names the game itself writes: what the player made of them is theirs.
bool PlayersKind(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    return ext == ".CFG" || ext == ".SCO" || ext == ".ZNE";
}

} // namespace

namespace webhost {

void DropOldDataCopies() {
    DIR* dir = ::opendir(kDataDir);
    if (dir == nullptr) return;
    bool dropped = false;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const std::string shipped = std::string(kDataDir) + "/" + name;
        const std::string copy = std::string(kPlayerDir) + "/" + name;
        if (!IsFile(shipped) || !IsFile(copy)) continue;
        if (PlayersKind(name) && ReadBytes(copy) != ReadBytes(shipped)) continue;
        if (::unlink(copy.c_str()) == 0) dropped = true;
    }
    ::closedir(dir);
    (void)dropped; // the page stores each removal as it happens
}

void Start() {
    pcfile::SetLockHooks({LockPlayerFiles, UnlockPlayerFiles});
    // A frame's worth of slices in one go between sleeps: every wake-up of the page costs far more
    // than the window's. The page's events end a sleep at once, and a change is shown as soon as
    // it is drawn (the answer to a key without waiting for its frame slot), as in the window.
    machine::M().pacedLeadUs = kBusyLeadUs;
    machine::M().presentAtOnce = true;
}

void Finish(int status) {
    TellPage();
    const std::string html = machine::M().textEntered ? TextScreenHtml() : std::string();
    web_finish(status, html.c_str());
}

} // namespace webhost

namespace host {

std::uint64_t NowUs() {
    return webreplay::MachineUs(static_cast<std::uint64_t>(PageClockMs() * 1000.0));
}

std::uint64_t CalendarUs() {
    return static_cast<std::uint64_t>(PageCalendarMs() * 1000.0);
}

void SleepUntil(std::uint64_t deadlineUs, machine::WaitKind) {
    const std::uint64_t now = NowUs();
    if (deadlineUs <= now) return;
    const double longest =
        machine::M().pacedLeadUs == kStillLeadUs ? kLongestStillSleepMs : kLongestSleepMs;
    TellPage();
    // The page's events end the sleep early (the glue wakes it).
    web_sleep(std::min(longest, webreplay::PageMsFor(deadlineUs - now)));
    PageRan();
}

void PumpEvents() {
    std::array<double, kEventNumbers> n{};
    std::array<char, kEventTextBytes> code{};
    std::array<char, kEventTextBytes> key{};
    if (!pageRan) return;
    pageRan = false;
    TellPage();
    webreplay::Poll();
    FeedPads();
    for (;;) {
        const int kind = web_next_event(n.data(), code.data(), static_cast<int>(code.size()),
                                        key.data(), static_cast<int>(key.size()));
        if (kind != kEventNone) NoteActivity();
        switch (kind) {
        case kEventNone: {
            const bool still = !machine::Hints().inGame && keysDown.none() && !padsFollowed &&
                               host::NowUs() - lastActivityUs >= kStillAfterUs;
            machine::M().pacedLeadUs = still ? kStillLeadUs : kBusyLeadUs;
            return;
        }
        case kEventKeyDown: KeyDownEvent(code.data(), key.data(), static_cast<int>(n[1])); break;
        case kEventKeyUp: KeyUpEvent(code.data()); break;
        case kEventMouseMove:
        case kEventMouseButton:
            // n: kind, x, y, picture width, picture height (page pixels), button, down.
            machine::MouseMoveTo(machine::ScreenCellAt(n[1], n[3], kScreenWidth),
                                 machine::ScreenCellAt(n[2], n[4], kScreenHeight));
            if (kind == kEventMouseButton) machine::MouseButton(static_cast<int>(n[5]), n[6] != 0);
            break;
        case kEventBlur: ReleaseAllKeys(); break;
        case kEventText: TextEvent(key.data()); break;
        case kEventTouchKey: TouchKeyEvent(static_cast<int>(n[1]), n[2] != 0); break;
        case kEventPointerShown:
            if (pagePointerShown != (n[1] != 0)) machine::M().windowChanged = true;
            pagePointerShown = n[1] != 0;
            break;
        default: break;
        }
    }
}

void Present(const std::array<std::uint8_t, kScreenBytes>& vga,
             const std::array<std::uint8_t, 768>& dac, bool pointerShown, int pointerX,
             int pointerY) {
    const auto palette = machine::DacPalette(dac, machine::PixelOrder::Abgr);
    std::transform(vga.begin(), vga.end(), frame.begin(),
                   [&palette](std::uint8_t c) { return palette[c]; });
    if (pointerShown && pagePointerShown)
        machine::DrawPointer(frame, kScreenWidth, pointerX, pointerY);
    // Only one pointer over the picture: the driver's.
    hostCursorHidden = pointerShown;
    // Only the rows that changed go to the canvas.
    int first = 0, last = kScreenHeight - 1;
    const auto row = [](const auto& f, int y) { return f.data() + y * kScreenWidth; };
    const std::size_t rowBytes = kScreenWidth * sizeof(std::uint32_t);
    if (drawnOnce) {
        while (first < kScreenHeight &&
               std::memcmp(row(frame, first), row(drawnFrame, first), rowBytes) == 0)
            ++first;
        // Nothing changed (the pointer's box hid what did): the page only updates the cursor.
        while (last > first && std::memcmp(row(frame, last), row(drawnFrame, last), rowBytes) == 0)
            --last;
    }
    if (first <= last) NoteActivity();
    if (first <= last)
        std::copy(frame.begin() + first * kScreenWidth, frame.begin() + (last + 1) * kScreenWidth,
                  drawnFrame.begin() + first * kScreenWidth);
    drawnOnce = true;
    web_present(frame.data(), hostCursorHidden ? 1 : 0, first, last);
    ClocksMoved();
}

void GraphicsModeEntered() {}

void SpeakerChanged(std::uint64_t atUs, std::uint16_t hertz) {
    if (!webreplay::Audible()) hertz = 0;
    web_speaker(static_cast<double>(atUs) / 1000.0, hertz);
}

void Beep() {
    web_beep();
}

void Shutdown() {}

} // namespace host
