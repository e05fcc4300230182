// The program's icon, drawn from the game's own block pictures.
#pragma once

#include <string>

// Writes brikfall-N.png for N = 16, 32, 48, 64, 128, 192, 256 and 512, and the maskable
// brikfall-maskable-N.png for N = 192 and 512 (the web app's), into outDir, from the built data
// files in dataDir.
void RunIcons(const std::string& dataDir, const std::string& outDir);
