// The emulated PC's state, the events the front-ends feed it, and the waiting that paces the
// game and shows its screen.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_challenge.h"
#include "pc/pc_hints.h"
#include "pc/replay/replay.h"

#include <algorithm>
#include <cstring>

namespace machine {

namespace {
State gState;

// Typematic tables of the keyboard controller: delay codes 0..3 and rate codes 0..31.
std::uint64_t RepeatDelayUs(int code) {
    return static_cast<std::uint64_t>(code + 1) * 250000;
}

std::uint64_t RepeatPeriodUs(int code) {
    // Characters a second as the AT keyboard's rate codes give them (30.0 down to 2.0).
    static constexpr double kRates[32] = {30.0, 26.7, 24.0, 21.8, 20.7, 18.5, 17.1, 16.0,
                                          15.0, 13.3, 12.0, 10.9, 10.0, 9.2,  8.6,  8.0,
                                          7.5,  6.7,  6.0,  5.5,  5.0,  4.6,  4.3,  4.0,
                                          3.7,  3.3,  3.0,  2.7,  2.5,  2.3,  2.1,  2.0};
    return static_cast<std::uint64_t>(1000000.0 / kRates[std::clamp(code, 0, 31)]);
}

void RunKeyRepeat(std::uint64_t now) {
    Keyboard& k = gState.keyboard;
    while (k.heldWord != 0 && now >= k.nextRepeatUs) {
        KeyStore(k.heldWord);
        k.nextRepeatUs += RepeatPeriodUs(k.rateCode);
        gState.answerUntilUs = now + kMicrosAnswer; // a held key's answers go out at once too
    }
}
} // namespace

State& M() {
    return gState;
}

void Reset() {
    gState = State{};
    HintInGame(false);
    HintEscSaves(false);
    ChallengeReset();
}

std::uint64_t TypematicDelayUs(int code) {
    return RepeatDelayUs(code);
}
std::uint64_t TypematicPeriodUs(int code) {
    return RepeatPeriodUs(code);
}

namespace {

// Enter ends the field the game waits in as the player would, the name without the field's
// trailing blanks.
constexpr std::uint16_t kEnterWord = 0x1C0D;

// A held quit request: Enter to the game while it saves, the end once the save is done. Called
// after the host's events are read, within a step, so that a recording sees the Enter and the end
// at the points where they happened.
void ServeQuitRequest() {
    State& s = gState;
    if (s.quitStatus < 0) return;
    if (!Hints().escSaves) {
        const int status = s.quitStatus;
        s.quitStatus = -1;
        throw ProgramExit{status};
    }
    // A full buffer takes it at a later pass.
    if (s.quitKeyOwed && KeyStore(kEnterWord)) s.quitKeyOwed = false;
}

} // namespace

void RequestQuit(int status) {
    State& s = gState;
    // A replay has no player's work of its own to keep.
    if (replay::Playing() || !Hints().escSaves) throw ProgramExit{status};
    if (s.quitStatus >= 0) return; // the first request's Enter is on its way
    s.quitStatus = status;
    s.quitKeyOwed = true;
    ServeQuitRequest();
}

bool KeyStore(std::uint16_t word) {
    Keyboard& k = gState.keyboard;
    const int next = (k.tail + 1) % static_cast<int>(k.ring.size());
    if (next == k.head) {
        host::Beep();
        return false;
    }
    k.ring[static_cast<std::size_t>(k.tail)] = word;
    k.tail = next;
    replay::KeyEntered(word);
    return true;
}

void KeyPress(std::uint16_t word, int id) {
    Keyboard& k = gState.keyboard;
    if (word == 0 || replay::InputBlocked() || ChallengeHoldsInput()) return;
    KeyStore(word);
    gState.inputArrived = true;
    gState.answerUntilUs = host::NowUs() + kMicrosAnswer;
    k.heldWord = word;
    k.heldId = id;
    k.nextRepeatUs = host::NowUs() + RepeatDelayUs(k.delayCode);
}

void KeyRelease(int id) {
    Keyboard& k = gState.keyboard;
    if (replay::InputBlocked()) return;
    if (k.heldId == id) {
        k.heldWord = 0;
        k.heldId = -1;
    }
}

void MouseMoveTo(int screenX, int screenY) {
    if (replay::InputBlocked() || ChallengeHoldsInput()) return;
    const int x = std::clamp(screenX, 0, 319) * 2, y = std::clamp(screenY, 0, 199);
    if (x == gState.mouse.x && y == gState.mouse.y) return;
    gState.mouse.x = x;
    gState.mouse.y = y;
    gState.inputArrived = true;
    replay::MouseMoved(x, y);
}

void MouseButton(int button, bool down) {
    if (button < 0 || button > 1 || replay::InputBlocked() || ChallengeHoldsInput()) return;
    Mouse& m = gState.mouse;
    const int bit = 1 << button;
    if (down != ((m.buttons & bit) != 0)) replay::MouseButtonChanged(button, down);
    if (down && !(m.buttons & bit)) {
        ++m.presses[static_cast<std::size_t>(button)];
        m.pressX[static_cast<std::size_t>(button)] = m.x;
        m.pressY[static_cast<std::size_t>(button)] = m.y;
    }
    m.buttons = down ? (m.buttons | bit) : (m.buttons & ~bit);
    gState.inputArrived = true;
    gState.answerUntilUs = host::NowUs() + kMicrosAnswer;
}

namespace {

void WaitLoop(std::uint64_t deadlineUs, WaitKind kind, bool stopWhenKey, bool endOnInput = false);

// A key in the BIOS buffer or a click the driver has not reported yet.
bool InputUntaken() {
    const State& s = gState;
    return s.keyboard.head != s.keyboard.tail || s.mouse.presses[0] != 0 || s.mouse.presses[1] != 0;
}

bool PointerShown() {
    const State& s = gState;
    return s.mouse.setup == MouseSetup::Present && s.mouse.cursorLevel >= 0;
}

bool ScreenChanged() {
    const State& s = gState;
    const bool pointer = PointerShown();
    const int px = s.mouse.x / 2, py = s.mouse.y;
    return !s.presentedOnce || s.windowChanged || pointer != s.shownPointer ||
           (pointer && (px != s.shownX || py != s.shownY)) ||
           std::memcmp(s.vga.data(), s.shownVga.data(), s.vga.size()) != 0 ||
           std::memcmp(s.dac.data(), s.shownDac.data(), s.dac.size()) != 0;
}

void Show(std::uint64_t now);

// The window's way: a change is shown as soon as it is seen, one frame a refresh at most; the
// screen is compared before each sleep (the game draws only between them) and, between sleeps,
// once a millisecond at most.
void PresentAtOnce(bool beforeSleep) {
    State& s = gState;
    const std::uint64_t now = host::NowUs();
    if (!s.changeWaiting) {
        if (s.presentedOnce && !beforeSleep && now < s.lookedUs + kMicrosPerLook) return;
        s.lookedUs = now;
        if (!ScreenChanged()) return;
        s.changeWaiting = true;
    }
    // A changing screen (the apple blinks every few passes) fills every frame slot: the answer
    // to the player's key goes out without waiting for the next one.
    const std::uint64_t gap = now < s.answerUntilUs ? kMicrosPerLook : kMicrosPerFrame;
    if (s.presentedOnce && now < s.presentedUs + gap) return; // its slot is near
    Show(now);
}

void PresentDue(bool force, bool beforeSleep = false) {
    State& s = gState;
    if (!s.graphics) return;
    std::uint64_t now = host::NowUs();
    if (force && s.presentedOnce && now < s.presentedUs + kMicrosPerFrame) {
        // A DAC upload waits for its frame so that each fade step is seen.
        WaitLoop(s.presentedUs + kMicrosPerFrame, WaitKind::Frame, false);
        now = host::NowUs();
    }
    if (!force && s.presentAtOnce && s.framesShown) return PresentAtOnce(beforeSleep);
    if (s.presentedOnce && now < s.presentedUs + kMicrosPerFrame) return;
    if (!s.framesShown) {
        s.presentedOnce = true;
        s.presentedUs = now;
        return;
    }
    if (!ScreenChanged()) {
        // Nothing to show: look again a frame later (the screen's refresh rhythm). Shown at
        // once, the last frame shown keeps the rhythm.
        if (!s.presentAtOnce) s.presentedUs = now;
        return;
    }
    Show(now);
}

void Show(std::uint64_t now) {
    State& s = gState;
    const bool pointer = PointerShown();
    const int px = s.mouse.x / 2, py = s.mouse.y;
    s.shownVga = s.vga;
    s.shownDac = s.dac;
    s.shownPointer = pointer;
    s.shownX = px;
    s.shownY = py;
    s.windowChanged = false;
    s.changeWaiting = false;
    s.presentedOnce = true;
    s.presentedUs = now;
    s.lookedUs = now;
    host::Present(s.vga, s.dac, pointer, px, py);
}

// endOnInput: the player's input ends the wait (a paced check's sleep, which only keeps the
// passes from running ahead of real time).
void WaitLoop(std::uint64_t deadlineUs, WaitKind kind, bool stopWhenKey, bool endOnInput) {
    State& s = gState;
    for (;;) {
        host::PumpEvents();
        ServeQuitRequest();
        ServeChallenge(kind);
        std::uint64_t now = host::NowUs();
        RunKeyRepeat(now);
        if (kind != WaitKind::Frame) PresentDue(false, true);
        if (stopWhenKey && s.keyboard.head != s.keyboard.tail) return;
        if (endOnInput && s.inputArrived) return;
        now = host::NowUs();
        if (now >= deadlineUs) return;
        std::uint64_t wake = deadlineUs;
        if (s.keyboard.heldWord != 0) wake = std::min(wake, s.keyboard.nextRepeatUs);
        // A batch of paced checks sleeps a few milliseconds in one go; a frame falling due in
        // that time is shown right after it rather than costing a wake-up of its own.
        const bool batchSleep =
            s.pacedLeadUs > 0 && deadlineUs <= now + s.pacedLeadUs + kMicrosPerSlice;
        if (s.graphics && kind != WaitKind::Frame) {
            const bool answering = now < s.answerUntilUs;
            if (s.presentAtOnce && s.changeWaiting && (answering || !batchSleep)) {
                const std::uint64_t gap = answering ? kMicrosPerLook : kMicrosPerFrame;
                wake = std::min(wake, std::max(now + 1, s.presentedUs + gap));
            } else if (!batchSleep)
                wake = std::min(wake,
                                std::max(now + 1, (s.presentAtOnce ? s.lookedUs : s.presentedUs) +
                                                      kMicrosPerFrame));
        }
        host::SleepUntil(std::max(wake, now), kind);
    }
}

// One step of the machine, as recordings count them: every paced check, wait and synchronised
// palette upload is one, however long it really takes, so a replay meets its input at the same
// points of the program.
template <class Body> void AsStep(Body&& body) {
    replay::StepBegin();
    try {
        body();
    } catch (const ProgramExit& e) {
        replay::EndedFromOutside(e.status);
        throw;
    }
    replay::StepEnd();
}

} // namespace

void MaybePresent(bool force) {
    if (!force) return PresentDue(false);
    AsStep([] { PresentDue(true); });
}

void WaitUntil(std::uint64_t deadlineUs, WaitKind kind, bool stopWhenKey) {
    AsStep([&] {
        if (replay::Playing()) {
            // The recorded input ends the wait, at the end of the step.
            deadlineUs = replay::PlaybackDeadline(deadlineUs, stopWhenKey);
            stopWhenKey = false;
        }
        WaitLoop(deadlineUs, kind, stopWhenKey);
    });
}

void PacedCheck() {
    AsStep([] {
        State& s = gState;
        if (const std::uint64_t due = replay::StepDueUs(); due > host::NowUs())
            WaitLoop(due, WaitKind::Input, false); // playback keeps the recorded pace
        const std::uint64_t now = host::NowUs();
        const std::uint64_t deadline = s.pacedUs + kMicrosPerSlice;
        // A key or a click the game has not taken yet (it ended the sleep of a pass that looks at
        // something else, say the pointer): no sleep before the game gets to it, a little
        // further ahead at most. The later passes make the sleep up: their deadlines are fixed.
        const bool untaken =
            s.presentAtOnce && InputUntaken() && deadline < now + s.pacedLeadUs + kMicrosPacedLead;
        // Ahead of real time by less than the allowed lead: the pass is done at once, and the
        // sleep that catches up comes when the lead is used up (it ends on the deadline, lead 0).
        if (now < deadline && deadline - now >= s.pacedLeadUs && !untaken) {
            s.inputArrived = false;
            WaitLoop(deadline, WaitKind::Input, false, s.presentAtOnce);
        } else {
            host::PumpEvents();
            ServeQuitRequest();
            ServeChallenge(WaitKind::Input);
            RunKeyRepeat(now);
            PresentDue(false);
        }
        // Absolute deadlines keep the average pass length exact despite the sleeps' overshoot;
        // after a long gap (a delay, a slow frame) the rhythm starts afresh.
        const std::uint64_t after = host::NowUs();
        s.pacedUs = (after > deadline + kMicrosPerResync) ? after : deadline;
        // Input ends a still screen's long lead: the passes go on from near real time, so what
        // the input starts (a tone, say) is not stamped that far ahead, and they do not sleep
        // out the rest of the long lead once the front-end has shortened it. Only from further
        // ahead than the lead now allows, once per input: input at every pass must never keep
        // the passes from reaching their lead and sleeping.
        if (s.presentAtOnce && s.inputArrived && s.pacedUs > after + s.pacedLeadUs) {
            s.pacedUs = after + std::min(s.pacedLeadUs, kMicrosPacedLead);
            s.inputArrived = false;
        }
    });
}

std::uint64_t EmulatedNowUs() {
    return std::max(host::NowUs(), gState.pacedUs);
}

void RenderRgb(std::span<std::uint8_t> rgb, const std::array<std::uint8_t, kScreenBytes>& vga,
               const std::array<std::uint8_t, 768>& dac) {
    const std::size_t n = std::min<std::size_t>(vga.size(), rgb.size() / 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = vga[i] * 3u;
        rgb[i * 3] = DacTo8(dac[c]);
        rgb[i * 3 + 1] = DacTo8(dac[c + 1]);
        rgb[i * 3 + 2] = DacTo8(dac[c + 2]);
    }
}

std::array<std::uint32_t, 256> DacPalette(const std::array<std::uint8_t, 768>& dac,
                                          PixelOrder order) {
    const int redShift = order == PixelOrder::Argb ? 16 : 0;
    const int blueShift = 16 - redShift;
    std::array<std::uint32_t, 256> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = 0xFF000000u | std::uint32_t{DacTo8(dac[i * 3])} << redShift |
                     std::uint32_t{DacTo8(dac[i * 3 + 1])} << 8 |
                     std::uint32_t{DacTo8(dac[i * 3 + 2])} << blueShift;
    return palette;
}

} // namespace machine
