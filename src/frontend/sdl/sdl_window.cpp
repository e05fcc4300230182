// The window: the 320 x 200 screen shown with the 4:3 shape of a VGA monitor, letterboxed and
// sharp, with the mouse driver's pointer drawn over it; its size, full screen, and the way from a
// window position back to a screen pixel. The picture itself is drawn by one of the two
// presenters (sdl_present.h).
#include "frontend/sdl/picture_layout.h"
#include "frontend/sdl/sdl_host.h"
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
    SDL_Window* w = state.window.get();
    if (state.ownFullScreen) {
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, state.windowedW, state.windowedH);
        SDL_SetWindowPosition(w, state.windowedX, state.windowedY);
        state.ownFullScreen = false;
    } else if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(w, 0);
    } else {
        SDL_GetWindowSize(w, &state.windowedW, &state.windowedH);
        SDL_GetWindowPosition(w, &state.windowedX, &state.windowedY);
        SDL_Rect bounds;
        if (!X11WithoutWindowManager(w) ||
            SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w)), &bounds) != 0) {
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else {
            // Full screen is the window manager's business; without one the window covers the
            // display itself, and gets its place and size back afterwards.
            SDL_SetWindowBordered(w, SDL_FALSE);
            SDL_SetWindowPosition(w, bounds.x, bounds.y);
            SDL_SetWindowSize(w, bounds.w, bounds.h);
            SDL_RaiseWindow(w);
            state.ownFullScreen = true;
        }
    }
    port::RememberFullScreen(state.ownFullScreen ||
                             (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
    RedrawWhole();
    machine::M().windowChanged = true;
}

bool IsFullScreen() {
    if (!state.window) return port::ActiveSettings().fullscreen;
    return state.ownFullScreen ||
           (SDL_GetWindowFlags(state.window.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SwitchPresentPath(const std::string& present) {
    // The setting now has the last word over what the environment said at start.
    setenv("BRIKFALL_PRESENT", present.c_str(), 1);
    if (!state.window) return;
    const PresentPath path = ChoosePresentPath();
    if (path == CurrentPresentPath()) return;
    StopPresenting();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, path == PresentPath::Surface ? "0" : "1");
    if (!StartPresenting(state.window.get(), path)) NoDisplay("cannot draw in the window");
    RedrawWhole();
    machine::M().windowChanged = true;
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
    if (windowed && (w != state.openedW || h != state.openedH)) port::RememberWindowSize(w, h);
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

    // 960 x 720, or the largest 4:3 size that fits the desktop with room for the title bar.
    int w = 960, h = 720;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        int availW = usable.w, availH = usable.h - 40;
        if (w > availW || h > availH) {
            h = std::min(availH, availW * 3 / 4);
            h = std::max(h - h % 3, 240);
            w = h * 4 / 3;
        }
    }
    const port::Settings& settings = port::ActiveSettings();
    if (settings.windowWidth > 0 && settings.windowHeight > 0) {
        w = settings.windowWidth;
        h = settings.windowHeight;
    }
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    state.window.reset(SDL_CreateWindow("Mega-Brikfall", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, w, h, flags));
    if (!state.window) NoDisplay("no display available");
    state.openedW = w;
    state.openedH = h;
    SDL_SetWindowMinimumSize(state.window.get(), kMinWidth, kMinHeight);

    sdlhost::SetScaling(sdlhost::ScalingOf(settings.scaling));
    if (!sdlhost::StartPresenting(state.window.get(), path)) NoDisplay("cannot draw in the window");
    sdlhost::OpenAudio();
}

void Present(const std::array<std::uint8_t, 64000>& vga, const std::array<std::uint8_t, 768>& dac,
             bool pointerShown, int pointerX, int pointerY) {
    if (!state.window) return;
    sdlhost::PresentFrame(state.window.get(), vga, dac, pointerShown, pointerX, pointerY);

    // Only one pointer over the picture: the driver's.
    if (pointerShown == state.hostCursorShown) {
        SDL_ShowCursor(pointerShown ? SDL_DISABLE : SDL_ENABLE);
        state.hostCursorShown = !pointerShown;
    }
}

} // namespace host
