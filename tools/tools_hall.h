// The hall of fame's own pictures and colours, from the built data files: its pages wear the
// game's title picture and palette.
#pragma once

#include <string>

// Writes title.png (the title picture through the palette, one pixel a pixel) and colours.css
// (the few palette entries the pages use, as CSS custom properties) into outDir.
void RunHall(const std::string& dataDir, const std::string& outDir);
