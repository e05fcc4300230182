// The window: the 320 x 200 screen shown with the 4:3 shape of a VGA monitor, letterboxed and
// sharp, with the mouse driver's pointer drawn over it.
#include "platform/host.h"
#include "platform/port_settings.h"
#include "platform/sdl_host.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kPointerSize = 16;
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

struct Video {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    TexturePtr screen;  // 320 x 200, nearest
    TexturePtr scaled;  // the screen at an integer scale per axis, scaled linearly to the window
    TexturePtr pointer; // 16 x 16 arrow with alpha
    int scaleX = 0, scaleY = 0;
    int maxTexture = 0;    // 0: no limit known
    bool software = false; // no graphics card: a smooth scale costs too much CPU
    bool hostCursorShown = true;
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

// Textures before their renderer, the renderer before its window.
void ReleaseAll() {
    video.screen.reset();
    video.scaled.reset();
    video.pointer.reset();
    video.renderer.reset();
    video.window.reset();
    video.scaleX = video.scaleY = 0;
    video.hostCursorShown = true;
}

[[noreturn]] void NoDisplay(const char* what) {
    std::fprintf(stderr, "brikfall: %s (%s)\n", what, SDL_GetError());
    ReleaseAll();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw machine::ProgramExit{1};
}

} // namespace

namespace sdlhost {

bool WindowOpen() {
    return video.window != nullptr;
}

void ToggleFullScreen() {
    if (!video.window) return;
    Uint32 flags = SDL_GetWindowFlags(video.window.get());
    bool full = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(video.window.get(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    machine::M().windowChanged = true;
    port::RememberFullScreen(!full);
}

void WindowToScreen(int windowX, int windowY, int& screenX, int& screenY) {
    screenX = 0;
    screenY = 0;
    if (!video.window || !video.renderer) return;
    int winW = 0, winH = 0, outW = 0, outH = 0;
    SDL_GetWindowSize(video.window.get(), &winW, &winH);
    if (SDL_GetRendererOutputSize(video.renderer.get(), &outW, &outH) != 0 || winW <= 0 ||
        winH <= 0 || outW <= 0 || outH <= 0)
        return;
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

void DropTextures() {
    video.screen.reset();
    video.scaled.reset();
    video.pointer.reset();
    machine::M().windowChanged = true;
}

void CloseVideo() {
    if (!video.window) return;
    if (!video.hostCursorShown) SDL_ShowCursor(SDL_ENABLE);
    int w = 0, h = 0;
    SDL_GetWindowSize(video.window.get(), &w, &h);
    const Uint32 flags = SDL_GetWindowFlags(video.window.get());
    const bool windowed =
        (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)) == 0;
    if (windowed && (w != video.openedW || h != video.openedH)) port::RememberWindowSize(w, h);
    ReleaseAll();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace sdlhost

namespace host {

void GraphicsModeEntered() {
    if (video.window) return;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    SDL_SetWindowMinimumSize(video.window.get(), kWidth, kHeight * 6 / 5);

    // No vsync: the core paces the frames itself and must not be held up by the presentation.
    video.renderer.reset(SDL_CreateRenderer(video.window.get(), -1,
                                            SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
    if (!video.renderer)
        video.renderer.reset(SDL_CreateRenderer(video.window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!video.renderer) NoDisplay("cannot draw in the window");
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(video.renderer.get(), &info) == 0) {
        video.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
        video.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }

    SDL_SetRenderDrawColor(video.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(video.renderer.get());
    SDL_RenderPresent(video.renderer.get());
    sdlhost::OpenAudio();
}

void Present(const std::array<std::uint8_t, 64000>& vga, const std::array<std::uint8_t, 768>& dac,
             bool pointerShown, int pointerX, int pointerY) {
    if (!video.renderer) return;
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

    // Only one pointer over the picture: the driver's.
    if (pointerShown == video.hostCursorShown) {
        SDL_ShowCursor(pointerShown ? SDL_DISABLE : SDL_ENABLE);
        video.hostCursorShown = !pointerShown;
    }
}

} // namespace host
