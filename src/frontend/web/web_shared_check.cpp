// The numbers the page and the game's side share are written once, in the page's module
// web/page/shared.js (the build turns them into web_shared.h). Where the port or the machine
// names the same thing, the build stops unless both agree.
#include "frontend/web/web_shared.h"
#include "pc/pc.h"
#include "port/port_gamepad.h"

namespace webshared {

static_assert(kPadA == port::PadA && kPadB == port::PadB && kPadStart == port::PadStart &&
                  kPadBack == port::PadBack && kPadUp == port::PadUp && kPadDown == port::PadDown &&
                  kPadLeft == port::PadLeft && kPadRight == port::PadRight,
              "the page's pad slots are not the port's buttons");
static_assert(kPadStickX == port::kPadButtons && kPadStickY == kPadStickX + 1 &&
                  kPadSlots == kPadStickY + 1,
              "the page's stick does not follow the pad's buttons");
static_assert(static_cast<int>(TextEntry::None) == kTextEntryNone &&
                  static_cast<int>(TextEntry::Text) == kTextEntryText &&
                  static_cast<int>(TextEntry::Digits) == kTextEntryDigits,
              "the page reads the game's text entry hint otherwise");
static_assert(::kScreenWidth == kFrameWidth && ::kScreenHeight == kFrameHeight,
              "the page draws another screen size");

} // namespace webshared
