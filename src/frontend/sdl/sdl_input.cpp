// The host's keys, mouse, window and quit requests, fed into the emulated PC.
//
// A key's scan code follows its position on the keyboard, as the PC's did; its character follows
// the player's keyboard layout, as a DOS keyboard driver would have given it.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"
#include "pc/pc_hints.h"
#include "pc/pc_keys.h"
#include "pc/replay/replay.h"
#include "port/port_settings.h"

#include <array>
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

// The settings menu's key. The game never reads F10 and its key screen cannot bind it (a function
// key types no character and is not one of the keys it names), so taking it away loses the
// player nothing.
constexpr SDL_Scancode kMenuKey = SDL_SCANCODE_F10;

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

// SDL scan code (USB usage) to PC set-1 make code; 0x80 marks the grey keys sent with E0.
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> kPcScan = [] {
    std::array<std::uint8_t, SDL_NUM_SCANCODES> t{};
    constexpr std::array<std::uint8_t, 26> letters{
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    for (std::size_t i = 0; i < letters.size(); ++i) t[SDL_SCANCODE_A + i] = letters[i];
    for (std::size_t i = 0; i < 10; ++i) t[SDL_SCANCODE_1 + i] = static_cast<std::uint8_t>(2 + i);
    t[SDL_SCANCODE_RETURN] = 0x1C;
    t[SDL_SCANCODE_ESCAPE] = 0x01;
    t[SDL_SCANCODE_BACKSPACE] = 0x0E;
    t[SDL_SCANCODE_TAB] = 0x0F;
    t[SDL_SCANCODE_SPACE] = 0x39;
    t[SDL_SCANCODE_MINUS] = 0x0C;
    t[SDL_SCANCODE_EQUALS] = 0x0D;
    t[SDL_SCANCODE_LEFTBRACKET] = 0x1A;
    t[SDL_SCANCODE_RIGHTBRACKET] = 0x1B;
    t[SDL_SCANCODE_BACKSLASH] = 0x2B;
    t[SDL_SCANCODE_NONUSHASH] = 0x2B;
    t[SDL_SCANCODE_SEMICOLON] = 0x27;
    t[SDL_SCANCODE_APOSTROPHE] = 0x28;
    t[SDL_SCANCODE_GRAVE] = 0x29;
    t[SDL_SCANCODE_COMMA] = 0x33;
    t[SDL_SCANCODE_PERIOD] = 0x34;
    t[SDL_SCANCODE_SLASH] = 0x35;
    t[SDL_SCANCODE_NONUSBACKSLASH] = 0x56;
    for (std::size_t i = 0; i < 10; ++i)
        t[SDL_SCANCODE_F1 + i] = static_cast<std::uint8_t>(0x3B + i);
    t[SDL_SCANCODE_F11] = 0x57;
    t[SDL_SCANCODE_F12] = 0x58;
    t[SDL_SCANCODE_INSERT] = 0xD2;
    t[SDL_SCANCODE_HOME] = 0xC7;
    t[SDL_SCANCODE_PAGEUP] = 0xC9;
    t[SDL_SCANCODE_DELETE] = 0xD3;
    t[SDL_SCANCODE_END] = 0xCF;
    t[SDL_SCANCODE_PAGEDOWN] = 0xD1;
    t[SDL_SCANCODE_RIGHT] = 0xCD;
    t[SDL_SCANCODE_LEFT] = 0xCB;
    t[SDL_SCANCODE_DOWN] = 0xD0;
    t[SDL_SCANCODE_UP] = 0xC8;
    t[SDL_SCANCODE_KP_DIVIDE] = 0xB5;
    t[SDL_SCANCODE_KP_MULTIPLY] = 0x37;
    t[SDL_SCANCODE_KP_MINUS] = 0x4A;
    t[SDL_SCANCODE_KP_PLUS] = 0x4E;
    t[SDL_SCANCODE_KP_ENTER] = 0x9C;
    constexpr std::array<std::uint8_t, 9> keypad{0x4F, 0x50, 0x51, 0x4B, 0x4C,
                                                 0x4D, 0x47, 0x48, 0x49};
    for (std::size_t i = 0; i < keypad.size(); ++i) t[SDL_SCANCODE_KP_1 + i] = keypad[i];
    t[SDL_SCANCODE_KP_0] = 0x52;
    t[SDL_SCANCODE_KP_PERIOD] = 0x53;
    // Modifiers, locks and keys the PC lacks stay 0: they give no key word.
    return t;
}();

// A key that types a character, held back until SDL says which character the layout gives.
struct PendingKey {
    std::uint16_t word;     // scan code high, the US character low
    std::uint16_t fallback; // without text from the layout (AltGr keys: the Alt word)
    int id;
    bool letterCase; // a letter key: Shift and Caps Lock choose the case
    bool shifted;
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
    keysDown.set(static_cast<std::size_t>(id));
    machine::KeyPress(word, id);
}

// No text came with the key: take the character the layout puts on the key, unshifted
// punctuation and letters only; other characters stay as a US keyboard types them.
void FlushPending() {
    if (!pending) return;
    PendingKey k = *pending;
    pending.reset();
    std::uint16_t word = k.fallback;
    if (word == k.word) {
        SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(k.id));
        if (k.letterCase && key >= 'a' && key <= 'z') {
            bool upper = k.shifted != ((SDL_GetModState() & KMOD_CAPS) != 0);
            word = static_cast<std::uint16_t>((word & 0xFF00) | (upper ? key - 'a' + 'A' : key));
        } else if (!k.shifted && key > 0x20 && key < 0x7F) {
            word = static_cast<std::uint16_t>((word & 0xFF00) | key);
        }
    }
    if (word != 0) Press(word, k.id);
}

void TextArrived(const char* text) {
    if (!pending) return; // text without a key of ours (an input method's composition)
    std::uint8_t c = pckeys::Cp437FromUtf8(text);
    if (c == 0) return FlushPending();
    PendingKey k = *pending;
    pending.reset();
    Press(static_cast<std::uint16_t>((k.word & 0xFF00) | c), k.id);
}

void KeyDown(const SDL_KeyboardEvent& e) {
    SDL_Scancode sc = e.keysym.scancode;
    Uint16 mod = e.keysym.mod;
    if ((mod & KMOD_ALT) && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
        sdlhost::ToggleFullScreen(); // the window's, not the game's
        return;
    }
    if (sc == SDL_SCANCODE_PRINTSCREEN) {
        sdlhost::TakeScreenshot(); // the window's, never a key of the game
        return;
    }
    if (sc == kMenuKey) {
        menuWanted = true;
        return;
    }
    if (sc == SDL_SCANCODE_PAUSE && (mod & KMOD_CTRL)) {
        // Ctrl-Break ends the program only while DOS checks for it.
        if (machine::M().breakCheck) throw machine::ProgramExit{1};
        return;
    }
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
    std::uint8_t scan = kPcScan[static_cast<std::size_t>(sc)];
    if (scan == 0) return;

    bool altGr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
    int modifiers = 0;
    if (mod & KMOD_SHIFT) modifiers |= pckeys::kShift;
    if (mod & KMOD_CTRL) modifiers |= pckeys::kCtrl;
    if (mod & KMOD_ALT) modifiers |= pckeys::kAlt;
    bool keypad = scan >= 0x47 && scan <= 0x53;
    // With Num Lock off the keypad gives the cursor functions, and Shift the digits.
    if (keypad && !(mod & KMOD_NUM)) modifiers ^= pckeys::kShift;

    std::uint16_t word = pckeys::KeyWord(scan, modifiers);
    bool mainBlock = scan < 0x47 || scan == 0x56;
    if (mainBlock && (modifiers & (pckeys::kCtrl | pckeys::kAlt)) == 0) {
        const auto c = static_cast<std::uint8_t>(word & 0xFF);
        if (word != 0 && c >= 0x20 && c < 0x7F) {
            FlushPending();
            pending = PendingKey{word, word, sc, scan != 0x39, (modifiers & pckeys::kShift) != 0};
            return;
        }
    } else if (mainBlock && altGr && !(mod & KMOD_LCTRL)) {
        // AltGr types the layout's third characters; only without one is it the Alt key.
        std::uint16_t base = pckeys::KeyWord(scan, modifiers & pckeys::kShift);
        if (base != 0) {
            FlushPending();
            pending = PendingKey{base, word, sc, false, true};
            return;
        }
    } else if ((modifiers & (pckeys::kCtrl | pckeys::kAlt)) == pckeys::kCtrl && word != 0) {
        // Ctrl with a letter gives the control character of the letter the layout puts there.
        SDL_Keycode key = SDL_GetKeyFromScancode(sc);
        if (key >= 'a' && key <= 'z' && (word & 0xFF) >= 1 && (word & 0xFF) <= 26)
            word = static_cast<std::uint16_t>((word & 0xFF00) | (key - 'a' + 1));
    }
    FlushPending();
    if (word != 0) Press(word, sc);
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
// replay, Tab held runs it eight times faster, Alt+Enter still toggles full screen.
void ReplayControl(const SDL_Event& e) {
    if (e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) return;
    const SDL_Scancode sc = e.key.keysym.scancode;
    if (e.type == SDL_KEYDOWN && (e.key.keysym.mod & KMOD_ALT) &&
        (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)) {
        if (!e.key.repeat) sdlhost::ToggleFullScreen();
    } else if (sc == kMenuKey && e.type == SDL_KEYDOWN) {
        if (!e.key.repeat) menuWanted = true;
    } else if (sc == SDL_SCANCODE_PRINTSCREEN && e.type == SDL_KEYDOWN) {
        if (!e.key.repeat) sdlhost::TakeScreenshot();
    } else if (sc == SDL_SCANCODE_ESCAPE && e.type == SDL_KEYDOWN) {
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

void Handle(const SDL_Event& e) {
    if (replay::Playing()) {
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return ReplayControl(e);
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return;
        default: break;
        }
    }
    switch (e.type) {
    case SDL_QUIT: closeRequested = true; return machine::RequestQuit(0);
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
    case SDL_WINDOWEVENT:
        FlushPending();
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            ReleaseAllKeys();
            focusPauseWanted = port::ActiveSettings().pauseUnfocused;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: focusPauseWanted = false; break;
        case SDL_WINDOWEVENT_MOVED: sdlhost::KeepOnDisplay(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) sdlhost::KeepMinimumSize();
            sdlhost::KeepOnDisplay();
            sdlhost::RedrawWhole();
            machine::M().windowChanged = true;
            // The picture moved under a resting host pointer: the driver's follows it.
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            if (SDL_GetMouseFocus() != nullptr) MouseAt(x, y);
            break;
        }
        default: break;
        }
        return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: sdlhost::PadEvent(e); return;
    case SDL_CONTROLLERBUTTONDOWN:
        if (e.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE) menuWanted = true;
        return;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: sdlhost::DropTextures(); return;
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
