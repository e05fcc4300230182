// The game held still: the pause while the window has no focus, and the settings menu (F10 or a
// pad's Guide button). The machine's clocks stop and the speaker falls silent, so that for the
// game (and a recording of it) the time held never passed; the window keeps answering (redraws,
// full screen, screenshots: sdl_window_keys.h) in an event loop of its own until the player goes
// on.
#include "frontend/sdl/sdl_challenge.h"
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_present.h"
#include "frontend/sdl/sdl_window_keys.h"
#include "frontend/sdl/settings_menu.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "port/port_folders.h"
#include "port/port_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Keeps drawing what the game last showed, with the layer over it.
void Redraw() {
    const machine::State& pc = machine::M();
    if (!pc.presentedOnce || !sdlhost::Window()) return;
    sdlhost::PresentFrame(sdlhost::Window(), pc.shownVga, pc.shownDac, pc.shownPointer, pc.shownX,
                          pc.shownY);
}

// The clocks stop and the speaker falls silent; Release undoes it.
struct Held {
    Held() {
        sdlhost::FreezeClocks();
        host::SpeakerChanged(host::NowUs(), 0);
    }
    ~Held() {
        sdlhost::ThawClocks();
        host::SpeakerChanged(host::NowUs(), machine::M().speakerHz);
        sdlhost::RedrawWhole();
        machine::M().windowChanged = true;
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// The window's own part of an event in either loop (the focus and the menu key are the loop's);
// true when it was the window's alone.
bool WindowEvent(sdlhost::WindowAsk ask) {
    switch (ask) {
    case sdlhost::WindowAsk::Close: sdlhost::NoteCloseRequested(); throw machine::ProgramExit{0};
    case sdlhost::WindowAsk::Done:
    case sdlhost::WindowAsk::Redrawn: return true;
    default: return false;
    }
}

// Waits for the next event, redrawing when the layer changes by itself (a message fading).
bool NextEvent(SDL_Event& e) {
    for (;;) {
        if (sdlhost::SignalArrived()) return false;
        const std::uint64_t now = sdlhost::MonotonicUs();
        const std::uint64_t next = sdlhost::LayerNextChangeUs();
        const int ms =
            next <= now ? 0
                        : static_cast<int>(std::min<std::uint64_t>((next - now) / 1000 + 1, 100));
        sdlhost::SoundMayRest(true); // the speaker is silent while the game is held
        if (SDL_WaitEventTimeout(&e, ms)) return true;
        if (sdlhost::LayerTick()) Redraw();
    }
}

menu::Values CurrentValues() {
    const port::Settings& s = port::ActiveSettings();
    menu::Values v;
    v.volume = s.volume;
    v.mute = s.mute;
    v.fullscreen = sdlhost::IsFullScreen();
    v.scaling = s.scaling;
    v.present = s.present;
    v.gamepad = s.gamepad;
    v.pauseUnfocused = s.pauseUnfocused;
    v.hall = s.hall;
    return v;
}

std::vector<std::string> FolderLines() {
    std::vector<std::string> lines;
    const std::string where = port::WhereText();
    std::size_t start = 0;
    while (start < where.size()) {
        const std::size_t end = where.find('\n', start);
        const std::string line =
            where.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) lines.push_back(sdlhost::HomeShort(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    lines.push_back("screenshots: " + sdlhost::HomeShort(sdlhost::PicturesDir()));
    const std::string settings = port::SettingsPath();
    lines.push_back("settings: " + (settings.empty() ? std::string("(not kept: no home folder)")
                                                     : sdlhost::HomeShort(settings)));
    return lines;
}

// Puts a changed setting in force in the window.
void ApplySetting(menu::Item item, const menu::Values& v) {
    switch (item) {
    case menu::Item::Volume:
    case menu::Item::Mute:
        menu::Remember(item, v);
        sdlhost::SoundSettingsChanged();
        break;
    case menu::Item::FullScreen:
        if (v.fullscreen != sdlhost::IsFullScreen()) sdlhost::ToggleFullScreen();
        break;
    case menu::Item::Scaling:
        menu::Remember(item, v);
        sdlhost::SetScaling(v.scaling);
        break;
    case menu::Item::Present:
        // Kept for the next start: a window that has drawn one way does not change its way of
        // drawing reliably on every display.
        menu::Remember(item, v);
        break;
    case menu::Item::Gamepad:
        menu::Remember(item, v);
        sdlhost::PadStop(); // started again at the next event read, as the setting now says
        break;
    case menu::Item::PauseUnfocused:
    case menu::Item::Challenge:
    case menu::Item::Folders:
    case menu::Item::Close: menu::Remember(item, v); break;
    }
}

std::optional<menu::Key> MenuKey(const SDL_Event& e) {
    if (e.type == SDL_KEYDOWN) {
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_UP: return menu::Key::Up;
        case SDL_SCANCODE_DOWN: return menu::Key::Down;
        case SDL_SCANCODE_LEFT: return menu::Key::Left;
        case SDL_SCANCODE_RIGHT: return menu::Key::Right;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
        case SDL_SCANCODE_SPACE: return menu::Key::Enter;
        case SDL_SCANCODE_ESCAPE: return menu::Key::Back;
        default: return std::nullopt;
        }
    }
    if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return menu::Key::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return menu::Key::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return menu::Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return menu::Key::Right;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START: return menu::Key::Enter;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK: return menu::Key::Back;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

namespace sdlhost {

void HoldForFocus() {
    if (!WindowOpen() || !machine::M().presentedOnce) return;
    Held held;
    ShowPaused(true);
    LayerTick();
    Redraw();
    SDL_Event e;
    while (NextEvent(e)) {
        const WindowAsk ask = WindowOwnEvent(e);
        if (ask == WindowAsk::FocusGained || ask == WindowAsk::Menu) break;
        if (WindowEvent(ask)) {
            Redraw();
            continue;
        }
        // A key, a click or a pad's button goes on; it is the player's, not the game's.
        if ((e.type == SDL_KEYDOWN && !e.key.repeat) || e.type == SDL_MOUSEBUTTONDOWN ||
            e.type == SDL_CONTROLLERBUTTONDOWN)
            break;
    }
    ShowPaused(false);
    LayerTick();
}

void HoldForMenu() {
    if (!WindowOpen() || !machine::M().presentedOnce) return;
    Held held;
    menu::State state;
    menu::Values values = CurrentValues();
    const std::vector<std::string> folders = FolderLines();
    ShowMenu(menu::View(state, values, folders));
    LayerTick();
    Redraw();
    SDL_Event e;
    bool challenge = false;
    while (NextEvent(e)) {
        const WindowAsk ask = WindowOwnEvent(e);
        if (ask == WindowAsk::Menu) break; // the menu's key closes it again
        // The window's keys first: Alt+Enter is full screen here too, not the menu's Enter.
        if (!WindowEvent(ask)) {
            const std::optional<menu::Key> key = MenuKey(e);
            if (!key) continue;
            const menu::Effect effect = menu::Press(state, values, *key);
            challenge = effect.challenge;
            if (effect.close) break;
            if (effect.changed) ApplySetting(*effect.changed, values);
            values = CurrentValues();
            ShowMenu(menu::View(state, values, folders));
        }
        LayerTick();
        Redraw();
    }
    ShowMenu(std::nullopt);
    LayerTick();
    if (challenge) challenge::AskFromMenu();
}

} // namespace sdlhost
