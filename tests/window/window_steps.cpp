// The window tests' scripted sessions: the watch on the game's thread and the steps sent.
#include "window_steps.h"

#include "frontend/sdl/sdl_host.h"
#include "key_event.h"
#include "pc/machine.h"
#include "pc/pc_hints.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace steps {

namespace {

// How long the game must have awaited input, nothing else happening, before a key is sent: a
// glance at the keyboard between two delays (the keys flushed after a piece locks, after a game's
// end) lasts a few milliseconds; a screen that waits for the player keeps waiting.
constexpr std::uint64_t kSettledUs = 100000;
// A state not reached by then is not coming; the message names it.
constexpr auto kDeadline = std::chrono::seconds(30);

// The game's state as last seen from its thread.
struct Seen {
    bool inGame = false;
    int textEntry = 0; // as HintTextEntry gives it: 0 none, 1 text, 2 digits
    bool operator==(const Seen&) const = default;
};

std::mutex lock;
std::condition_variable changed;
Seen seen;
// Since when the game has awaited input in the state seen (0: it does not), and when it was last
// seen, on the monotonic clock.
std::uint64_t awaitingSinceUs = 0, seenUs = 0;
// When the last event was sent: only the sending thread writes and reads it.
std::uint64_t sentUs = 0;

// On the game's thread, at each of its sleeps: input awaited with no key left unread, in the
// game's buffer or still on its way from SDL's queue, is the calm a key may be sent in; a delay,
// a frame's wait (a fade) or a change of state starts the count again.
void Observe(machine::WaitKind kind) {
    const machine::GameHints& hints = machine::Hints();
    const machine::Keyboard& keys = machine::M().keyboard;
    const Seen now{hints.inGame, hints.textEntry};
    const bool awaiting = kind == machine::WaitKind::Input && keys.head == keys.tail &&
                          !sdlhost::EventStashed() && !SDL_HasEvents(SDL_KEYDOWN, SDL_KEYUP);
    const std::uint64_t us = sdlhost::MonotonicUs();
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (!awaiting)
            awaitingSinceUs = 0;
        else if (awaitingSinceUs == 0 || now != seen)
            awaitingSinceUs = us;
        seen = now;
        seenUs = us;
    }
    changed.notify_all();
}

bool Shows(Awaits state, const Seen& s) {
    switch (state) {
    case Awaits::Key: return !s.inGame && s.textEntry == 0;
    case Awaits::ZoneField: return s.textEntry == 2;
    case Awaits::NameField: return s.textEntry == 1;
    case Awaits::Play: return s.inGame && s.textEntry == 0;
    }
    return false;
}

const char* Named(Awaits state) {
    switch (state) {
    case Awaits::Key: return "a key at a menu or a picture";
    case Awaits::ZoneField: return "the first zone in its field";
    case Awaits::NameField: return "a name in the record's field";
    case Awaits::Play: return "a key in a game";
    }
    return "?";
}

void Push(Uint32 type, SDL_Scancode key) {
    SDL_Event e = KeyEvent(type, key);
    Send(e);
}

} // namespace

void Watch() {
    sdlhost::WatchSleeps(Observe);
}

bool Await(Awaits state) {
    std::unique_lock<std::mutex> guard(lock);
    const bool calm = changed.wait_for(guard, kDeadline, [&] {
        return awaitingSinceUs != 0 && Shows(state, seen) &&
               seenUs >= std::max(awaitingSinceUs, sentUs) + kSettledUs;
    });
    guard.unlock();
    if (calm) return true;
    std::fprintf(stderr, "window steps: the game did not await %s within %lld s; closing it\n",
                 Named(state), static_cast<long long>(kDeadline.count()));
    AskToClose();
    return false;
}

bool Play(const std::vector<Step>& session) {
    for (const Step& s : session) {
        if (!Await(s.awaits)) return false;
        if (s.key == SDL_SCANCODE_UNKNOWN)
            AskToClose();
        else
            Press(s.key, s.holdMs);
    }
    return true;
}

void Send(SDL_Event& event) {
    SDL_PushEvent(&event);
    sentUs = sdlhost::MonotonicUs();
}

void Press(SDL_Scancode key, int holdMs) {
    Push(SDL_KEYDOWN, key);
    // Real time the game needs: how long a key is held decides whether the keyboard repeats it.
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    Push(SDL_KEYUP, key);
}

void AskToClose() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Send(quit);
}

} // namespace steps
