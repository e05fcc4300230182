// What the window (sdl_window.cpp) and its two ways of drawing the picture share: the surface
// presenter (changed rectangles into the window's own surface), the texture presenter (a texture
// scaled by the renderer) and the choice between them. Only the sdl_ files include this header.
#pragma once

#include "frontend/sdl/frame_changes.h"
#include "frontend/sdl/layer.h"
#include "frontend/sdl/picture_layout.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sdlhost {

using Vga = std::array<std::uint8_t, kScreenBytes>;
using Dac = std::array<std::uint8_t, 768>;

// The choice (sdl_present_choice.cpp).
enum class PresentPath { Texture, Surface };
// The player's choice in BRIKFALL_PRESENT, or a guess: the window surface unless a graphics card
// draws the OpenGL pictures. Made before the video subsystem starts.
PresentPath ChoosePresentPath();
// Starts drawing into the window the chosen way (the other when the surface cannot be used).
bool StartPresenting(SDL_Window* window, PresentPath path);
PresentPath CurrentPresentPath();
// Draws a frame the current way, falling back to the texture when the surface fails.
void PresentFrame(SDL_Window* window, const Vga& vga, const Dac& dac, bool pointerShown,
                  int pointerX, int pointerY);
// The size in pixels of what the picture is drawn into (bigger than the window's size on
// high-density displays); false when it is not known.
bool PresentOutputSize(SDL_Window* window, int& w, int& h);
// How the picture fills the window (a setting); the next frame redraws all of it.
void SetScaling(picture::Scaling scaling);
picture::Scaling CurrentScaling();
// Releases what both presenters hold (textures before their renderer), before the window goes.
void StopPresenting();

// The on-screen layer (sdl_layer.cpp): the menu it shows, and its panels over a picture.
void ShowMenu(const std::optional<layer::Menu>& menu);
// Called with the layer each time a menu is shown, changed or taken away (the window's tests
// follow the window's questions this way); nullptr for none.
void WatchMenus(void (*watch)(const layer::Layer&));
std::vector<layer::Panel> LayerPanels(const picture::Rect& picture);

// The surface presenter (sdl_present_surface.cpp).
// Clears the window's surface to black; false when the window has no usable surface.
bool SurfaceStart(SDL_Window* window);
// Draws what changed since the last frame; false when the window has no usable surface.
bool SurfacePresent(SDL_Window* window, const Vga& vga, const Dac& dac, bool pointerShown,
                    int pointerX, int pointerY);
// The next frame redraws everything, letterbox included.
void SurfaceRedrawWhole();
void SurfaceStop();

// The texture presenter (sdl_present_texture.cpp).
bool TextureStart(SDL_Window* window);
void TexturePresent(const Vga& vga, const Dac& dac, bool pointerShown, int pointerX, int pointerY);
bool TextureOutputSize(int& w, int& h);
// The renderer lost its textures: they are made again at the next frame.
void TextureDrop();
void TextureStop();

} // namespace sdlhost
