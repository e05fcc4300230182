// Keyboard and mouse merged into one stream of key codes; the pointer and its last position.
#pragma once

#include <cstdint>

using KeyCode = std::uint16_t;

constexpr KeyCode ClickLeft = 0xFF01;
constexpr KeyCode ClickRight = 0xFF02;
constexpr KeyCode KeyEsc = 0x011B;
constexpr KeyCode KeyEnter = 0x1C0D;
constexpr KeyCode KeyBackspace = 0x0E08;
constexpr KeyCode KeySpace = 0x3920;
constexpr KeyCode KeyCtrlC = 0x2E03;
constexpr KeyCode KeyUp = 0x4800;
constexpr KeyCode KeyDown = 0x5000;
constexpr KeyCode KeyLeft = 0x4B00;
constexpr KeyCode KeyRight = 0x4D00;
constexpr KeyCode KeyHome = 0x4700;
constexpr KeyCode KeyEnd = 0x4F00;
constexpr KeyCode KeyPgUp = 0x4900;
constexpr KeyCode KeyPgDn = 0x5100;
constexpr KeyCode KeyIns = 0x5200;
constexpr KeyCode KeyDel = 0x5300;
constexpr KeyCode KeyCtrlLeft = 0x7300;
constexpr KeyCode KeyCtrlRight = 0x7400;
constexpr KeyCode KeyAltS = 0x1F00;

extern bool MouseAvailable; // a mouse driver answered at start-up; main.cpp (MouseInit)
extern bool MouseVisible;   // the pointer is shown now; input.cpp (MouseShow, MouseHide)
extern std::int16_t MouseX; // last known pointer position, screen pixels
extern std::int16_t MouseY;

void MouseCall(std::uint16_t& function, std::uint16_t& b, std::uint16_t& c, std::uint16_t& d);
bool MouseInit();
void MouseShow();
void MouseHide();
void MouseGetPos(std::int16_t& x, std::int16_t& y);
int MouseButtons();
bool MousePressed(int button);
bool MouseIn(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

KeyCode NormalizeKey(KeyCode code);
void FlushKeys();
KeyCode PollInput();
KeyCode WaitInput();
// Polls until a key or a button press arrives, refreshing the pointer position between polls:
// how the mouse screens wait while the pointer is shown.
KeyCode WaitPointerInput();
