// `brikdata preview`: pictures of the generated data files, drawn through the palette.
#pragma once

#include <string>

void run_preview(const std::string& data_dir, const std::string& png_dir);
