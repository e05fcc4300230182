// The texture presenter: with a graphics card, a texture scaled by the card costs less for the
// whole picture than the window surface's changed rectangles.
#include "frontend/sdl/picture_layout.h"
#include "frontend/sdl/sdl_present.h"
#include "pc/machine.h"
#include "pc/pc_pointer.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct RendererDeleter {
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// The renderer and its textures. The textures go before their renderer.
struct TextureView {
    std::unique_ptr<SDL_Renderer, RendererDeleter> renderer;
    TexturePtr screen;  // 320 x 200, nearest
    TexturePtr scaled;  // the screen at an integer scale per axis, scaled linearly to the window
    TexturePtr pointer; // 16 x 16 arrow with alpha
    std::vector<TexturePtr> panels; // the on-screen layer's images, one a panel
    std::vector<picture::Rect> panelSizes;
    int scaleX = 0, scaleY = 0;
    int maxTexture = 0;    // 0: no limit known
    bool software = false; // no graphics card: a smooth scale costs too much CPU
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kScreenWidth * kScreenHeight);
};

TextureView view;

TexturePtr MakePointer(SDL_Renderer* renderer) {
    constexpr int kSize = picture::kPointerSize;
    TexturePtr t(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                   kSize, kSize));
    if (!t) return t;
    std::array<std::uint32_t, kSize * kSize> pixels{}; // transparent around the arrow
    machine::DrawPointer(pixels, kSize, 0, 0);
    SDL_UpdateTexture(t.get(), nullptr, pixels.data(), kSize * 4);
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeNearest);
    return t;
}

// Makes sure every texture exists and the pre-scale suits the picture's size on the output.
bool PrepareTextures(const picture::Rect& picture) {
    SDL_Renderer* r = view.renderer.get();
    if (!view.screen) {
        view.screen.reset(SDL_CreateTexture(
            r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
        if (!view.screen) return false;
        SDL_SetTextureScaleMode(view.screen.get(), SDL_ScaleModeNearest);
    }
    if (!view.pointer) view.pointer = MakePointer(r);
    // Enough texels that the final linear step only shrinks: sharp edges, even pixel widths.
    const int kx = picture::PrescaleFactor(picture.w, kScreenWidth, view.maxTexture);
    const int ky = picture::PrescaleFactor(picture.h, kScreenHeight, view.maxTexture);
    if (!view.scaled || kx != view.scaleX || ky != view.scaleY) {
        view.scaled.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                            kScreenWidth * kx, kScreenHeight * ky));
        if (!view.scaled) return false;
        SDL_SetTextureScaleMode(view.scaled.get(),
                                view.software ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        view.scaleX = kx;
        view.scaleY = ky;
    }
    return true;
}

// The on-screen layer over the picture: one colour drawn as a rectangle, images as textures.
void DrawLayer(SDL_Renderer* r, const std::vector<layer::Panel>& panels) {
    if (panels.size() > view.panels.size()) {
        view.panels.resize(panels.size());
        view.panelSizes.resize(panels.size());
    }
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const layer::Panel& panel = panels[i];
        const SDL_Rect at{panel.at.x, panel.at.y, panel.at.w, panel.at.h};
        if (panel.argb.empty()) {
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(
                r, static_cast<Uint8>(panel.fill >> 16), static_cast<Uint8>(panel.fill >> 8),
                static_cast<Uint8>(panel.fill), static_cast<Uint8>(panel.fill >> 24));
            SDL_RenderFillRect(r, &at);
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
            continue;
        }
        TexturePtr& t = view.panels[i];
        if (!t || view.panelSizes[i].w != panel.at.w || view.panelSizes[i].h != panel.at.h) {
            t.reset(SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      panel.at.w, panel.at.h));
            if (!t) continue;
            SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
            view.panelSizes[i] = panel.at;
        }
        SDL_UpdateTexture(t.get(), nullptr, panel.argb.data(), panel.at.w * 4);
        SDL_RenderCopy(r, t.get(), nullptr, &at);
    }
}

} // namespace

namespace sdlhost {

bool TextureStart(SDL_Window* window) {
    // No vsync: the core paces the frames itself and must not be held up by the presentation.
    view.renderer.reset(
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE));
    if (!view.renderer) view.renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    if (!view.renderer) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(view.renderer.get(), &info) == 0) {
        view.maxTexture = std::min(info.max_texture_width, info.max_texture_height);
        view.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    SDL_SetRenderDrawColor(view.renderer.get(), 0, 0, 0, 255);
    SDL_RenderClear(view.renderer.get());
    SDL_RenderPresent(view.renderer.get());
    return true;
}

bool TextureOutputSize(int& w, int& h) {
    w = h = 0;
    return view.renderer && SDL_GetRendererOutputSize(view.renderer.get(), &w, &h) == 0 && w > 0 &&
           h > 0;
}

void TexturePresent(const Vga& vga, const Dac& dac, bool pointerShown, int pointerX, int pointerY) {
    SDL_Renderer* r = view.renderer.get();
    int outW = 0, outH = 0;
    if (!TextureOutputSize(outW, outH)) return;
    const picture::Rect p = picture::PictureRect(outW, outH, CurrentScaling());
    if (!PrepareTextures(p)) return;

    const auto palette = machine::DacPalette(dac, machine::PixelOrder::Argb);
    std::transform(vga.begin(), vga.end(), view.frame.begin(),
                   [&palette](std::uint8_t c) { return palette[c]; });
    SDL_UpdateTexture(view.screen.get(), nullptr, view.frame.data(), kScreenWidth * 4);

    // Pre-scale with nearest sampling; the pointer goes on top at the same scale, so it is as
    // big as on the monitor and clipped at the screen's edges.
    SDL_SetRenderTarget(r, view.scaled.get());
    SDL_RenderCopy(r, view.screen.get(), nullptr, nullptr);
    if (pointerShown && view.pointer) {
        SDL_Rect at{pointerX * view.scaleX, pointerY * view.scaleY,
                    picture::kPointerSize * view.scaleX, picture::kPointerSize * view.scaleY};
        SDL_RenderCopy(r, view.pointer.get(), nullptr, &at);
    }
    SDL_SetRenderTarget(r, nullptr);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    const SDL_Rect at{p.x, p.y, p.w, p.h};
    SDL_RenderCopy(r, view.scaled.get(), nullptr, &at);
    DrawLayer(r, LayerPanels(p));
    SDL_RenderPresent(r);
}

void TextureDrop() {
    view.panels.clear();
    view.panelSizes.clear();
    view.screen.reset();
    view.scaled.reset();
    view.pointer.reset();
}

void TextureStop() {
    TextureDrop();
    view = TextureView{};
}

} // namespace sdlhost
