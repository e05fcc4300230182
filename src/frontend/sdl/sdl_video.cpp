// The window: the 320 x 200 screen shown with the 4:3 shape of a VGA monitor, letterboxed and
// sharp, with the mouse driver's pointer drawn over it.
//
// Two ways to show it. Without a graphics card (a software OpenGL) the window's own surface is
// cheaper: only the rectangles that changed since the last frame are converted, scaled and sent
// to the display. With one, a texture scaled by the card costs less for the whole picture.
// BRIKFALL_PRESENT (auto, gpu, surface) lets the player choose.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"
#include "port/port_settings.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPointerSize = 16;
constexpr int kMinWidth = kWidth;
constexpr int kMinHeight = kHeight * 6 / 5;
// The pre-scaled picture never needs more than this many texels per screen pixel and axis.
constexpr int kMaxPrescale = 12;

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

enum class Path { Gpu, Surface };

// A rectangle of screen pixels, [x0, x1) x [y0, y1).
struct Area {
    int x0, y0, x1, y1;
};
// More changed areas than this are drawn as the one area around them all.
constexpr std::size_t kMaxAreas = 16;

// The window surface's copy of what it shows, and the mapping of its pixels to screen pixels.
struct SurfaceView {
    bool whole = true; // the next frame redraws everything, letterbox included
    int w = 0, h = 0;  // the surface's size the mapping was made for
    SDL_Rect picture{};
    std::array<int, kWidth + 1> firstColumn{}; // the picture's first column of each screen column
    std::array<int, kHeight + 1> firstRow{};
    std::vector<int> columnSource, rowSource; // each picture pixel's screen pixel
    std::array<std::uint32_t, 256> palette{}; // in the surface's pixel format
    std::uint32_t black = 0, white = 0;
    std::array<std::uint8_t, kWidth * kHeight> vga{};
    std::array<std::uint8_t, 768> dac{};
    bool pointerShown = false;
    int pointerX = 0, pointerY = 0;
    std::vector<std::uint32_t> composed = std::vector<std::uint32_t>(kWidth * kHeight);
};

struct Video {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    Path path = Path::Gpu;
    SurfaceView view;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    TexturePtr screen;  // 320 x 200, nearest
    TexturePtr scaled;  // the screen at an integer scale per axis, scaled linearly to the window
    TexturePtr pointer; // 16 x 16 arrow with alpha
    int scaleX = 0, scaleY = 0;
    int maxTexture = 0;    // 0: no limit known
    bool software = false; // no graphics card: a smooth scale costs too much CPU
    bool hostCursorShown = true;
    int windowedX = 0, windowedY = 0, windowedW = 0, windowedH = 0; // before full screen
    bool ownFullScreen = false;   // covering the display without a window manager's help
    bool withoutDisplay = false;  // no display is no reason to stop (a report switch)
    int openedW = 0, openedH = 0; // the window's size as opened: a change is the player's
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kWidth * kHeight);
};

Video video;

// The arrow: B black outline, W white body, hot spot at the tip (top-left).
constexpr std::array<const char*, kPointerSize> kArrow{
    "B               ", "BB              ", "BWB             ", "BWWB            ",
    "BWWWB           ", "BWWWWB          ", "BWWWWWB         ", "BWWWWWWB        ",
    "BWWWWWWWB       ", "BWWWWWWWWB      ", "BWWWWWBBBBB     ", "BWWBWWB         ",
    "BWB BWWB        ", "BB  BWWB        ", "B    BWWB       ", "      BB        ",
};

// The 4:3 picture inside an output of w x h, centred.
SDL_Rect PictureRect(int w, int h) {
    SDL_Rect r{0, 0, w, h};
    if (static_cast<long>(w) * 3 > static_cast<long>(h) * 4) {
        r.w = static_cast<int>((static_cast<long>(h) * 4 + 1) / 3);
        r.x = (w - r.w) / 2;
    } else {
        r.h = static_cast<int>((static_cast<long>(w) * 3 + 2) / 4);
        r.y = (h - r.h) / 2;
    }
    return r;
}

TexturePtr MakePointer(SDL_Renderer* renderer) {
    TexturePtr t(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   kPointerSize, kPointerSize));
    if (!t) return t;
    std::array<std::uint32_t, kPointerSize * kPointerSize> pixels{};
    for (int y = 0; y < kPointerSize; ++y)
        for (int x = 0; x < kPointerSize; ++x) {
            char c = kArrow[static_cast<std::size_t>(y)][x];
            pixels[static_cast<std::size_t>(y * kPointerSize + x)] = c == 'B'   ? 0xFF000000u
                                                                     : c == 'W' ? 0xFFFFFFFFu
                                                                                : 0u;
        }
    SDL_UpdateTexture(t.get(), nullptr, pixels.data(), kPointerSize * 4);
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeNearest);
    return t;
}

// Makes sure every texture exists and the pre-scale suits the picture's size on the output.
bool PrepareTextures(const SDL_Rect& picture) {
    SDL_Renderer* r = video.renderer.get();
    if (!video.screen) {
        video.screen.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight));
        if (!video.screen) return false;
        SDL_SetTextureScaleMode(video.screen.get(), SDL_ScaleModeNearest);
    }
    if (!video.pointer) video.pointer = MakePointer(r);
    // Enough texels that the final linear step only shrinks: sharp edges, even pixel widths.
    auto fit = [](int out, int in, int limit) {
        int k = (out + in - 1) / in;
        if (limit > 0) k = std::min(k, limit / in);
        return std::clamp(k, 1, kMaxPrescale);
    };
    int kx = fit(picture.w, kWidth, video.maxTexture);
    int ky = fit(picture.h, kHeight, video.maxTexture);
    if (!video.scaled || kx != video.scaleX || ky != video.scaleY) {
        video.scaled.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                             kWidth * kx, kHeight * ky));
        if (!video.scaled) return false;
        SDL_SetTextureScaleMode(video.scaled.get(),
                                video.software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        video.scaleX = kx;
        video.scaleY = ky;
    }
    return true;
}

// The screen pixel of each window pixel, one mapping for the whole picture, so that an area
// redrawn alone matches its surroundings exactly.
void MapPicture(SurfaceView& v, int w, int h) {
    v.w = w;
    v.h = h;
    v.picture = PictureRect(w, h);
    const SDL_Rect& p = v.picture;
    v.columnSource.resize(static_cast<std::size_t>(p.w));
    v.rowSource.resize(static_cast<std::size_t>(p.h));
    for (int i = 0; i < p.w; ++i)
        v.columnSource[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<long>(i) * kWidth / p.w);
    for (int i = 0; i < p.h; ++i)
        v.rowSource[static_cast<std::size_t>(i)] =
            static_cast<int>(static_cast<long>(i) * kHeight / p.h);
    // The first picture pixel showing screen pixel s: the smallest i with i * 320 / w >= s.
    for (int s = 0; s <= kWidth; ++s)
        v.firstColumn[static_cast<std::size_t>(s)] =
            static_cast<int>((static_cast<long>(s) * p.w + kWidth - 1) / kWidth);
    for (int s = 0; s <= kHeight; ++s)
        v.firstRow[static_cast<std::size_t>(s)] =
            static_cast<int>((static_cast<long>(s) * p.h + kHeight - 1) / kHeight);
}

void AddArea(std::vector<Area>& areas, Area a) {
    a.x0 = std::max(a.x0, 0);
    a.y0 = std::max(a.y0, 0);
    a.x1 = std::min(a.x1, kWidth);
    a.y1 = std::min(a.y1, kHeight);
    if (a.x0 < a.x1 && a.y0 < a.y1) areas.push_back(a);
}

// The areas of VGA memory that differ from what the surface shows: each run of changed rows,
// as wide as its changes.
void ChangedAreas(const SurfaceView& v, const std::array<std::uint8_t, 64000>& vga,
                  std::vector<Area>& areas) {
    Area run{0, 0, 0, 0};
    bool open = false;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* now = vga.data() + y * kWidth;
        const std::uint8_t* shown = v.vga.data() + y * kWidth;
        if (std::memcmp(now, shown, kWidth) == 0) {
            if (open) AddArea(areas, run);
            open = false;
            continue;
        }
        int x0 = 0, x1 = kWidth;
        while (now[x0] == shown[x0]) ++x0;
        while (now[x1 - 1] == shown[x1 - 1]) --x1;
        if (!open) {
            run = Area{x0, y, x1, y + 1};
            open = true;
        } else {
            run.x0 = std::min(run.x0, x0);
            run.x1 = std::max(run.x1, x1);
            run.y1 = y + 1;
        }
    }
    if (open) AddArea(areas, run);
}

// Converts an area of the screen through the palette, with the pointer over it.
void Compose(SurfaceView& v, const std::array<std::uint8_t, 64000>& vga, const Area& a) {
    for (int y = a.y0; y < a.y1; ++y) {
        const std::uint8_t* src = vga.data() + y * kWidth;
        std::uint32_t* dst = v.composed.data() + y * kWidth;
        for (int x = a.x0; x < a.x1; ++x) dst[x] = v.palette[src[x]];
    }
    if (!v.pointerShown) return;
    const int y0 = std::max(a.y0, v.pointerY), y1 = std::min(a.y1, v.pointerY + kPointerSize);
    const int x0 = std::max(a.x0, v.pointerX), x1 = std::min(a.x1, v.pointerX + kPointerSize);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const char c = kArrow[static_cast<std::size_t>(y - v.pointerY)][x - v.pointerX];
            if (c != ' ')
                v.composed[static_cast<std::size_t>(y * kWidth + x)] = c == 'B' ? v.black : v.white;
        }
}

// Scales a composed area into the surface; gives the surface rectangle it covers.
SDL_Rect Scale(const SurfaceView& v, SDL_Surface* surface, const Area& a) {
    const SDL_Rect& p = v.picture;
    const int i0 = v.firstColumn[static_cast<std::size_t>(a.x0)];
    const int i1 = v.firstColumn[static_cast<std::size_t>(a.x1)];
    const int j0 = v.firstRow[static_cast<std::size_t>(a.y0)];
    const int j1 = v.firstRow[static_cast<std::size_t>(a.y1)];
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const std::uint32_t* previous = nullptr;
    int previousSource = -1;
    for (int j = j0; j < j1; ++j) {
        auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(p.y + j) *
                                                                surface->pitch) +
                    p.x;
        const int source = v.rowSource[static_cast<std::size_t>(j)];
        if (source == previousSource) {
            std::memcpy(row + i0, previous + i0, static_cast<std::size_t>(i1 - i0) * 4);
        } else {
            const std::uint32_t* src = v.composed.data() + source * kWidth;
            for (int i = i0; i < i1; ++i) row[i] = src[v.columnSource[static_cast<std::size_t>(i)]];
        }
        previous = row;
        previousSource = source;
    }
    return SDL_Rect{p.x + i0, p.y + j0, i1 - i0, j1 - j0};
}

// The surface path's frame: only what changed is converted, scaled and sent to the display.
// False when the window has no usable surface (the caller then takes the other path).
bool PresentSurface(const std::array<std::uint8_t, 64000>& vga,
                    const std::array<std::uint8_t, 768>& dac, bool pointerShown, int pointerX,
                    int pointerY) {
    SDL_Surface* surface = SDL_GetWindowSurface(video.window.get());
    if (!surface || surface->format->BytesPerPixel != 4 || surface->w <= 0 || surface->h <= 0)
        return false;
    SurfaceView& v = video.view;
    if (surface->w != v.w || surface->h != v.h) {
        MapPicture(v, surface->w, surface->h);
        v.whole = true;
    }
    if (v.whole || dac != v.dac) {
        // A new palette changes every pixel that uses it: the whole picture.
        for (std::size_t i = 0; i < v.palette.size(); ++i)
            v.palette[i] =
                SDL_MapRGB(surface->format, machine::DacTo8(dac[i * 3]),
                           machine::DacTo8(dac[i * 3 + 1]), machine::DacTo8(dac[i * 3 + 2]));
        v.black = SDL_MapRGB(surface->format, 0, 0, 0);
        v.white = SDL_MapRGB(surface->format, 255, 255, 255);
        v.dac = dac;
        v.whole = true;
    }
    static std::vector<Area> areas;
    areas.clear();
    if (v.whole) {
        areas.push_back(Area{0, 0, kWidth, kHeight});
    } else {
        ChangedAreas(v, vga, areas);
        const bool moved = pointerShown != v.pointerShown ||
                           (pointerShown && (pointerX != v.pointerX || pointerY != v.pointerY));
        if (moved && v.pointerShown)
            AddArea(areas, Area{v.pointerX, v.pointerY, v.pointerX + kPointerSize,
                                v.pointerY + kPointerSize});
        if (moved && pointerShown)
            AddArea(areas,
                    Area{pointerX, pointerY, pointerX + kPointerSize, pointerY + kPointerSize});
        if (areas.size() > kMaxAreas) {
            Area all = areas.front();
            for (const Area& a : areas)
                all = Area{std::min(all.x0, a.x0), std::min(all.y0, a.y0), std::max(all.x1, a.x1),
                           std::max(all.y1, a.y1)};
            areas.assign(1, all);
        }
    }
    v.vga = vga;
    v.pointerShown = pointerShown;
    v.pointerX = pointerX;
    v.pointerY = pointerY;
    if (areas.empty()) return true;

    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        v.whole = true; // nothing drawn: the next frame draws it all
        return true;
    }
    static std::vector<SDL_Rect> rects;
    rects.clear();
    if (v.whole) SDL_FillRect(surface, nullptr, v.black); // the letterbox
    for (const Area& a : areas) {
        Compose(v, vga, a);
        SDL_Rect r = Scale(v, surface, a);
        if (r.w > 0 && r.h > 0) rects.push_back(r);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (v.whole)
        SDL_UpdateWindowSurface(video.window.get());
    else if (!rects.empty())
        SDL_UpdateWindowSurfaceRects(video.window.get(), rects.data(),
                                     static_cast<int>(rects.size()));
    v.whole = false;
    return true;
}

// Textures before their renderer, the renderer before its window.
void ReleaseAll() {
    video.screen.reset();
    video.scaled.reset();
    video.pointer.reset();
    video.renderer.reset();
    video.window.reset();
    video.scaleX = video.scaleY = 0;
    video.hostCursorShown = true;
    video.ownFullScreen = false;
    video.view = SurfaceView{};
}

[[noreturn]] void NoDisplay(const char* what) {
    std::fprintf(stderr, "brikfall: %s (%s)\n", what, SDL_GetError());
    ReleaseAll();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw machine::ProgramExit{1};
}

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

// The player's choice in BRIKFALL_PRESENT, or a measurement-based guess: the window surface
// unless a graphics card draws the OpenGL pictures.
Path ChoosePath() {
    const char* wanted = std::getenv("BRIKFALL_PRESENT");
    std::string choice = wanted ? wanted : "";
    if (choice == "gpu") return Path::Gpu;
    if (choice == "surface") return Path::Surface;
    if (!choice.empty() && choice != "auto")
        std::fprintf(stderr, "brikfall: BRIKFALL_PRESENT=%s is not auto, gpu or surface; auto\n",
                     choice.c_str());
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return Path::Surface;
    const std::string renderer = ProbeOpenGlRenderer();
    return renderer.empty() || NamesSoftwareRenderer(renderer) ? Path::Surface : Path::Gpu;
}

bool OpenRenderer() {
    // No vsync: the core paces the frames itself and must not be held up by the presentation.
    video.renderer.reset(SDL_CreateRenderer(video.window.get(), -1,
                                            SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
    if (!video.renderer)
        video.renderer.reset(SDL_CreateRenderer(video.window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!video.renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(video.renderer.get(), &info) == 0) {
        video.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
        video.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    video.path = Path::Gpu;
    SDL_SetRenderDrawColor(video.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(video.renderer.get());
    SDL_RenderPresent(video.renderer.get());
    return true;
}

// The size in pixels of what the picture is drawn into (bigger than the window's size on
// high-density displays).
bool OutputSize(int& w, int& h) {
    w = h = 0;
    if (video.path == Path::Gpu)
        return video.renderer && SDL_GetRendererOutputSize(video.renderer.get(), &w, &h) == 0 &&
               w > 0 && h > 0;
    SDL_Surface* surface = SDL_GetWindowSurface(video.window.get());
    if (!surface) return false;
    w = surface->w;
    h = surface->h;
    return w > 0 && h > 0;
}

void PresentGpu(const std::array<std::uint8_t, 64000>& vga,
                const std::array<std::uint8_t, 768>& dac, bool pointerShown, int pointerX,
                int pointerY) {
    SDL_Renderer* r = video.renderer.get();
    int outW = 0, outH = 0;
    if (SDL_GetRendererOutputSize(r, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return;
    SDL_Rect picture = PictureRect(outW, outH);
    if (!PrepareTextures(picture)) return;

    std::array<std::uint32_t, 256> palette;
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = 0xFF000000u | std::uint32_t{machine::DacTo8(dac[i * 3])} << 16 |
                     std::uint32_t{machine::DacTo8(dac[i * 3 + 1])} << 8 |
                     machine::DacTo8(dac[i * 3 + 2]);
    std::transform(vga.begin(), vga.end(), video.frame.begin(),
                   [&palette](std::uint8_t c) { return palette[c]; });
    SDL_UpdateTexture(video.screen.get(), nullptr, video.frame.data(), kWidth * 4);

    // Pre-scale with nearest sampling; the pointer goes on top at the same scale, so it is as
    // big as on the monitor and clipped at the screen's edges.
    SDL_SetRenderTarget(r, video.scaled.get());
    SDL_RenderCopy(r, video.screen.get(), nullptr, nullptr);
    if (pointerShown && video.pointer) {
        SDL_Rect at{pointerX * video.scaleX, pointerY * video.scaleY, kPointerSize * video.scaleX,
                    kPointerSize * video.scaleY};
        SDL_RenderCopy(r, video.pointer.get(), nullptr, &at);
    }
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, video.scaled.get(), nullptr, &picture);
    SDL_RenderPresent(r);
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
    video.withoutDisplay = true;
}

bool WindowOpen() {
    return video.window != nullptr;
}

SDL_Window* Window() {
    return video.window.get();
}

bool PresentsOnSurface() {
    return video.window && video.path == Path::Surface;
}

void ToggleFullScreen() {
    if (!video.window) return;
    SDL_Window* w = video.window.get();
    if (video.ownFullScreen) {
        SDL_SetWindowBordered(w, SDL_TRUE);
        SDL_SetWindowSize(w, video.windowedW, video.windowedH);
        SDL_SetWindowPosition(w, video.windowedX, video.windowedY);
        video.ownFullScreen = false;
    } else if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
        SDL_SetWindowFullscreen(w, 0);
    } else {
        SDL_GetWindowSize(w, &video.windowedW, &video.windowedH);
        SDL_GetWindowPosition(w, &video.windowedX, &video.windowedY);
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
            video.ownFullScreen = true;
        }
    }
    port::RememberFullScreen(video.ownFullScreen ||
                             (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
    RedrawWhole();
    machine::M().windowChanged = true;
}

void KeepMinimumSize() {
    if (!video.window) return;
    SDL_Window* w = video.window.get();
    if (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return;
    int width = 0, height = 0;
    SDL_GetWindowSize(w, &width, &height);
    if (width >= kMinWidth && height >= kMinHeight) return;
    SDL_SetWindowSize(w, std::max(width, kMinWidth), std::max(height, kMinHeight));
}

void WindowToScreen(int windowX, int windowY, int& screenX, int& screenY) {
    screenX = 0;
    screenY = 0;
    if (!video.window) return;
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(video.window.get(), &winW, &winH);
    if (!OutputSize(outW, outH) || winW <= 0 || winH <= 0) return;
    SDL_Rect p = PictureRect(outW, outH);
    // The centre of the host pixel, in output pixels (they differ on high-density displays).
    double ox = (windowX + 0.5) * outW / winW;
    double oy = (windowY + 0.5) * outH / winH;
    auto cell = [](double o, int start, int size, int cells) {
        double c = (o - start) * cells / size;
        return c < 0 ? 0 : std::min(static_cast<int>(c), cells - 1);
    };
    screenX = cell(ox, p.x, p.w, kWidth);
    screenY = cell(oy, p.y, p.h, kHeight);
}

void RedrawWhole() {
    video.view.whole = true;
}

void DropTextures() {
    video.screen.reset();
    video.scaled.reset();
    video.pointer.reset();
    RedrawWhole();
    machine::M().windowChanged = true;
}

void CloseVideo() {
    if (!video.window) return;
    if (!video.hostCursorShown) SDL_ShowCursor(SDL_ENABLE);
    int w = 0, h = 0;
    SDL_GetWindowSize(video.window.get(), &w, &h);
    const Uint32 flags = SDL_GetWindowFlags(video.window.get());
    const bool windowed =
        !video.ownFullScreen &&
        (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0;
    if (windowed && (w != video.openedW || h != video.openedH)) port::RememberWindowSize(w, h);
    ReleaseAll();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace sdlhost

namespace host {

void GraphicsModeEntered() {
    if (video.window) return;
    // Without a display SDL would fall back to an invisible window and the game would run unseen;
    // a player who wants that names the driver.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!driver || !*driver) && (!x11 || !*x11) && (!wayland || !*wayland)) {
        if (video.withoutDisplay) return;
        std::fprintf(stderr, "brikfall: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                             "brikfall-headless runs the game without one\n");
        throw machine::ProgramExit{1};
    }
    const Path path = ChoosePath();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The surface is the display's own image (shared memory on X11), not a texture drawn by
    // OpenGL: that would cost the whole window every frame again.
    if (path == Path::Surface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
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
    video.window.reset(SDL_CreateWindow("Mega-Brikfall", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, w, h, flags));
    if (!video.window) NoDisplay("no display available");
    video.openedW = w;
    video.openedH = h;
    SDL_SetWindowMinimumSize(video.window.get(), kMinWidth, kMinHeight);

    video.path = path;
    if (path == Path::Surface) {
        SDL_Surface* surface = SDL_GetWindowSurface(video.window.get());
        if (surface && surface->format->BytesPerPixel == 4) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(video.window.get());
        } else if (!OpenRenderer()) {
            NoDisplay("cannot draw in the window");
        }
    } else if (!OpenRenderer()) {
        NoDisplay("cannot draw in the window");
    }
    sdlhost::OpenAudio();
}

void Present(const std::array<std::uint8_t, 64000>& vga, const std::array<std::uint8_t, 768>& dac,
             bool pointerShown, int pointerX, int pointerY) {
    if (!video.window) return;
    if (video.path == Path::Surface &&
        !PresentSurface(vga, dac, pointerShown, pointerX, pointerY)) {
        // No usable surface after all (a display that only draws with OpenGL): the other way.
        if (!OpenRenderer()) return;
    }
    if (video.path == Path::Gpu) PresentGpu(vga, dac, pointerShown, pointerX, pointerY);

    // Only one pointer over the picture: the driver's.
    if (pointerShown == video.hostCursorShown) {
        SDL_ShowCursor(pointerShown ? SDL_DISABLE : SDL_ENABLE);
        video.hostCursorShown = !pointerShown;
    }
}

} // namespace host
