// The mouse driver: reset, pointer, position, buttons and press counters.
#include "pc/machine.h"
#include "pc/mouse.h"

using machine::M;
using machine::MouseSetup;

// Emulates the mouse driver on the machine's shared mouse state, whose setup value decides both
// how the vector looks and whether a call does anything.
bool MouseVectorIsNull() {
    return M().mouse.setup == MouseSetup::NullVector;
}

std::uint8_t MouseVectorFirstByte() {
    return M().mouse.setup == MouseSetup::IretVector ? 0xCF : 0x55;
}

void MouseInterrupt(MouseRegisters& r) {
    auto& m = M().mouse;
    // Registers stay untouched, so a reset call still reads ax = 0, not installed.
    if (m.setup == MouseSetup::NullVector || m.setup == MouseSetup::IretVector) return;
    switch (r.ax) {
    case 0:
        if (m.setup == MouseSetup::ResetFails) {
            r.ax = 0;
            return;
        }
        m.cursorLevel = -1;
        m.presses = {};
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 1:
        // Shows stop at 0 but hides stack: two hides after a reset give -3, which takes three
        // shows to undo.
        if (m.cursorLevel < 0) ++m.cursorLevel;
        break;
    case 2: --m.cursorLevel; break;
    case 3:
        machine::PacedCheck();
        r.bx = static_cast<std::uint16_t>(m.buttons);
        r.cx = static_cast<std::uint16_t>(m.x);
        r.dx = static_cast<std::uint16_t>(m.y);
        break;
    case 5: {
        // Any button number but 1 reads as button 0, which keeps the index within range.
        const std::size_t b = r.bx == 1 ? 1 : 0;
        r.ax = static_cast<std::uint16_t>(m.buttons);
        r.bx = static_cast<std::uint16_t>(m.presses[b]);
        r.cx = static_cast<std::uint16_t>(m.pressX[b]);
        r.dx = static_cast<std::uint16_t>(m.pressY[b]);
        // Clears this button's count only; its last press position stays.
        m.presses[b] = 0;
        break;
    }
    default: break;
    }
}
