// Keyboard and mouse merged into one stream of key codes; the pointer and its last position.
#include "input/input.h"

#include "pc/mouse.h"
#include "pc/pc.h"

bool MouseAvailable = false;
bool MouseVisible = false;
std::int16_t MouseX = 0;
std::int16_t MouseY = 0;

namespace {

constexpr std::uint8_t kIret = 0xCF;

// The driver reports x over 640 columns in the 320-wide mode: halve it (arithmetic shift).
void StorePosition(std::uint16_t x, std::uint16_t y) {
    MouseX = static_cast<std::int16_t>(static_cast<std::int16_t>(x) >> 1);
    MouseY = static_cast<std::int16_t>(y);
}

} // namespace

// The arguments go in and come back through the same variables, so callers read the driver's
// answer from what they passed.
void MouseCall(std::uint16_t& function, std::uint16_t& b, std::uint16_t& c, std::uint16_t& d) {
    MouseRegisters regs;
    regs.ax = function;
    regs.bx = b;
    regs.cx = c;
    regs.dx = d;
    MouseInterrupt(regs);
    function = regs.ax;
    b = regs.bx;
    c = regs.cx;
    d = regs.dx;
}

bool MouseInit() {
    // A null vector or a handler that is a bare IRET means no driver, so the interrupt is not
    // issued. Otherwise function 0 resets the driver, which answers with a nonzero ax.
    if (MouseVectorIsNull() || MouseVectorFirstByte() == kIret) return false;
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    return ax != 0;
}

void MouseShow() {
    std::uint16_t ax = 1, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    MouseVisible = true;
}

void MouseHide() {
    // The driver counts hide calls, so a second hide would need more than one show to undo it.
    if (!MouseVisible) return;
    std::uint16_t ax = 2, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    MouseVisible = false;
}

void MouseGetPos(std::int16_t& x, std::int16_t& y) {
    std::uint16_t ax = 3, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    StorePosition(cx, dx);
    x = MouseX;
    y = MouseY;
}

// Bit 0 of the result is the left button, bit 1 the right. MouseX and MouseY are refreshed as
// well.
int MouseButtons() {
    std::uint16_t ax = 3, bx = 0, cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    StorePosition(cx, dx);
    return bx;
}

// Function 5 takes the button in bx and returns there the presses since it was last asked, then
// clears that count. Several quick presses between two calls are thus reported as one.
bool MousePressed(int button) {
    if (!MouseAvailable) return false;
    std::uint16_t ax = 5, bx = static_cast<std::uint16_t>(button), cx = 0, dx = 0;
    MouseCall(ax, bx, cx, dx);
    // The press position is where the menus hit-test a click.
    if (bx != 0) StorePosition(cx, dx);
    return bx != 0;
}

// All four edges belong to the box. The stored position is tested and the driver is not asked, so
// after MousePressed this tests where the click happened.
bool MouseIn(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    return x1 <= MouseX && MouseX <= x2 && y1 <= MouseY && MouseY <= y2;
}

KeyCode NormalizeKey(KeyCode code) {
    const auto ch = static_cast<std::int8_t>(code & 0xFF);
    // Printable characters lose their scan code and case: 0x1E61 ("a") becomes 0x41. Arrows such
    // as 0x4800, and bytes from 128 up, which are negative here, keep the whole word.
    if (ch > 32) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
        return c;
    }
    return code;
}

void FlushKeys() {
    while (KbdPeek() != 0) KbdRead();
}

// Keys come before clicks; 0 means that nothing is waiting.
KeyCode PollInput() {
    if (KbdPeek() != 0) return KbdRead();
    // Left first: the right button's count then survives a poll that reports a left click.
    if (MousePressed(0)) return ClickLeft;
    if (MousePressed(1)) return ClickRight;
    return 0;
}

KeyCode WaitInput() {
    if (MouseAvailable) {
        for (;;) {
            const KeyCode code = PollInput();
            if (code != 0) return code;
        }
    }
    // Without a mouse, keys typed earlier are dropped so that only a new one answers. The mouse
    // loop above accepts keys already waiting.
    FlushKeys();
    return KbdRead();
}

KeyCode WaitPointerInput() {
    for (;;) {
        const KeyCode code = PollInput();
        if (code != 0) return code;
        std::int16_t x = 0, y = 0;
        MouseGetPos(x, y);
    }
}
