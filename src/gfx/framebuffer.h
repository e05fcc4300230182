// The 320 x 200 framebuffer of palette indices, the four clipping viewports and the drawing
// primitives every screen is built from.
#pragma once

#include <array>
#include <cstdint>

struct Viewport {
    std::uint16_t left = 0;
    std::uint16_t right = 319;
    std::uint8_t top = 0;
    std::uint8_t bottom = 199;
    std::uint8_t colour = 15;
};

extern std::array<Viewport, 4> Viewports; // clipping slots; framebuffer.cpp, line_drawing.cpp
extern std::uint8_t CurrentViewport;      // slot in use (taken modulo 4); framebuffer.cpp,
                                          // game_screen.cpp

void InitGraphics();
// Returns 0 when stored, 1 when the slot is outside 0..3.
int SetViewport(std::int16_t top, std::int16_t left, std::int16_t right, std::int16_t bottom,
                std::uint8_t colour, std::int16_t slot);

// Unclipped operations: callers keep them on the screen; whatever falls outside is dropped
// (and reads outside give 0), never written elsewhere.
void PutPixel(std::int16_t x, std::int16_t y, std::uint8_t colour);
std::uint8_t GetPixel(std::int16_t x, std::int16_t y);
void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t colour);
void VLine(std::int16_t y1, std::int16_t y2, std::int16_t x, std::uint8_t colour);
void DrawRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour);
void FillRect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
              std::uint8_t colour);
void Panel3D(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
             std::uint8_t fill, std::uint8_t frame, std::uint8_t step, std::uint8_t frames);

// Clipped to the current viewport, in its colour.
void ClipPixel(std::int16_t x, std::int16_t y);
void DrawLine(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
