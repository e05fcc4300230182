// The window: the 320 x 200 screen shown with the 4:3 shape of a VGA monitor, letterboxed and
// sharp, with the mouse driver's pointer drawn over it; its size, full screen, and the way from a
// window position back to a screen pixel. The picture itself is drawn by one of the two
// presenters (sdl_present.h).
#include "frontend/sdl/picture_layout.h"
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_icon.h"
#include "frontend/sdl/sdl_present.h"
#include "pc/host.h"
#include "port/port_settings.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace {

constexpr int kMinWidth = kScreenWidth;
constexpr int kMinHeight = kScreenHeight * 6 / 5;
// Kept free below a window that must fit the desktop, for its title bar.
constexpr int kTitleBarRoom = 40;

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// The window and what the player did to it.
struct WindowState {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    bool hostCursorShown = true;
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0; // before full screen
    bool ownFullScreen = false;   // covering the display without a window manager's help
    bool withoutDisplay = false;  // no display is no reason to stop (a report switch)
    int openedW = 0, openedH = 0; // the window's size as opened: a change is the player's
    std::uint64_t openedUs = 0;   // when it opened (the monotonic clock)
};

WindowState state;

// The presenters' textures and renderer before the window.
void ReleaseAll() {
    sdlhost::StopPresenting();
    state.window.reset();
    state.hostCursorShown = true;
    state.ownFullScreen = false;
}

[[noreturn]] void NoDisplay(const char* what) {
    std::fprintf(stderr, "brikfall: %s (%s)\n", what, SDL_GetError());
    ReleaseAll();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw machine::ProgramExit{1};
}

// True on an X server where no window manager runs (a bare server, Xvfb): nobody there acts on
// a full-screen request. The X library is the one SDL has loaded already; nothing is linked for it.
bool X11WithoutWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using RootWindow = Window (*)(Display*);
    using GetProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                unsigned long*, unsigned long*, unsigned char**);
    using Free = int (*)(void*);
    auto intern = reinterpret_cast<InternAtom>(::dlsym(x11, "XInternAtom"));
    auto root = reinterpret_cast<RootWindow>(::dlsym(x11, "XDefaultRootWindow"));
    auto get = reinterpret_cast<GetProperty>(::dlsym(x11, "XGetWindowProperty"));
    auto release = reinterpret_cast<Free>(::dlsym(x11, "XFree"));
    bool none = false;
    if (intern && root && get && release) {
        Display* d = info.info.x11.display;
        // A window manager names its check window on the root window (the desktop standard).
        const Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        constexpr Atom kWindowType = 33;
        none = get(d, root(d), check, 0, 1, False, kWindowType, &type, &format, &count, &after,
                   &data) != 0 ||
               count == 0;
        if (data) release(data);
    }
    ::dlclose(x11);
    return none;
}

// Covers the display or gives the window its place back: the window manager's business, but
// without one the window covers the display itself.
void SetFullScreen(bool on) {
    SDL_Window* w = state.window.get();
    const bool desktop = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (!on && state.ownFullScreen) {
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, state.windowedW, state.windowedH);
        SDL_SetWindowPosition(w, state.windowedX, state.windowedY);
        state.ownFullScreen = false;
    } else if (!on && desktop) {
        SDL_SetWindowFullscreen(w, 0);
    } else if (on && !state.ownFullScreen && !desktop) {
        SDL_GetWindowSize(w, &state.windowedW, &state.windowedH);
        SDL_GetWindowPosition(w, &state.windowedX, &state.windowedY);
        SDL_Rect bounds;
        if (!X11WithoutWindowManager(w) ||
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &bounds) != 0) {
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // It gets its place and size back afterwards.
            SDL_SetWindowBordered(w, SDL_FALSE);
            SDL_SetWindowPosition(w, bounds.x, bounds.y);
            SDL_SetWindowSize(w, bounds.w, bounds.h);
            SDL_RaiseWindow(w);
            state.ownFullScreen = true;
        }
    }
    sdlhost::RedrawWhole();
    machine::M().windowChanged = true;
}

} // namespace

namespace sdlhost {

void AllowWithoutDisplay() {
    state.withoutDisplay = true;
}

bool WindowOpen() {
    return state.window != nullptr;
}

SDL_Window* Window() {
    return state.window.get();
}

bool PresentsOnSurface() {
    return state.window && CurrentPresentPath() == PresentPath::Surface;
}

void ToggleFullScreen() {
    if (!state.window) return;
    SetFullScreen(!IsFullScreen());
    port::RememberFullScreen(IsFullScreen());
}

bool IsFullScreen() {
    if (!state.window) return port::ActiveSettings().fullscreen;
    return state.ownFullScreen ||
           (SDL_GetWindowFlags(state.window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void KeepOnDisplay() {
    // Only while the window manager places the new window; later the place is the player's.
    constexpr std::uint64_t kPlacingUs = 3000000;
    if (!state.window || MonotonicUs() - state.openedUs > kPlacingUs) return;
    SDL_Window* w = state.window.get();
    if (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP) ||
        state.ownFullScreen)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) return;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &usable) != 0) return;
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    // The frame counts too: a window that fitted without it shrinks a little more.
    const picture::Size fitted =
        picture::FitWindow({width, height}, {usable.w - left - right, usable.h - top - bottom});
    if (fitted.w != width || fitted.h != height) {
        SDL_SetWindowSize(w, fitted.w, fitted.h);
        width = state.openedW = fitted.w;
        height = state.openedH = fitted.h;
    }
    // The frame wholly inside the usable area when it can be, its top (the title bar) first.
    const int nx = std::max(std::min(x, usable.x + usable.w - width - right), usable.x + left);
    const int ny = std::max(std::min(y, usable.y + usable.h - height - bottom), usable.y + top);
    if (nx != x || ny != y) SDL_SetWindowPosition(w, nx, ny);
}

void KeepMinimumSize() {
    if (!state.window) return;
    SDL_Window* w = state.window.get();
    if (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    if (width >= kMinWidth && height >= kMinHeight) return;
    SDL_SetWindowSize(w, std::max(width, kMinWidth), std::max(height, kMinHeight));
}

void WindowToScreen(int windowX, int windowY, int& screenX, int& screenY) {
    screenX = 0;
    screenY = 0;
    if (!state.window) return;
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(state.window.get(), &winW, &winH);
    if (!PresentOutputSize(state.window.get(), outW, outH)) return;
    const picture::ScreenPoint p =
        picture::WindowToScreen(windowX, windowY, winW, winH, outW, outH);
    screenX = p.x;
    screenY = p.y;
}

void RedrawWhole() {
    SurfaceRedrawWhole();
}

void DropTextures() {
    TextureDrop();
    RedrawWhole();
    machine::M().windowChanged = true;
}

void CloseVideo() {
    if (!state.window) return;
    if (!state.hostCursorShown) SDL_ShowCursor(SDL_ENABLE);
    int w = 0, h = 0;
    SDL_GetWindowSize(state.window.get(), &w, &h);
    const Uint32 flags = SDL_GetWindowFlags(state.window.get());
    const bool windowed =
        !state.ownFullScreen &&
        (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0;
    if (windowed && (w != state.openedW || h != state.openedH)) {
        port::RememberWindowSize(w, h);
        SDL_DisplayMode desktop{};
        const int display = std::max(0, SDL_GetWindowDisplayIndex(state.window.get()));
        if (SDL_GetDesktopDisplayMode(display, &desktop) == 0)
            port::RememberWindowSizeFor(desktop.w, desktop.h, w, h);
    }
    ReleaseAll();
    ClearLayer();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace sdlhost

namespace host {

void GraphicsModeEntered() {
    if (state.window) return;
    // Without a display SDL would fall back to an invisible window and the game would run unseen;
    // a player who wants that names the driver.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!driver || !*driver) && (!x11 || !*x11) && (!wayland || !*wayland)) {
        if (state.withoutDisplay) return;
        std::fprintf(stderr, "brikfall: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "brikfall-headless runs the game without one\n");
        throw machine::ProgramExit{1};
    }
    const sdlhost::PresentPath path = sdlhost::ChoosePresentPath();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The surface is the display's own image (shared memory on X11), not a texture drawn by
    // OpenGL: that would cost the whole window every frame again.
    if (path == sdlhost::PresentPath::Surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) NoDisplay("no display available");

    // 960 x 720, or the size the player gave or left the window at on a display of this size
    // (else on any display); what is larger than the desktop shrinks to fit it, title bar and all.
    picture::Size size{960, 720};
    const port::Settings& settings = port::ActiveSettings();
    SDL_DisplayMode desktop{};
    const bool known = SDL_GetDesktopDisplayMode(0, &desktop) == 0;
    const port::DisplayWindow remembered =
        known ? port::WindowSizeFor(desktop.w, desktop.h) : port::DisplayWindow{};
    if (!port::WindowSizeOverridden() && remembered.width > 0)
        size = {remembered.width, remembered.height};
    else if (settings.windowWidth > 0 && settings.windowHeight > 0)
        size = {settings.windowWidth, settings.windowHeight};
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0)
        size = picture::FitWindow(size, {usable.w, usable.h - kTitleBarRoom});
    state.window.reset(SDL_CreateWindow("Mega-Brikfall", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
    if (!state.window) NoDisplay("no display available");
    state.openedW = size.w;
    state.openedH = size.h;
    state.openedUs = sdlhost::MonotonicUs();
    SDL_SetWindowMinimumSize(state.window.get(), kMinWidth, kMinHeight);
    sdlhost::SetWindowIcon(state.window.get());
    // Full screen as Alt+Enter gives it, with or without a window manager.
    if (settings.fullscreen) SetFullScreen(true);

    sdlhost::SetScaling(settings.scaling);
    if (!sdlhost::StartPresenting(state.window.get(), path)) NoDisplay("cannot draw in the window");
    sdlhost::OpenAudio();
}

void Present(const std::array<std::uint8_t, kScreenBytes>& vga,
             const std::array<std::uint8_t, 768>& dac, bool pointerShown, int pointerX,
             int pointerY) {
    if (!state.window) return;
    sdlhost::PresentFrame(state.window.get(), vga, dac, pointerShown, pointerX, pointerY);

    // Only one pointer over the picture: the driver's.
    if (pointerShown == state.hostCursorShown) {
        SDL_ShowCursor(pointerShown ? SDL_DISABLE : SDL_ENABLE);
        state.hostCursorShown = !pointerShown;
    }
}

} // namespace host
