// The window front-end's clocks and its end.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>

namespace {

// The longest single wait on the window's events; a wait for input alone (no deadline) wakes this
// often anyway, which costs nothing worth counting.
constexpr std::uint64_t kLongestEventWaitUs = 1000000;

timespec ToTimespec(std::uint64_t us) {
    timespec ts{};
    ts.tv_sec = static_cast<std::time_t>(us / 1000000);
    ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
    return ts;
}

// The X server's connection, waited on directly: one sleep, precise to the microsecond, that any
// event ends. SDL's own wait reads every device first and counts in whole milliseconds. The X
// library is the one SDL has loaded already; nothing is linked for it.
struct XConnection {
    SDL_Window* window = nullptr; // the window it was found for
    Display* display = nullptr;
    int fd = -1;
    int (*eventsQueued)(Display*, int) = nullptr;
};
XConnection gX;

const XConnection& X() {
    SDL_Window* window = sdlhost::Window();
    if (window == gX.window) return gX;
    gX = XConnection{};
    gX.window = window;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return gX;
    void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return gX;
    using EventsQueued = int (*)(Display*, int);
    using ConnectionNumber = int (*)(Display*);
    auto queued = reinterpret_cast<EventsQueued>(::dlsym(x11, "XEventsQueued"));
    auto number = reinterpret_cast<ConnectionNumber>(::dlsym(x11, "XConnectionNumber"));
    ::dlclose(x11); // SDL keeps it loaded
    if (queued == nullptr || number == nullptr) return gX;
    gX.display = info.info.x11.display;
    gX.eventsQueued = queued;
    gX.fd = number(gX.display);
    return gX;
}

// The machine's clock is the monotonic clock run at a speed: machine = base + (real - realBase) *
// speed. Both bases stay 0 until a replay is first fast-forwarded.
std::uint64_t gMachineBase = 0, gRealBase = 0;
int gSpeed = 1;
// While the game is held the machine's clock stands at gFrozenUs; the calendar clock the game
// reads runs gHeldUs behind the host's, the time it was held in all.
bool gFrozen = false;
std::uint64_t gFrozenUs = 0, gFrozenRealUs = 0, gHeldUs = 0;

// Whether the program's window was open when the machine shut down.
bool gWindowWasOpen = false;
// Whether it stays open then, for a question about the session.
bool gKeepAtEnd = false;

// The tests' watch on the machine's sleeps (WatchSleeps); none in the program.
void (*gSleepWatch)(machine::WaitKind) = nullptr;

} // namespace

namespace sdlhost {

bool WindowWasOpen() {
    return gWindowWasOpen;
}

void KeepWindowAtEnd(bool keep) {
    gKeepAtEnd = keep;
}

void WatchSleeps(void (*watch)(machine::WaitKind)) {
    gSleepWatch = watch;
}

void CloseWindow() {
    PadStop();
    CloseAudio();
    CloseVideo();
    SDL_Quit();
}

std::uint64_t MachineUs() {
    if (gFrozen) return gFrozenUs;
    return gMachineBase + (MonotonicUs() - gRealBase) * static_cast<std::uint64_t>(gSpeed);
}

std::uint64_t RealUsOf(std::uint64_t machineUs) {
    if (machineUs <= gMachineBase) return gRealBase;
    return gRealBase + (machineUs - gMachineBase) / static_cast<std::uint64_t>(gSpeed);
}

void FreezeClocks() {
    if (gFrozen) return;
    gFrozenUs = MachineUs();
    gFrozenRealUs = MonotonicUs();
    gFrozen = true;
}

void ThawClocks() {
    if (!gFrozen) return;
    const std::uint64_t held = MonotonicUs() - gFrozenRealUs;
    gFrozen = false;
    // The machine's clock goes on from where it stood.
    gMachineBase = gFrozenUs;
    gRealBase = MonotonicUs();
    gHeldUs += held;
}

void SetClockSpeed(int times) {
    if (times < 1 || times == gSpeed) return;
    const std::uint64_t real = MonotonicUs();
    gMachineBase = MachineUs();
    gRealBase = real;
    gSpeed = times;
}

int ClockSpeed() {
    return gSpeed;
}

std::uint64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000 +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

} // namespace sdlhost

namespace host {

std::uint64_t NowUs() {
    return sdlhost::MachineUs();
}

std::uint64_t CalendarUs() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto us = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
    // The time the game was held did not pass for it.
    std::uint64_t held = gHeldUs;
    if (gFrozen) held += sdlhost::MonotonicUs() - gFrozenRealUs;
    return us - std::min(us, held);
}

void SleepUntil(std::uint64_t machineDeadlineUs, machine::WaitKind kind) {
    if (gSleepWatch != nullptr) gSleepWatch(kind);
    const std::uint64_t deadlineUs = sdlhost::RealUsOf(machineDeadlineUs);
    std::uint64_t now = sdlhost::MonotonicUs();
    if (deadlineUs <= now) return;
    sdlhost::MarkWakeUp();
    // Wait on the window's events, so that a key or a click ends any sleep at once. Their
    // timeout has millisecond steps: a paced check's sleep may end up to one late (the passes'
    // absolute deadlines keep their pace), a delay or a frame ends on time, its last fraction
    // of a millisecond slept precisely.
    if (sdlhost::WindowOpen() && !sdlhost::EventStashed() && X().fd >= 0) {
        // Events already taken off the connection wait no longer.
        if (gX.eventsQueued(gX.display, QueuedAlready) > 0 ||
            SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT))
            return;
        pollfd connection{gX.fd, POLLIN, 0};
        const timespec left = ToTimespec(std::min(deadlineUs - now, kLongestEventWaitUs));
        ::ppoll(&connection, 1, &left, nullptr);
        return;
    }
    if (sdlhost::WindowOpen() && !sdlhost::EventStashed()) {
        const std::uint64_t left = std::min(deadlineUs - now, kLongestEventWaitUs);
        const std::uint64_t ms =
            kind == machine::WaitKind::Input ? (left + 999) / 1000 : left / 1000;
        if (ms > 0) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, static_cast<int>(ms))) {
                sdlhost::StashEvent(event);
                return;
            }
            if (kind == machine::WaitKind::Input || deadlineUs <= sdlhost::MonotonicUs()) return;
        }
    }
    // A signal (EINTR) ends the sleep early: the caller's next event read sees it.
    timespec ts = ToTimespec(deadlineUs);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void Shutdown() {
    if (sdlhost::WindowOpen()) gWindowWasOpen = true;
    if (gKeepAtEnd && sdlhost::WindowOpen() && machine::M().presentedOnce &&
        !sdlhost::CloseRequested()) {
        sdlhost::CloseAudio();
        return;
    }
    sdlhost::CloseWindow();
}

} // namespace host
