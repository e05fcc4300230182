// The hall of fame's own pictures and colours, from the built data files: its pages wear the
// game's title picture and palette.
#pragma once

#include <string>

// Writes title.png (the title picture through the palette, one pixel a pixel) and colours.css
// (the few palette entries the pages use, as CSS custom properties) into out_dir.
void run_hall(const std::string& data_dir, const std::string& out_dir);
