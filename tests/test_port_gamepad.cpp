// A gamepad standing in for the keyboard and the mouse: stick positions, the playing keys in a
// game, the pointer outside one, and the arrows without a mouse driver.
#include "frontend/headless/headless.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "port/port_gamepad.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using port::PadAction;
using port::PadDirection;
using port::PadMode;

constexpr std::array<std::uint16_t, 6> kShippedKeys{0x4B00, 0x4D00,       kBuiltInKeys,
                                                    0x5000, kBuiltInKeys, kBuiltInKeys};
// Left on A, right on D, rotate on the Up arrow, down on S, sound on Ctrl-H, pause on Home.
constexpr std::array<std::uint16_t, 6> kRedefined{0x41, 0x44, 0x4800, 0x53, 0x0008, 0x4700};
constexpr std::uint64_t kMs = 1000;

TEST(Gamepad, StickPositionsGiveOneDirection) {
    struct Case {
        int x, y;
        PadDirection held;
        PadDirection want;
    };
    const Case cases[] = {
        {0, 0, PadDirection::None, PadDirection::None},
        {-10000, 0, PadDirection::None, PadDirection::None}, // on the dead zone's edge
        {9000, -9000, PadDirection::None, PadDirection::None},
        {-10001, 0, PadDirection::None, PadDirection::Left},
        {32767, 0, PadDirection::None, PadDirection::Right},
        {0, -32768, PadDirection::None, PadDirection::Up},
        {0, 20000, PadDirection::None, PadDirection::Down},
        {-30000, 12000, PadDirection::None, PadDirection::Left}, // the stronger axis wins
        {12000, 30000, PadDirection::None, PadDirection::Down},
        {-32768, -32767, PadDirection::None, PadDirection::Left},
        {20000, 20000, PadDirection::None, PadDirection::Right}, // an exact diagonal
        {20000, 20000, PadDirection::Down, PadDirection::Down},  // keeps what is held
        {20000, 20000, PadDirection::Up, PadDirection::Right},
    };
    for (const Case& c : cases)
        EXPECT_EQ(port::StickDirection(c.x, c.y, c.held), c.want) << c.x << "," << c.y;
}

// A pad on a clock of its own, stepped a frame at a time.
struct Pad {
    port::PadMapper mapper;
    port::PadState state;
    std::uint64_t now = 1000 * kMs;
    std::vector<PadAction> Step(PadMode mode, const std::array<std::uint16_t, 6>& keys,
                                std::uint64_t us = 14 * kMs) {
        now += us;
        return port::PadUpdate(mapper, state, mode, keys, now);
    }
};

std::vector<std::uint16_t> Pressed(const std::vector<PadAction>& actions) {
    std::vector<std::uint16_t> words;
    for (const PadAction& a : actions)
        if (a.kind == PadAction::KeyDown) words.push_back(a.word);
    return words;
}

TEST(Gamepad, InAGameTheButtonsFollowThePlayingKeys) {
    struct Case {
        const char* what;
        const std::array<std::uint16_t, 6>* keys;
        port::PadButton button;
        int stickX, stickY;
        std::vector<std::uint16_t> want;
    };
    const Case cases[] = {
        {"D-pad left", &kShippedKeys, port::PadLeft, 0, 0, {0x4B00}},
        {"D-pad right", &kShippedKeys, port::PadRight, 0, 0, {0x4D00}},
        {"D-pad down", &kShippedKeys, port::PadDown, 0, 0, {0x5000}},
        {"D-pad up", &kShippedKeys, port::PadUp, 0, 0, {}},
        {"stick left", &kShippedKeys, port::kPadButtons, -30000, 5000, {0x4B00}},
        {"stick down", &kShippedKeys, port::kPadButtons, 0, 30000, {0x5000}},
        {"A: built-in rotate", &kShippedKeys, port::PadA, 0, 0, {0x3920}},
        {"B: built-in rotate", &kShippedKeys, port::PadB, 0, 0, {0x3920}},
        {"Start: built-in pause", &kShippedKeys, port::PadStart, 0, 0, {0x1970}},
        {"Back", &kShippedKeys, port::PadBack, 0, 0, {0x011B}},
        {"redefined left", &kRedefined, port::PadLeft, 0, 0, {0x1E41}},
        {"redefined right", &kRedefined, port::PadRight, 0, 0, {0x2044}},
        {"redefined down", &kRedefined, port::PadDown, 0, 0, {0x1F53}},
        {"redefined rotate", &kRedefined, port::PadA, 0, 0, {0x4800}},
        {"redefined pause", &kRedefined, port::PadStart, 0, 0, {0x4700}},
        {"Back stays Esc", &kRedefined, port::PadBack, 0, 0, {0x011B}},
    };
    for (const Case& c : cases) {
        Pad pad;
        pad.Step(PadMode::Game, *c.keys);
        if (c.button != port::kPadButtons) pad.state.buttons[c.button] = true;
        pad.state.stickX = c.stickX;
        pad.state.stickY = c.stickY;
        EXPECT_EQ(Pressed(pad.Step(PadMode::Game, *c.keys)), c.want) << c.what;
        // Held, nothing more is pressed: the keyboard's own repeat does the rest.
        EXPECT_EQ(Pressed(pad.Step(PadMode::Game, *c.keys)), std::vector<std::uint16_t>{})
            << c.what;
        pad.state = {};
        const auto released = pad.Step(PadMode::Game, *c.keys);
        EXPECT_EQ(released.size(), c.want.size()) << c.what;
        for (const PadAction& a : released) EXPECT_EQ(a.kind, PadAction::KeyUp) << c.what;
    }
}

TEST(Gamepad, TurningTheStickChangesTheKeyHeld) {
    Pad pad;
    pad.Step(PadMode::Game, kShippedKeys);
    pad.state.stickX = -32000;
    EXPECT_EQ(Pressed(pad.Step(PadMode::Game, kShippedKeys)), std::vector<std::uint16_t>{0x4B00});
    pad.state.stickX = 32000;
    const auto turned = pad.Step(PadMode::Game, kShippedKeys);
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_EQ(turned[0].kind, PadAction::KeyUp);
    EXPECT_EQ(turned[1].word, 0x4D00);
    EXPECT_EQ(turned[0].id, turned[1].id);
}

TEST(Gamepad, AButtonHeldAcrossAChangeOfScreenActsOnlyWhenPressedAgain) {
    Pad pad;
    pad.Step(PadMode::Pointer, kShippedKeys);
    pad.state.buttons[port::PadStart] = true; // accepts the first zone ...
    EXPECT_EQ(Pressed(pad.Step(PadMode::Pointer, kShippedKeys)),
              std::vector<std::uint16_t>{0x1C0D});
    pad.state.buttons[port::PadLeft] = true;
    // ... and the game starts while it is still held: no pause, no move.
    const auto started = pad.Step(PadMode::Game, kShippedKeys);
    EXPECT_EQ(Pressed(started), std::vector<std::uint16_t>{});
    EXPECT_EQ(Pressed(pad.Step(PadMode::Game, kShippedKeys)), std::vector<std::uint16_t>{});
    pad.state = {};
    pad.Step(PadMode::Game, kShippedKeys);
    pad.state.buttons[port::PadStart] = true;
    pad.state.buttons[port::PadLeft] = true;
    EXPECT_EQ(Pressed(pad.Step(PadMode::Game, kShippedKeys)),
              (std::vector<std::uint16_t>{0x1970, 0x4B00}));
    // The game ends with both held: the pointer's screens get nothing from them either.
    const auto ended = pad.Step(PadMode::Pointer, kShippedKeys);
    EXPECT_EQ(Pressed(ended), std::vector<std::uint16_t>{});
    EXPECT_EQ(ended.size(), 2u); // both keys let go
    EXPECT_EQ(pad.Step(PadMode::Pointer, kShippedKeys, 500 * kMs).size(), 0u);
}

// Pointer motion of one step, summed.
std::pair<int, int> Moved(const std::vector<PadAction>& actions) {
    int x = 0, y = 0;
    for (const PadAction& a : actions)
        if (a.kind == PadAction::Move) {
            x += a.dx;
            y += a.dy;
        }
    return {x, y};
}

TEST(Gamepad, OutsideAGameThePadWorksThePointer) {
    Pad pad;
    pad.Step(PadMode::Pointer, kShippedKeys);
    // A tap moves one pixel.
    pad.state.buttons[port::PadRight] = true;
    EXPECT_EQ(Moved(pad.Step(PadMode::Pointer, kShippedKeys)), std::make_pair(1, 0));
    pad.state = {};
    EXPECT_EQ(Moved(pad.Step(PadMode::Pointer, kShippedKeys)), std::make_pair(0, 0));
    // Held, it goes faster the longer it is held.
    pad.state.buttons[port::PadUp] = true;
    pad.state.buttons[port::PadLeft] = true;
    pad.Step(PadMode::Pointer, kShippedKeys);
    int first = 0, second = 0;
    for (int i = 0; i < 36; ++i) first += Moved(pad.Step(PadMode::Pointer, kShippedKeys)).first;
    for (int i = 0; i < 36; ++i) second += Moved(pad.Step(PadMode::Pointer, kShippedKeys)).first;
    EXPECT_LT(first, 0);
    EXPECT_LT(second, first); // further left in the second half second
    pad.state = {};
    pad.Step(PadMode::Pointer, kShippedKeys);
    // The stick: nothing inside the dead zone; past it, in both axes at once.
    pad.state.stickX = 9000;
    pad.state.stickY = -9000;
    int still = 0;
    for (int i = 0; i < 20; ++i) still += Moved(pad.Step(PadMode::Pointer, kShippedKeys)).first;
    EXPECT_EQ(still, 0);
    pad.state.stickX = 32767;
    pad.state.stickY = 32767;
    std::pair<int, int> sum{0, 0};
    for (int i = 0; i < 40; ++i) {
        const auto m = Moved(pad.Step(PadMode::Pointer, kShippedKeys));
        sum.first += m.first;
        sum.second += m.second;
    }
    EXPECT_GT(sum.first, 10);
    EXPECT_EQ(sum.first, sum.second);
    // A and B are the buttons, Start and Back give Enter and Esc.
    pad.state = {};
    pad.state.buttons[port::PadA] = true;
    pad.state.buttons[port::PadBack] = true;
    const auto pressed = pad.Step(PadMode::Pointer, kShippedKeys);
    ASSERT_EQ(pressed.size(), 2u);
    EXPECT_EQ(pressed[0].kind, PadAction::ButtonDown);
    EXPECT_EQ(pressed[0].button, 0);
    EXPECT_EQ(pressed[1].word, 0x011B);
    pad.state = {};
    pad.state.buttons[port::PadB] = true;
    const auto right = pad.Step(PadMode::Pointer, kShippedKeys);
    ASSERT_EQ(right.size(), 3u); // left up, right down, Esc up
    EXPECT_EQ(right[0].kind, PadAction::ButtonUp);
    EXPECT_EQ(right[1].kind, PadAction::ButtonDown);
    EXPECT_EQ(right[1].button, 1);
    EXPECT_EQ(right[2].kind, PadAction::KeyUp);
}

TEST(Gamepad, WithoutAMouseDriverThePadGivesArrowsEnterAndEsc) {
    struct Case {
        port::PadButton button;
        std::uint16_t want;
    };
    const Case cases[] = {
        {port::PadUp, 0x4800},    {port::PadDown, 0x5000}, {port::PadLeft, 0x4B00},
        {port::PadRight, 0x4D00}, {port::PadA, 0x1C0D},    {port::PadStart, 0x1C0D},
        {port::PadB, 0x011B},     {port::PadBack, 0x011B},
    };
    EXPECT_EQ(port::PadModeFor(false, false), PadMode::Keys);
    EXPECT_EQ(port::PadModeFor(false, true), PadMode::Pointer);
    EXPECT_EQ(port::PadModeFor(true, false), PadMode::Game);
    for (const Case& c : cases) {
        Pad pad;
        pad.Step(PadMode::Keys, kShippedKeys);
        pad.state.buttons[c.button] = true;
        EXPECT_EQ(Pressed(pad.Step(PadMode::Keys, kShippedKeys)),
                  std::vector<std::uint16_t>{c.want});
    }
}

// Through the emulated PC: the key the pad holds repeats as a held key does.
TEST(Gamepad, AHeldDirectionRepeatsAtTheKeyboardsRate) {
    headless::Configure(headless::Options{});
    HintPlayingKeys(kShippedKeys);
    HintInGame(true);
    port::PadFeed({}, headless::VirtualNowUs()); // the pad as it is found
    port::PadState left;
    left.buttons[port::PadLeft] = true;
    port::PadFeed(left, headless::VirtualNowUs());
    const std::uint64_t delay = machine::TypematicDelayUs(machine::M().keyboard.delayCode);
    const std::uint64_t period = machine::TypematicPeriodUs(machine::M().keyboard.rateCode);
    machine::WaitUntil(headless::VirtualNowUs() + delay + 2 * period + 1000,
                       machine::WaitKind::Delay, false);
    port::PadFeed({}, headless::VirtualNowUs());
    machine::WaitUntil(headless::VirtualNowUs() + 2 * delay, machine::WaitKind::Delay, false);
    const auto& k = machine::M().keyboard;
    std::vector<std::uint16_t> words;
    for (int i = k.head; i != k.tail; i = (i + 1) % static_cast<int>(k.ring.size()))
        words.push_back(k.ring[static_cast<std::size_t>(i)]);
    EXPECT_EQ(words, std::vector<std::uint16_t>(4, 0x4B00));
    headless::Configure(headless::Options{});
}

} // namespace
