// The zone loader's selection rules, apart from its drawing.
#pragma once

#include "input/input.h"

#include <cstdint>

constexpr int kLoaderNothing = -1; // a place where no row and no title lie
constexpr int kLoaderLoad = -2;    // the title box: load the selected entry

// What the pointer at (x, y) hits on the loader screen: an entry index 0..19 (whether or not
// the list goes that far), kLoaderLoad or kLoaderNothing.
int LoaderHit(std::int16_t x, std::int16_t y);
// The keyboard selection after key with n files listed: the entry key moves to, or s itself.
int LoaderMove(int s, KeyCode key, int n);
// Top pixel row of entry k's screen row.
std::int16_t LoaderRowTop(int k);
