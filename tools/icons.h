// The program's icon, drawn from the game's own block pictures.
#pragma once

#include <string>

// Writes brikfall-N.png for N = 16, 32, 48, 64, 128, 192, 256 and 512, and the maskable
// brikfall-maskable-N.png for N = 192 and 512 (the web app's), into out_dir, from the built data
// files in data_dir.
void run_icons(const std::string& data_dir, const std::string& out_dir);
