// The zone designer's screen: its drawing, apart from the event loop.
#pragma once

#include <cstdint>

// Thumbnail colour of each block picture.
std::uint8_t ThumbnailColour(std::int16_t picture);
// The miniature of slot z of the zone table, 34 x 51 pixels from (x, y).
void DrawZoneThumbnail(std::int16_t x, std::int16_t y, std::int16_t z);
// Screen cell (c, r) of the designer's lattice showing code.
void DrawDesignerCell(std::int16_t c, std::int16_t r, std::int16_t code);
// Thumbnails, edit grid and zone number, from the zone table and the grid.
void RedrawDesigner();
// The exit test: true when a zone of the set is empty (the player has been told, and it is now
// the zone being edited).
bool FindEmptyZone();
