// The option screen, the piece-set choice and the first zone.
#pragma once

#include "input/input.h"

void MainMenu();
void DrawTitleScreen();
KeyCode MenuInput(int menu);
