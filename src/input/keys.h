// The six playing keys, their file and the redefinition screen.
#pragma once

#include "input/input.h"
#include "pc/pc.h"

#include <array>

// kBuiltInKeys (pc.h): the action's built-in keys apply; the machine's pad reads the same value.
enum KeyAction { KeyMoveLeft, KeyMoveRight, KeyRotate, KeyDrop, KeySound, KeyPause };

// The playing keys by KeyAction; kBuiltInKeys for an action's built-in keys. keys.cpp (key
// file), key_screen.cpp (redefinition).
extern std::array<KeyCode, 6> KeyTable;

void LoadKeys();
void SaveKeys();
void RedefineKeys();
