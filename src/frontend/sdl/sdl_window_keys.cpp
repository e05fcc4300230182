// The window's own keys and events, whichever loop reads them.
#include "frontend/sdl/sdl_window_keys.h"
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"

namespace {

// The settings menu's key. The game never reads F10 and its key screen cannot bind it (a function
// key types no character and is not one of the keys it names), so taking it away loses the
// player nothing.
constexpr SDL_Scancode kMenuKey = SDL_SCANCODE_F10;

sdlhost::WindowAsk KeyDown(const SDL_KeyboardEvent& e) {
    using sdlhost::WindowAsk;
    const SDL_Scancode sc = e.keysym.scancode;
    const bool fullScreenKey = (e.keysym.mod & KMOD_ALT) != 0 &&
                               (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER);
    if (!fullScreenKey && sc != SDL_SCANCODE_PRINTSCREEN && sc != kMenuKey) return WindowAsk::None;
    // The window's keys, never the game's, held or not.
    if (e.repeat) return WindowAsk::Done;
    if (sc == kMenuKey) return WindowAsk::Menu;
    if (fullScreenKey) {
        sdlhost::ToggleFullScreen();
    } else {
        sdlhost::TakeScreenshot();
    }
    return WindowAsk::Done;
}

sdlhost::WindowAsk WindowChanged(const SDL_WindowEvent& e) {
    using sdlhost::WindowAsk;
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: return WindowAsk::FocusLost;
    case SDL_WINDOWEVENT_FOCUS_GAINED: return WindowAsk::FocusGained;
    case SDL_WINDOWEVENT_MOVED: sdlhost::KeepOnDisplay(); return WindowAsk::Done;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED) sdlhost::KeepMinimumSize();
        sdlhost::KeepOnDisplay();
        sdlhost::RedrawWhole();
        machine::M().windowChanged = true;
        return WindowAsk::Redrawn;
    default: return WindowAsk::Done;
    }
}

} // namespace

namespace sdlhost {

WindowAsk WindowOwnEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT: return WindowAsk::Close;
    case SDL_KEYDOWN: return KeyDown(e.key);
    case SDL_WINDOWEVENT: return WindowChanged(e.window);
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: PadEvent(e); return WindowAsk::Done;
    case SDL_CONTROLLERBUTTONDOWN:
        return e.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE ? WindowAsk::Menu : WindowAsk::None;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: DropTextures(); return WindowAsk::Done;
    default: return WindowAsk::None;
    }
}

} // namespace sdlhost
