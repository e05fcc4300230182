// The choice between the two ways of drawing the picture. Without a graphics card (a software
// OpenGL) the window's own surface is cheaper: only the rectangles that changed are converted,
// scaled and sent to the display. With one, a texture scaled by the card costs less for the whole
// picture. BRIKFALL_PRESENT (auto, gpu, surface) lets the player choose.
#include "frontend/sdl/sdl_present.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

sdlhost::PresentPath gPath = sdlhost::PresentPath::Texture;
picture::Scaling gScaling = picture::Scaling::Sharp;

bool NamesSoftwareRenderer(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "software", "lavapipe"})
        if (name.find(soft) != std::string::npos) return true;
    return false;
}

// The OpenGL renderer's name, asked in a child process: loading the OpenGL driver into the game
// itself would cost tens of megabytes for as long as it runs, even when the surface is chosen.
// Empty when there is no OpenGL.
std::string ProbeOpenGlRenderer() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (child == 0) {
        ::close(fds[0]);
        ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            SDL_Window* w =
                SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            if (w && SDL_GL_CreateContext(w)) {
                using GetString = const unsigned char* (*)(unsigned);
                auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
                constexpr unsigned kGlRenderer = 0x1F01;
                const unsigned char* name = get ? get(kGlRenderer) : nullptr;
                if (name) {
                    const auto* text = reinterpret_cast<const char*>(name);
                    [[maybe_unused]] auto n = ::write(fds[1], text, std::strlen(text));
                }
            }
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string name;
    pollfd p{fds[0], POLLIN, 0};
    std::array<char, 256> buffer{};
    // A driver that hangs must not hold the game up: two seconds, then the surface.
    while (::poll(&p, 1, 2000) > 0) {
        const ssize_t n = ::read(fds[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        name.append(buffer.data(), static_cast<std::size_t>(n));
        if (name.size() > 1024) break;
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return name;
}

} // namespace

namespace sdlhost {

PresentPath ChoosePresentPath() {
    const char* wanted = std::getenv("BRIKFALL_PRESENT");
    std::string choice = wanted ? wanted : "";
    if (choice == "gpu") return PresentPath::Texture;
    if (choice == "surface") return PresentPath::Surface;
    if (!choice.empty() && choice != "auto")
        std::fprintf(stderr, "brikfall: BRIKFALL_PRESENT=%s is not auto, gpu or surface; auto\n",
                     choice.c_str());
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return PresentPath::Surface;
    const std::string renderer = ProbeOpenGlRenderer();
    return renderer.empty() || NamesSoftwareRenderer(renderer) ? PresentPath::Surface
                                                               : PresentPath::Texture;
}

bool StartPresenting(SDL_Window* window, PresentPath path) {
    gPath = path;
    if (path == PresentPath::Surface && SurfaceStart(window)) return true;
    gPath = PresentPath::Texture;
    return TextureStart(window);
}

PresentPath CurrentPresentPath() {
    return gPath;
}

void PresentFrame(SDL_Window* window, const Vga& vga, const Dac& dac, bool pointerShown,
                  int pointerX, int pointerY) {
    if (gPath == PresentPath::Surface &&
        !SurfacePresent(window, vga, dac, pointerShown, pointerX, pointerY)) {
        // No usable surface after all (a display that only draws with OpenGL): the other way.
        if (!TextureStart(window)) return;
        gPath = PresentPath::Texture;
    }
    if (gPath == PresentPath::Texture) TexturePresent(vga, dac, pointerShown, pointerX, pointerY);
}

bool PresentOutputSize(SDL_Window* window, int& w, int& h) {
    w = h = 0;
    if (gPath == PresentPath::Texture) return TextureOutputSize(w, h);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    w = surface->w;
    h = surface->h;
    return w > 0 && h > 0;
}

void SetScaling(picture::Scaling scaling) {
    gScaling = scaling;
    SurfaceRedrawWhole();
}

picture::Scaling CurrentScaling() {
    return gScaling;
}

void StopPresenting() {
    TextureStop();
    SurfaceStop();
    gPath = PresentPath::Texture;
}

} // namespace sdlhost
