// The host's keys, mouse, window and quit requests, fed into the emulated PC.
//
// A key's scan code follows its position on the keyboard, as the PC's did; its character follows
// the player's keyboard layout, as a DOS keyboard driver would have given it (the machine's
// translation, pc/pc_keys_translate.h, the page's too). The window's own keys and events are
// answered first, as in every other loop (sdl_window_keys.h).
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_keys.h"
#include "frontend/sdl/sdl_window_keys.h"
#include "pc/host.h"
#include "pc/pc_hints.h"
#include "pc/pc_keys_translate.h"
#include "pc/replay/replay.h"
#include "port/port_settings.h"

#include <atomic>
#include <bitset>
#include <csignal>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr std::uint64_t kEventReadIntervalUs = 2000;
// A menu with no input and no new frame for this long is still: the paced checks run far ahead
// between sleeps (input ends a sleep at once).
constexpr std::uint64_t kStillAfterUs = 1000000;

// Written by the handler on whichever thread the signal lands (the sending thread, SDL's audio
// thread), read by the main one: an atomic, which a volatile sig_atomic_t is not across threads.
std::atomic<int> signalSeen{0};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only use a lock-free atomic");
// The player closed the window, or a signal asked the program to end.
bool closeRequested = false;

extern "C" void OnSignal(int signal) {
    signalSeen.store(signal);
}

// A key that types a character, held back until SDL says which character the layout gives.
struct PendingKey {
    pckeys::HostKey key; // without the typed character
    int id;
};

std::optional<PendingKey> pending;
std::optional<SDL_Event> stashed;
bool wokeUp = false;
std::uint64_t lastInputUs = 0;
std::bitset<SDL_NUM_SCANCODES> keysDown;
// What the events asked of the window itself, done once they are all read.
bool menuWanted = false;
bool focusPauseWanted = false;

void Press(std::uint16_t word, int id) {
    if (word == 0) return;
    keysDown.set(static_cast<std::size_t>(id));
    machine::KeyPress(word, id);
}

// No text came with the key: the layout's key as SDL's key map gives it.
void FlushPending() {
    if (!pending) return;
    const PendingKey k = *pending;
    pending.reset();
    Press(pckeys::TranslateKey(k.key), k.id);
}

void TextArrived(const char* text) {
    if (!pending) return; // text without a key of ours (an input method's composition)
    PendingKey k = *pending;
    pending.reset();
    k.key.typed = text;
    Press(pckeys::TranslateKey(k.key), k.id);
}

void KeyDown(const SDL_KeyboardEvent& e) {
    const SDL_Scancode sc = e.keysym.scancode;
    if (sc == SDL_SCANCODE_PAUSE && (e.keysym.mod & KMOD_CTRL)) {
        // Ctrl-Break ends the program only while DOS checks for it.
        if (machine::M().breakCheck) throw machine::ProgramExit{1};
        return;
    }
    const pckeys::HostKey key = sdlhost::HostKeyOf(e.keysym);
    if (key.scan == 0) return;
    FlushPending();
    if (pckeys::TakesTypedCharacter(key)) {
        pending = PendingKey{key, sc};
        return;
    }
    Press(pckeys::TranslateKey(key), sc);
}

void KeyUp(const SDL_KeyboardEvent& e) {
    FlushPending();
    int id = e.keysym.scancode;
    if (id < 0 || id >= SDL_NUM_SCANCODES || !keysDown.test(static_cast<std::size_t>(id))) return;
    keysDown.reset(static_cast<std::size_t>(id));
    machine::KeyRelease(id);
}

void ReleaseAllKeys() {
    FlushPending();
    for (std::size_t id = 0; id < keysDown.size(); ++id)
        if (keysDown.test(id)) machine::KeyRelease(static_cast<int>(id));
    keysDown.reset();
    // A pad's key too: nothing repeats while the window is in the background.
    machine::KeyRelease(machine::M().keyboard.heldId);
}

void MouseAt(int windowX, int windowY) {
    int x = 0, y = 0;
    sdlhost::WindowToScreen(windowX, windowY, x, y);
    machine::MouseMoveTo(x, y);
}

// While a recording plays, the player's keys and mouse do not reach the game: Esc ends the
// replay, Tab held runs it eight times faster (the window's own keys still work).
void ReplayControl(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
    const SDL_Scancode sc = e.key.keysym.scancode;
    if (sc == SDL_SCANCODE_ESCAPE && e.type == SDL_KEYDOWN) {
        replay::StopByPlayer();
        throw machine::ProgramExit{0};
    } else if (sc == SDL_SCANCODE_TAB) {
        const int speed = e.type == SDL_KEYDOWN ? 8 : 1;
        if (speed == sdlhost::ClockSpeed()) return;
        sdlhost::SetClockSpeed(speed);
        // Back at real speed the tone the game holds sounds again.
        host::SpeakerChanged(host::NowUs(), machine::M().speakerHz);
    }
}

// The window's own part of an event; true when nothing is left for the game.
bool WindowPart(const SDL_Event& e) {
    if (e.type == SDL_WINDOWEVENT) FlushPending();
    switch (sdlhost::WindowOwnEvent(e)) {
    case sdlhost::WindowAsk::None: return false;
    case sdlhost::WindowAsk::Done: return true;
    case sdlhost::WindowAsk::Redrawn: {
        // The picture moved under a resting host pointer: the driver's follows it.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (SDL_GetMouseFocus() != nullptr) MouseAt(x, y);
        return true;
    }
    case sdlhost::WindowAsk::Close:
        closeRequested = true;
        machine::RequestQuit(0);
        return true;
    case sdlhost::WindowAsk::Menu: menuWanted = true; return true;
    case sdlhost::WindowAsk::FocusLost:
        ReleaseAllKeys();
        focusPauseWanted = port::ActiveSettings().pauseUnfocused;
        return true;
    case sdlhost::WindowAsk::FocusGained: focusPauseWanted = false; return true;
    }
    return true;
}

void Handle(const SDL_Event& e) {
    if (WindowPart(e)) return;
    if (replay::Playing()) return ReplayControl(e);
    switch (e.type) {
    case SDL_KEYDOWN:
        if (e.key.repeat) return; // the emulated keyboard repeats by itself
        KeyDown(e.key);
        return;
    case SDL_KEYUP: KeyUp(e.key); return;
    case SDL_TEXTINPUT: TextArrived(e.text.text); return;
    case SDL_MOUSEMOTION:
        FlushPending();
        MouseAt(e.motion.x, e.motion.y);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        FlushPending();
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) return;
        MouseAt(e.button.x, e.button.y);
        machine::MouseButton(e.button.button == SDL_BUTTON_LEFT ? 0 : 1,
                             e.type == SDL_MOUSEBUTTONDOWN);
        return;
    default: return;
    }
}

// Few wake-ups while nothing moves: at a menu (a game counts its falls in passes, which keep
// their short batches), nothing held, no pad to follow, no message fading, and neither input nor
// a new frame for a while.
void ChoosePacedLead(std::uint64_t now) {
    machine::State& m = machine::M();
    if (m.inputArrived || keysDown.any()) lastInputUs = now;
    const bool still = !machine::Hints().inGame && m.keyboard.heldWord == 0 && !replay::Playing() &&
                       !sdlhost::PadsOpen() &&
                       sdlhost::LayerNextChangeUs() == std::numeric_limits<std::uint64_t>::max() &&
                       now - lastInputUs >= kStillAfterUs &&
                       host::NowUs() >= m.presentedUs + kStillAfterUs;
    m.pacedLeadUs = still ? machine::kMicrosStillLead : machine::kMicrosPacedLead;
    sdlhost::SoundMayRest(still);
}

} // namespace

namespace sdlhost {

void InstallSignalHandlers() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void StashEvent(const SDL_Event& event) {
    if (!stashed) stashed = event;
}

bool EventStashed() {
    return stashed.has_value();
}

void MarkWakeUp() {
    wokeUp = true;
}

bool SignalArrived() {
    return signalSeen != 0;
}

int ExitStatusAfterGame(int status) {
    if (status != 0) return status;
    const int s = signalSeen;
    return s == SIGTERM ? 143 : s == SIGINT ? 130 : 0;
}

bool CloseRequested() {
    return closeRequested || signalSeen != 0;
}

void NoteCloseRequested() {
    closeRequested = true;
}

} // namespace sdlhost

namespace host {

void PumpEvents() {
    if (const int s = signalSeen.exchange(0)) {
        closeRequested = true;
        machine::RequestQuit(s == SIGTERM ? 143 : 130);
    }
    if (!sdlhost::WindowOpen()) return;
    // Paced checks come in bursts a few slices ahead of real time; reading the display
    // connection at each costs more than it brings. Every wake-up reads it, and so does a long
    // burst: a key is never more than a few milliseconds late, well inside one frame.
    static std::uint64_t lastReadUs = 0;
    std::uint64_t now = sdlhost::MonotonicUs();
    if (!stashed && !wokeUp && now - lastReadUs < kEventReadIntervalUs) return;
    lastReadUs = now;
    wokeUp = false;
    sdlhost::PadStart();
    if (stashed) {
        SDL_Event e = *stashed;
        stashed.reset();
        Handle(e);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    FlushPending();
    sdlhost::PadPoll(now);
    if (focusPauseWanted) {
        focusPauseWanted = false;
        sdlhost::HoldForFocus();
    }
    if (menuWanted) {
        menuWanted = false;
        ReleaseAllKeys();
        sdlhost::HoldForMenu();
    }
    sdlhost::LayerTick();
    ChoosePacedLead(now);
}

} // namespace host
