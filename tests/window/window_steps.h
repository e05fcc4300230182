// How the window's test programs play their scripted sessions: SDL key events pushed from a
// second thread as the keyboard sends them, each once the game awaits it rather than after a
// fixed pause. What the game does is seen on its own thread as the machine goes to sleep
// (sdlhost::WatchSleeps) and handed over under a lock: the sending thread never reads the machine.
#pragma once

#include <SDL.h>

#include <vector>

namespace steps {

// What a step waits for: the game awaiting input in that state, and settled there (no delay, no
// fade, no key left unread) for a moment since the last event sent, so that no fade or screen
// that flushes the keys eats the next one.
enum class Awaits {
    Key,       // a menu or a picture: no game on and no field open
    ZoneField, // the first zone's field (digits)
    NameField, // a new record's name
    Play,      // a game on
};

struct Step {
    Awaits awaits;
    SDL_Scancode key; // SDL_SCANCODE_UNKNOWN: ask the window to close
    int holdMs = 60;  // held longer, the keyboard repeats the key
};

// Starts watching the game; called on the game's thread before it runs.
void Watch();

// Waits until the game awaits `state`, settled since the last event sent; after 30 s says on
// the error output what was awaited, asks the window to close and returns false.
bool Await(Awaits state);

// Each step once the game awaits it; false when one never comes (the rest are not sent).
bool Play(const std::vector<Step>& session);

// Events sent to the window.
void Send(SDL_Event& event);
void Press(SDL_Scancode key, int holdMs = 60);
void AskToClose();

} // namespace steps
