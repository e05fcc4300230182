// Numbers the page and the game's side (src/frontend/web/web_host.cpp) must agree on, written
// once here: web/shared_header.cmake turns each constant below into the C++ header
// frontend/web/web_shared.h at build time, and web_host.cpp holds the ones the port also names
// (the pad's buttons, the screen's size) to the port's own values. One `export const` a line,
// a whole number, so that the build reads this file without a JavaScript parser.

// Kinds of the queued events (the first number of each).
export const kEventNone = 0;
export const kEventKeyDown = 1;
export const kEventKeyUp = 2;
export const kEventMouseMove = 3;
export const kEventMouseButton = 4;
export const kEventBlur = 5; // keys held are let go
export const kEventText = 6; // a character from the page's text field
export const kEventTouchKey = 7; // a touch control: numbers[1] the action, numbers[2] down
export const kEventPointerShown = 8; // numbers[1]: 1 the game's pointer drawn, 0 hidden (a finger)
// Numbers of an event handed over (kind first), then its code and key strings of at most
// kEventTextBytes bytes each with the terminating zero.
export const kEventNumbers = 7;
export const kEventTextBytes = 32;

// Modifier bits of a key event.
export const kModShift = 1;
export const kModCtrl = 2;
export const kModAlt = 4;
export const kModAltGraph = 8;
export const kModNumLock = 16;

// Mouse buttons of kEventMouseButton.
export const kButtonLeft = 0;
export const kButtonRight = 1;

// Touch controls' actions: the player's six playing keys in the key file's order, then the end.
export const kTouchLeft = 0;
export const kTouchRight = 1;
export const kTouchTurn = 2;
export const kTouchDrop = 3;
export const kTouchSound = 4;
export const kTouchPause = 5;
export const kTouchEnd = 6;

// What the game waits for (its text entry hint).
export const kTextEntryNone = 0;
export const kTextEntryText = 1;
export const kTextEntryDigits = 2;

// The pads' merged state the page writes for the game: one number a slot, the buttons in the
// port's PadButton order, then the stick.
export const kPadA = 0;
export const kPadB = 1;
export const kPadStart = 2;
export const kPadBack = 3;
export const kPadUp = 4;
export const kPadDown = 5;
export const kPadLeft = 6;
export const kPadRight = 7;
export const kPadStickX = 8;
export const kPadStickY = 9;
export const kPadSlots = 10;

// The game's screen in pixels, as the frames the page draws hold it.
export const kFrameWidth = 320;
export const kFrameHeight = 200;
