// Gamepads through SDL's game-controller interface: pads come and go while the game runs, and
// their merged state is handed to the pad mapping at every event read. SDL's mapping database
// and SDL_GAMECONTROLLERCONFIG name the buttons of unusual pads.
#include "frontend/sdl/sdl_host.h"
#include "port/port_gamepad.h"
#include "port/port_settings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Keeps a list of open controllers and folds them into one state for the port. PadStart opens the
// pads already there, PadEvent follows arrivals and removals, and PadPoll hands on the merged
// state; the last two do nothing unless pads.on is set. Each Pad owns its controller, so dropping
// an entry closes it.
struct ControllerCloser {
    void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
};

struct Pad {
    SDL_JoystickID id;
    std::unique_ptr<SDL_GameController, ControllerCloser> controller;
};

struct Pads {
    // Set by the first PadStart even when the setting is off or SDL fails, so the attempt is not
    // repeated until PadStop resets it; on tells whether it succeeded.
    bool started = false;
    bool on = false;
    std::vector<Pad> open;
};

Pads pads;

void OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL also announces pads that were present at start-up, so one PadStart has opened can arrive
    // again as an event.
    if (std::any_of(pads.open.begin(), pads.open.end(), [id](const Pad& p) { return p.id == id; }))
        return;
    std::unique_ptr<SDL_GameController, ControllerCloser> c(SDL_GameControllerOpen(deviceIndex));
    if (c) pads.open.push_back({id, std::move(c)});
}

void ClosePad(SDL_JoystickID id) {
    std::erase_if(pads.open, [id](const Pad& p) { return p.id == id; });
}

port::PadState ReadPads() {
    port::PadState s;
    constexpr std::pair<port::PadButton, SDL_GameControllerButton> kButtons[] = {
        {port::PadA, SDL_CONTROLLER_BUTTON_A},
        {port::PadB, SDL_CONTROLLER_BUTTON_B},
        {port::PadStart, SDL_CONTROLLER_BUTTON_START},
        {port::PadBack, SDL_CONTROLLER_BUTTON_BACK},
        {port::PadUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {port::PadDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {port::PadLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {port::PadRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    };
    int strongest = -1;
    for (const Pad& p : pads.open) {
        SDL_GameController* c = p.controller.get();
        for (const auto& [ours, sdl] : kButtons)
            if (SDL_GameControllerGetButton(c, sdl)) s.buttons[ours] = true;
        const int x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        const int y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
        const int strength = std::max(std::abs(x), std::abs(y));
        // Both axes come from the one pad pushed furthest, never mixed: (3000, -12000) has
        // strength 12000 and beats (8000, 0). On a tie the pad opened earlier keeps the stick.
        if (strength > strongest) {
            strongest = strength;
            s.stickX = x;
            s.stickY = y;
        }
    }
    return s;
}

} // namespace

namespace sdlhost {

void PadStart() {
    if (pads.started) return;
    pads.started = true;
    if (!port::ActiveSettings().gamepad) return;
    // Set before the subsystem starts, as SDL reads it then; otherwise SDL may install its own
    // SIGINT and SIGTERM handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    pads.on = true;
    // Pads already connected; those plugged in later come as events.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
}

void PadEvent(const SDL_Event& e) {
    if (!pads.on) return;
    // For an added pad, which is a device index; for a removed one it is the instance id, the
    // value Pad keeps.
    if (e.type == SDL_CONTROLLERDEVICEADDED) OpenPad(e.cdevice.which);
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) ClosePad(e.cdevice.which);
}

void PadPoll(std::uint64_t nowUs) {
    if (!pads.on) return;
    port::PadFeed(ReadPads(), nowUs);
}

bool PadsOpen() {
    return pads.on && !pads.open.empty();
}

void PadStop() {
    // Controllers are closed while their subsystem is still up, so the list is emptied first.
    pads.open.clear();
    if (pads.on) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    pads = Pads{};
}

} // namespace sdlhost
