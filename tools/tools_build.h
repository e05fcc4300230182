// `brikdata build`: every game data file from the readable sources.
#pragma once

#include <string>
#include <vector>

struct PictureSpec {
    const char* name; // source data/pictures/NAME.png, output NAME.SPR
    int width;
    int height;
};

// The single pictures and the sizes the screens draw them at.
inline constexpr PictureSpec kPictures[] = {
    {"TITLE", 241, 87},  {"APPLE", 51, 61}, {"P_ARROW", 23, 15},
    {"N_ARROW", 23, 15}, {"SL-", 13, 11},   {"SR-", 13, 11},
};

inline constexpr int kBlockSets = 9;
inline constexpr int kBlocksPerSet = 15;
inline constexpr int kBlockSize = 9;

void RunBuild(const std::string& srcDir, const std::string& outDir);
