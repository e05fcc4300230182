// The line drawing replayed over the title and drawn on the game screen.
#pragma once

#include <cstdint>

void PlayDrawing(std::int16_t originX, std::int16_t originY, std::int16_t pause);
