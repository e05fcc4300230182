// `brikdata preview`: pictures of the generated data files, drawn through the palette.
#pragma once

#include <string>

void RunPreview(const std::string& dataDir, const std::string& pngDir);
