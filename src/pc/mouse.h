// The mouse driver behind interrupt 33h, as the game calls it.
#pragma once

#include <cstdint>

// The driver's interrupt vector as DOS reports it: whether it is null, and the first byte at its
// target (0xCF, a bare IRET, means nobody is there).
bool MouseVectorIsNull();
std::uint8_t MouseVectorFirstByte();

// One driver call: ax holds the function on entry; all four hold the results on return.
// Functions: 0 reset (ax != 0 when installed), 1 show, 2 hide, 3 position and buttons
// (bx buttons, cx x in 0..639, dx y in 0..199), 5 press data for button bx (bx presses since the
// last call, cx/dx position of the last press).
struct MouseRegisters {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
void MouseInterrupt(MouseRegisters& regs);
