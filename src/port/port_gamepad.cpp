// A gamepad's state turned into keys and pointer motion for the emulated PC.
#include "port/port_gamepad.h"

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_hints.h"
#include "pc/pc_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace port {

namespace {

// BIOS keyboard words: the scan code in the high byte, the character in the low one, as in 1C and
// 0D for Enter.
constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kSpace = 0x3920;
constexpr int kStickMax = 32767;
// Longer gaps between two reads (a long wait of the game) move the pointer as one short step,
// not as a jump across the screen.
constexpr std::uint64_t kMaxStepUs = 50000;

// The order is that of the six words in keys, which these values index.
enum Action { ActLeft, ActRight, ActRotate, ActDown, ActSound, ActPause };
// What the pad can hold down, one key id each. The four directions share a slot because only one
// direction key is down at a time.
enum Slot { SlotDirection, SlotA, SlotB, SlotStart, SlotBack };

// A press and its release must carry the same id: the release has no key word, and the id alone
// tells which key goes up.
int KeyId(int slot) {
    return kPadKeyId + slot;
}

// With no arrow held before, two at once are settled by the loop's order: Left and Down together
// give Left. If Down was already held, adding Left keeps Down.
PadDirection DpadDirection(const PadState& s, PadDirection held) {
    const auto down = [&](PadDirection d) {
        switch (d) {
        case PadDirection::Left: return s.buttons[PadLeft];
        case PadDirection::Right: return s.buttons[PadRight];
        case PadDirection::Up: return s.buttons[PadUp];
        case PadDirection::Down: return s.buttons[PadDown];
        default: return false;
        }
    };
    // Two arrows at once: the one already held stays, as on a stick's diagonal.
    if (down(held)) return held;
    for (PadDirection d :
         {PadDirection::Left, PadDirection::Right, PadDirection::Down, PadDirection::Up})
        if (down(d)) return d;
    return PadDirection::None;
}

// The D-pad outranks the stick, which is looked at only when no arrow is pressed.
PadDirection Direction(const PadState& s, PadDirection held) {
    const PadDirection dpad = DpadDirection(s, held);
    return dpad != PadDirection::None ? dpad : StickDirection(s.stickX, s.stickY, held);
}

// In play the keys are the player's own and Up has none, so it gives 0; elsewhere the directions
// are the plain arrow keys.
std::uint16_t DirectionWord(PadDirection d, PadMode mode, std::span<const std::uint16_t, 6> keys) {
    if (mode == PadMode::Game) {
        switch (d) {
        case PadDirection::Left: return PadWordForEntry(keys[ActLeft], ActLeft);
        case PadDirection::Right: return PadWordForEntry(keys[ActRight], ActRight);
        case PadDirection::Down: return PadWordForEntry(keys[ActDown], ActDown);
        default: return 0;
        }
    }
    switch (d) {
    case PadDirection::Left: return 0x4B00;
    case PadDirection::Right: return 0x4D00;
    case PadDirection::Up: return 0x4800;
    case PadDirection::Down: return 0x5000;
    default: return 0;
    }
}

// The key a button gives in a mode; 0 when it gives none (or works the mouse instead).
std::uint16_t ButtonWord(int button, PadMode mode, std::span<const std::uint16_t, 6> keys) {
    // In Pointer mode A and B give 0, as PadUpdate turns them into mouse buttons before it asks
    // for a word.
    switch (mode) {
    case PadMode::Game:
        if (button == PadA || button == PadB) return PadWordForEntry(keys[ActRotate], ActRotate);
        if (button == PadStart) return PadWordForEntry(keys[ActPause], ActPause);
        return button == PadBack ? kEsc : 0;
    case PadMode::Pointer:
        if (button == PadStart) return kEnter;
        return button == PadBack ? kEsc : 0;
    case PadMode::Keys:
        if (button == PadA || button == PadStart) return kEnter;
        return button == PadB || button == PadBack ? kEsc : 0;
    }
    return 0;
}

// A and B keep separate ids even in play, where both rotate, so letting go of one releases only
// its own press.
int ButtonSlot(int button) {
    switch (button) {
    case PadA: return SlotA;
    case PadB: return SlotB;
    case PadStart: return SlotStart;
    default: return SlotBack;
    }
}

// The stick's deflection past the dead zone, 0..1 along each axis, for the pointer.
double Deflection(int v) {
    // Capping the magnitude makes -32768 count as full deflection, no more than 1. Measuring from
    // the dead zone's edge lets the pointer start gently instead of jumping to a fair speed there.
    const int magnitude = std::min(std::abs(v), kStickMax);
    if (magnitude <= kStickDeadZone) return 0;
    const double d = static_cast<double>(magnitude - kStickDeadZone) / (kStickMax - kStickDeadZone);
    return v < 0 ? -d : d;
}

// Lets go of everything the pad holds down.
void ReleaseAll(PadMapper& m, std::vector<PadAction>& out) {
    // Works from the mode in which things were pressed, so PadUpdate must call it before storing
    // the new mode: in Pointer mode A and B are mouse buttons, released by the second loop and not
    // as keys.
    if (m.directionKey) out.push_back({PadAction::KeyUp, 0, KeyId(SlotDirection)});
    m.direction = PadDirection::None;
    m.directionKey = false;
    for (int b = PadA; b <= PadBack; ++b)
        if (m.active[static_cast<std::size_t>(b)] &&
            !(m.mode == PadMode::Pointer && (b == PadA || b == PadB)))
            out.push_back({PadAction::KeyUp, 0, KeyId(ButtonSlot(b))});
    for (int b = 0; b < 2; ++b)
        if (m.mouseHeld[static_cast<std::size_t>(b)]) {
            PadAction up{PadAction::ButtonUp};
            up.button = b;
            out.push_back(up);
        }
    m.mouseHeld = {};
    m.active = {};
    m.moving = false;
    m.carryX = m.carryY = 0;
}

void MovePointer(PadMapper& m, const PadState& s, std::uint64_t nowUs,
                 std::vector<PadAction>& out) {
    // Opposite arrows cancel out; if that leaves nothing on either axis, the stick is used.
    double vx = (s.buttons[PadRight] ? 1 : 0) - (s.buttons[PadLeft] ? 1 : 0);
    double vy = (s.buttons[PadDown] ? 1 : 0) - (s.buttons[PadUp] ? 1 : 0);
    const bool dpad = vx != 0 || vy != 0;
    if (!dpad) {
        vx = Deflection(s.stickX);
        vy = Deflection(s.stickY);
    }
    // After a mode change the pointer stays still until the D-pad and stick have both come to
    // rest, and the read that finds them at rest clears the latch.
    if (m.directionLatched) {
        if (vx == 0 && vy == 0) m.directionLatched = false;
        vx = vy = 0;
    }
    // Coming to rest drops the leftover fractions and the start time, so the next push begins
    // again at the starting speed.
    if (vx == 0 && vy == 0) {
        m.moving = false;
        m.carryX = m.carryY = 0;
        return;
    }
    int dx = 0, dy = 0;
    if (!m.moving) {
        // A tap of the D-pad moves one pixel, for fine aim.
        m.moving = true;
        // The first read only notes the time for the stick, which moves the pointer from the
        // second read on.
        m.movingSinceUs = nowUs;
        if (dpad) {
            dx = static_cast<int>(vx);
            dy = static_cast<int>(vy);
        }
    } else {
        // Speed grows with the time since the pointer left rest, up to the maximum; changing
        // direction without stopping keeps the speed gained.
        const double held = static_cast<double>(nowUs - m.movingSinceUs) / 1e6;
        const double speed =
            std::min(kPointerMaxSpeed, kPointerStartSpeed + kPointerAcceleration * held);
        const double step = static_cast<double>(std::min(nowUs - m.lastUs, kMaxStepUs)) / 1e6;
        // Whole pixels are sent and the fraction is kept, otherwise slow motion would be lost. At
        // 0.4 pixels a read, the third read reaches 1.2, moves 1 and keeps 0.2. Truncating toward
        // zero treats left and up the same way.
        m.carryX += vx * speed * step;
        m.carryY += vy * speed * step;
        dx = static_cast<int>(std::trunc(m.carryX));
        dy = static_cast<int>(std::trunc(m.carryY));
        m.carryX -= dx;
        m.carryY -= dy;
    }
    if (dx != 0 || dy != 0) {
        PadAction move{PadAction::Move};
        move.dx = dx;
        move.dy = dy;
        out.push_back(move);
    }
}

} // namespace

// The axis pushed further wins. On an exact diagonal a vertical direction already held stays,
// otherwise the horizontal one is taken: full right and up gives Up if Up was held, else Right.
PadDirection StickDirection(int x, int y, PadDirection held) {
    const int ax = std::min(std::abs(x), kStickMax), ay = std::min(std::abs(y), kStickMax);
    if (std::max(ax, ay) <= kStickDeadZone) return PadDirection::None;
    const PadDirection horizontal = x < 0 ? PadDirection::Left : PadDirection::Right;
    const PadDirection vertical = y < 0 ? PadDirection::Up : PadDirection::Down;
    if (ax > ay) return horizontal;
    if (ay > ax) return vertical;
    return held == vertical ? vertical : horizontal;
}

// Being in play comes first, so a mouse driver makes no difference there.
PadMode PadModeFor(bool inGame, bool mouseDriver) {
    if (inGame) return PadMode::Game;
    return mouseDriver ? PadMode::Pointer : PadMode::Keys;
}

// Turns an entry of the game's key table into a word to type. An entry with a scan code, such as
// 4B00, passes unchanged, while 0061 is looked up as the character 'a' and kept as it is if that
// finds no word.
std::uint16_t PadWordForEntry(std::uint16_t entry, int action) {
    if (entry == kBuiltInKeys) {
        switch (action) {
        case ActRotate: return kSpace;
        case ActSound: return pckeys::KeyWordForChar('s');
        case ActPause: return pckeys::KeyWordForChar('p');
        default: return 0; // left, right and down have no built-in keys
        }
    }
    // A printable key is kept as its character alone: type that character.
    if ((entry & 0xFF00) == 0 && (entry & 0xFF) > 0x20 && (entry & 0xFF) < 0x80) {
        const std::uint16_t typed = pckeys::KeyWordForChar(static_cast<char>(entry & 0xFF));
        return typed != 0 ? typed : entry;
    }
    return entry;
}

// Compares this read with what the mapper remembers and returns only the changes, in order:
// releases due to a mode change, then buttons, then direction or pointer. It alters the mapper but
// not the machine; PadFeed carries the actions out.
std::vector<PadAction> PadUpdate(PadMapper& m, const PadState& s, PadMode mode,
                                 std::span<const std::uint16_t, 6> keys, std::uint64_t nowUs) {
    std::vector<PadAction> out;
    if (!m.started || mode != m.mode) {
        // What is held as the meaning changes must be let go and pressed again: Start that
        // accepted the first zone must not pause the game it starts.
        ReleaseAll(m, out);
        m.mode = mode;
        m.latched = s.buttons;
        m.directionLatched = Direction(s, PadDirection::None) != PadDirection::None ||
                             Deflection(s.stickX) != 0 || Deflection(s.stickY) != 0;
        m.started = true;
        m.lastUs = nowUs;
    }

    // Buttons.
    for (int b = PadA; b <= PadBack; ++b) {
        const auto i = static_cast<std::size_t>(b);
        // Seeing the button up ends its latch, so the next press counts; until then a latched
        // button is treated as not pressed.
        if (!s.buttons[i]) m.latched[i] = false;
        const bool now = s.buttons[i] && !m.latched[i];
        // A button held from one read to the next gives no further action.
        if (now == m.active[i]) continue;
        m.active[i] = now;
        if (mode == PadMode::Pointer && (b == PadA || b == PadB)) {
            PadAction a{now ? PadAction::ButtonDown : PadAction::ButtonUp};
            a.button = b == PadA ? 0 : 1;
            m.mouseHeld[static_cast<std::size_t>(a.button)] = now;
            out.push_back(a);
            continue;
        }
        const std::uint16_t word = ButtonWord(b, mode, keys);
        if (word == 0) continue;
        if (now)
            out.push_back({PadAction::KeyDown, word, KeyId(ButtonSlot(b))});
        else
            out.push_back({PadAction::KeyUp, 0, KeyId(ButtonSlot(b))});
    }

    // Directions.
    if (mode == PadMode::Pointer) {
        MovePointer(m, s, nowUs, out);
    } else {
        PadDirection d = Direction(s, m.direction);
        // A direction held through the mode change is read as none until the pad is seen at rest
        // once.
        if (m.directionLatched) {
            if (d == PadDirection::None) m.directionLatched = false;
            d = PadDirection::None;
        }
        if (d != m.direction) {
            // The old direction goes up before the new one goes down, because both use the same
            // key id.
            if (m.directionKey) out.push_back({PadAction::KeyUp, 0, KeyId(SlotDirection)});
            m.direction = d;
            const std::uint16_t word = DirectionWord(d, mode, keys);
            // Remembers whether a key really went down, so a direction without one, such as Up in
            // play, sends no release later.
            m.directionKey = word != 0;
            if (word != 0) out.push_back({PadAction::KeyDown, word, KeyId(SlotDirection)});
        }
    }
    // Set only after MovePointer, which needs the time of the previous read to work out its step.
    m.lastUs = nowUs;
    return out;
}

namespace {
// Kept between calls of PadFeed, since each read is judged against the one before.
PadMapper gMapper;
} // namespace

// Forgets what was held without sending any releases. The next PadFeed is then a first read, which
// latches whatever is down at that moment.
void PadReset() {
    gMapper = PadMapper{};
}

// The mode and the key table are taken from the machine at each read, so PadUpdate notices a game
// starting or ending by itself.
void PadFeed(const PadState& state, std::uint64_t nowUs) {
    PadMapper& mapper = gMapper;
    machine::State& pc = machine::M();
    const PadMode mode =
        PadModeFor(machine::Hints().inGame, pc.mouse.setup == machine::MouseSetup::Present);
    for (const PadAction& a : PadUpdate(mapper, state, mode, machine::Hints().keys, nowUs)) {
        switch (a.kind) {
        case PadAction::KeyDown: machine::KeyPress(a.word, a.id); break;
        case PadAction::KeyUp: machine::KeyRelease(a.id); break;
        // The machine's x is halved before the step is added while y is used as it stands, so dx
        // and dy both count in the units MouseMoveTo takes.
        case PadAction::Move: machine::MouseMoveTo(pc.mouse.x / 2 + a.dx, pc.mouse.y + a.dy); break;
        case PadAction::ButtonDown:
        case PadAction::ButtonUp:
            machine::MouseButton(a.button, a.kind == PadAction::ButtonDown);
            break;
        }
    }
}

} // namespace port
