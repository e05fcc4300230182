// The program's icon, drawn from the game's own block pictures.
#pragma once

#include <string>

// Writes brikfall-N.png for N = 16, 32, 48, 64, 128 and 256 into out_dir, from the built data
// files in data_dir.
void run_icons(const std::string& data_dir, const std::string& out_dir);
