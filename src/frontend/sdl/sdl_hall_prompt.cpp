// The hall of fame's question at the end of a session, in the window's layer over the game's
// last picture: send the session or not, then the sending and its verdict. The window keeps
// answering (redraws, full screen, screenshots, close) while the network is waited for on another
// thread.
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_present.h"
#include "frontend/sdl/sdl_submit.h"
#include "frontend/sdl/sdl_window_keys.h"
#include "pc/host.h"
#include "pc/machine.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The game's last picture, without the driver's pointer (it no longer follows the mouse: the
// host's pointer shows instead), with the layer over it.
void Redraw() {
    const machine::State& pc = machine::M();
    if (!sdlhost::Window()) return;
    host::Present(pc.shownVga, pc.shownDac, false, 0, 0);
}

void Show(const layer::Menu& menu) {
    sdlhost::ShowMenu(menu);
    sdlhost::LayerTick();
    Redraw();
}

// The next event within a short while; false when none came. A signal reads as a close.
bool NextEvent(SDL_Event& e) {
    if (sdlhost::SignalArrived()) {
        e = SDL_Event{};
        e.type = SDL_QUIT;
        return true;
    }
    return SDL_WaitEventTimeout(&e, 50) != 0;
}

// The window's own part of an event (sdl_window_keys.h); true when it was the window's alone.
// Closing the window is the question's "no", and the focus and the menu key mean nothing here.
bool WindowEvent(const SDL_Event& e) {
    const sdlhost::WindowAsk ask = sdlhost::WindowOwnEvent(e);
    return ask == sdlhost::WindowAsk::Done || ask == sdlhost::WindowAsk::Redrawn;
}

// The menu's line under the host pointer at window position (x, y), or -1.
int LineAt(const layer::Menu& menu, int x, int y) {
    SDL_Window* w = sdlhost::Window();
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(w, &winW, &winH);
    if (winW <= 0 || winH <= 0 || !sdlhost::PresentOutputSize(w, outW, outH)) return -1;
    const picture::Rect p = picture::PictureRect(outW, outH, sdlhost::CurrentScaling());
    return layer::MenuLineAt(menu, p, x * outW / winW, y * outH / winH);
}

constexpr int kYes = 0, kNo = 1;

// The player's answer in an event: kYes, kNo, or none (the selection may have moved).
std::optional<int> Answer(const SDL_Event& e, layer::Menu& menu) {
    switch (e.type) {
    case SDL_QUIT: return kNo; // closing the window is no
    case SDL_KEYDOWN:
        if (e.key.repeat) return std::nullopt;
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_Y: return kYes;
        case SDL_SCANCODE_N:
        case SDL_SCANCODE_ESCAPE: return kNo;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE: return menu.selected;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_DOWN: menu.selected = 1 - menu.selected; return std::nullopt;
        default: return std::nullopt;
        }
    case SDL_MOUSEMOTION:
        if (const int line = LineAt(menu, e.motion.x, e.motion.y); line >= 0) menu.selected = line;
        return std::nullopt;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
        if (const int line = LineAt(menu, e.button.x, e.button.y); line >= 0) return line;
        return std::nullopt;
    case SDL_CONTROLLERBUTTONDOWN:
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START: return menu.selected;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK: return kNo;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            menu.selected = 1 - menu.selected;
            return std::nullopt;
        default: return std::nullopt;
        }
    default: return std::nullopt;
    }
}

// Whether the player asked for the end: a key, a click, a pad's button or closing the window.
bool Dismissed(const SDL_Event& e) {
    return e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && !e.key.repeat) ||
           e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONDOWN;
}

// True when the player answered yes.
bool Ask() {
    layer::Menu menu;
    menu.title = "HALL OF FAME";
    menu.body = {"Send this session to the hall of fame at " + submit::HallHost() + "?"};
    menu.lines = {"Yes, send it", "No"};
    menu.selected = kYes;
    menu.help = "Enter/Y: send   Esc/N: no";
    Show(menu);
    SDL_Event e;
    for (;;) {
        if (!NextEvent(e)) continue;
        if (WindowEvent(e)) {
            Redraw();
            continue;
        }
        const int before = menu.selected;
        if (const std::optional<int> answer = Answer(e, menu)) return *answer == kYes;
        if (menu.selected != before) Show(menu);
    }
}

} // namespace

namespace submit {

void InWindow(const std::string& recording, bool ask) {
    if (!sdlhost::Window()) return;
    // Keys, clicks and buttons of the game's last moments do not answer the question.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
    if (ask && !Ask()) {
        sdlhost::ShowMenu(std::nullopt);
        return;
    }
    layer::Menu menu;
    menu.title = "HALL OF FAME";
    std::optional<Sending> sending;
    bool again = true;
    while (again) {
        again = false;
        menu.selected = -1;
        menu.lines.clear();
        sending.reset();
        sending.emplace(recording);
        std::size_t shown = 0;
        bool ended = false, first = true, offered = false;
        SDL_Event e;
        for (;;) {
            const bool was = ended;
            std::vector<std::string> said = sending->Said(ended);
            if (first || said.size() != shown || ended != was) {
                first = false;
                shown = said.size();
                menu.body = said.empty() ? std::vector<std::string>{"Sending..."} : std::move(said);
                // A refused run may be sent again: a refusal of the hall's own making is then
                // tried once more, and any other answer is the same verdict again.
                offered = ended && sending->Refused();
                if (offered) {
                    menu.lines = {"Send it again", "Close"};
                    menu.selected = kNo;
                }
                menu.help = offered ? "Enter: choose   Esc: close"
                            : ended ? "Any key: close"
                                    : "Esc: stop waiting";
                Show(menu);
            }
            if (!NextEvent(e)) continue;
            if (WindowEvent(e)) {
                Redraw();
                continue;
            }
            if (offered) {
                const int before = menu.selected;
                if (const std::optional<int> answer = Answer(e, menu)) {
                    again = *answer == kYes && e.type != SDL_QUIT;
                    break;
                }
                if (menu.selected != before) Show(menu);
                continue;
            }
            if (ended
                    ? Dismissed(e)
                    : e.type == SDL_QUIT ||
                          (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) ||
                          (e.type == SDL_CONTROLLERBUTTONDOWN &&
                           e.cbutton.button == SDL_CONTROLLER_BUTTON_B))
                break;
        }
    }
    sdlhost::ShowMenu(std::nullopt);
}

} // namespace submit
