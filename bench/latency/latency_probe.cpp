// Key-to-screen latency of a window, measured from outside the program: a key goes in through the
// X server (XTest), and the time runs until the window's pixels in a region show the answer, read
// back from the X server (XShm) about every half millisecond. Built and run by bench/latency.sh.
//
//   latency_probe --window ID --subject NAME --case NAME --keys K1[,K2...] --rect X,Y,W,H
//                 [--fill] [--back KEY] [--between-falls] [--count N]
//
// The rectangle is in the 320 x 200 picture; the picture is 4:3, centred in the window (the
// game's), or fills it (--fill, an emulator's default window). Modes:
//   default          each press changes the region (an emulator's test program);
//   --back KEY       each press leaves a screen and KEY brings it back (the main menu);
//   --between-falls  a press right after the piece's fall, so that the next fall is far off; a
//                    press that shows nothing before the fall is half due (a turn of a square,
//                    a move against the stack) is not counted, and said so.
// Prints "latency SUBJECT CASE median=MS p90=MS p99=MS worst=MS n=N".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Pause(double ms) {
    timespec ts{};
    ts.tv_sec = static_cast<std::time_t>(ms / 1000.0);
    ts.tv_nsec = static_cast<long>(std::fmod(ms, 1000.0) * 1e6);
    nanosleep(&ts, nullptr);
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "latency_probe: %s\n", what.c_str());
    std::exit(1);
}

struct Options {
    Window window = 0;
    std::string subject = "window", caseName = "menu";
    std::vector<std::string> keys, start;
    std::string back;
    int x = 0, y = 0, w = 320, h = 200;
    bool fill = false, betweenFalls = false;
    int count = 50;
};

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--window") {
            o.window = static_cast<Window>(std::strtoul(value().c_str(), nullptr, 0));
        } else if (a == "--subject") {
            o.subject = value();
        } else if (a == "--case") {
            o.caseName = value();
        } else if (a == "--keys") {
            o.keys = Split(value(), ',');
        } else if (a == "--start") {
            o.start = Split(value(), ',');
        } else if (a == "--back") {
            o.back = value();
        } else if (a == "--rect") {
            const auto r = Split(value(), ',');
            if (r.size() != 4) Fail("--rect X,Y,W,H");
            o.x = std::atoi(r[0].c_str());
            o.y = std::atoi(r[1].c_str());
            o.w = std::atoi(r[2].c_str());
            o.h = std::atoi(r[3].c_str());
        } else if (a == "--fill") {
            o.fill = true;
        } else if (a == "--between-falls") {
            o.betweenFalls = true;
        } else if (a == "--count") {
            o.count = std::max(1, std::atoi(value().c_str()));
        } else {
            Fail("unknown option " + a);
        }
    }
    if (o.window == 0 || (o.keys.empty() && o.start.empty()))
        Fail("--window and --keys or --start are needed");
    return o;
}

// The window's region, read through shared memory.
class WindowRegion {
  public:
    WindowRegion(Display* display, Window window, const Options& o)
        : display_(display), window_(window) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0) Fail("no such window");
        double left = 0, top = 0, width = attributes.width, height = attributes.height;
        if (!o.fill) {
            // The game's picture: 4:3, as large as fits, centred.
            width = std::min(width, height * 4.0 / 3.0);
            height = std::min(height, width * 3.0 / 4.0);
            left = (attributes.width - width) / 2;
            top = (attributes.height - height) / 2;
        }
        x_ = static_cast<int>(left + o.x * width / 320.0);
        y_ = static_cast<int>(top + o.y * height / 200.0);
        w_ = std::max(1, static_cast<int>(o.w * width / 320.0));
        h_ = std::max(1, static_cast<int>(o.h * height / 200.0));
        if (!XShmQueryExtension(display)) Fail("the X server has no MIT-SHM");
        image_ = XShmCreateImage(display, attributes.visual,
                                 static_cast<unsigned>(attributes.depth), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(w_), static_cast<unsigned>(h_));
        if (image_ == nullptr) Fail("XShmCreateImage failed");
        const auto bytes = static_cast<std::size_t>(image_->bytes_per_line) *
                           static_cast<std::size_t>(image_->height);
        shm_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shm_.shmid < 0) Fail("shmget failed");
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display, &shm_);
        XSync(display, False);
        shmctl(shm_.shmid, IPC_RMID, nullptr); // goes with the last detach
        bytes_ = bytes;
    }
    ~WindowRegion() {
        XShmDetach(display_, &shm_);
        image_->data = nullptr; // the shared segment, not Xlib's to free
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
    }
    WindowRegion(const WindowRegion&) = delete;
    WindowRegion& operator=(const WindowRegion&) = delete;

    std::vector<char> Grab() {
        if (!XShmGetImage(display_, window_, image_, x_, y_, AllPlanes))
            Fail("XShmGetImage failed");
        return {image_->data, image_->data + bytes_};
    }

  private:
    Display* display_;
    Window window_;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    std::size_t bytes_ = 0;
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

constexpr double kPollMs = 0.5;

// Polls until the region differs from (or, same, equals) the picture; the time it did, or a
// negative number at the deadline.
double WaitFor(WindowRegion& region, const std::vector<char>& picture, bool same,
               double deadlineMs) {
    for (;;) {
        const bool equal = region.Grab() == picture;
        const double now = NowMs();
        if (equal == same) return now;
        if (now >= deadlineMs) return -1;
        Pause(kPollMs);
    }
}

// Waits until the region has stayed the same for stillMs; returns that picture. At the deadline
// the program ends, unless quietly: then it returns what it saw last.
std::vector<char> WaitStill(WindowRegion& region, double stillMs, double deadlineMs,
                            bool quietly = false) {
    std::vector<char> last = region.Grab();
    double since = NowMs();
    for (;;) {
        Pause(kPollMs);
        std::vector<char> now = region.Grab();
        const double t = NowMs();
        if (now != last) {
            last = std::move(now);
            since = t;
        } else if (t - since >= stillMs) {
            return last;
        }
        if (t >= deadlineMs) {
            if (quietly) return last;
            Fail("the window never kept still");
        }
    }
}

void Key(Display* display, const std::string& name, bool down) {
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (sym == NoSymbol || code == 0) Fail("no key " + name);
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
}

// One press: the key goes down, the answer is awaited, the key comes up. The latency in ms, or a
// negative number when nothing showed by the deadline.
double Press(Display* display, WindowRegion& region, const std::string& key, double deadlineMs) {
    const std::vector<char> before = region.Grab();
    Key(display, key, true);
    const double sent = NowMs();
    const double shown = WaitFor(region, before, false, deadlineMs);
    Key(display, key, false);
    return shown < 0 ? -1 : shown - sent;
}

double Rank(const std::vector<double>& sorted, double p) {
    const auto n = static_cast<double>(sorted.size());
    const auto at = static_cast<std::size_t>(std::max(0.0, std::ceil(p * n) - 1));
    return sorted[std::min(at, sorted.size() - 1)];
}

} // namespace

namespace {

int Run(Display* display, const Options& o) {
    WindowRegion region(display, o.window, o);

    if (!o.start.empty()) {
        // Keys that open the screen to measure: each waits for the one before to be answered
        // and to settle (a blinking cursor never does: it is given two seconds).
        for (const std::string& key : o.start) {
            WaitStill(region, 300, NowMs() + 2000, true);
            if (Press(display, region, key, NowMs() + 10000) < 0) Fail("no answer to " + key);
        }
        return 0;
    }

    std::vector<double> samples;
    int unanswered = 0;
    std::size_t next = 0;
    // A window that keeps still for this long has finished what it was doing.
    const double settleMs = o.betweenFalls ? 30 : 300;
    WaitStill(region, settleMs, NowMs() + 60000);
    double fallPeriod = 0, lastFall = -1;
    while (static_cast<int>(samples.size()) < o.count) {
        if (unanswered > 3 * o.count) Fail("too many presses without an answer");
        const std::string& key = o.keys[next++ % o.keys.size()];
        if (o.betweenFalls) {
            // The next fall (or a new piece at the top) starts the press's quiet time.
            const std::vector<char> before = region.Grab();
            const double fell = WaitFor(region, before, false, NowMs() + 30000);
            if (fell < 0) Fail("the piece stopped falling");
            if (lastFall > 0 && fell - lastFall > 200 && fell - lastFall < 3000)
                fallPeriod =
                    fallPeriod == 0 ? fell - lastFall : std::min(fallPeriod, fell - lastFall);
            lastFall = fell;
            WaitStill(region, 5, NowMs() + 5000);
            if (fallPeriod == 0) continue; // learn the fall's period first
            // A few presses while the fall is far off (two moves undo each other).
            for (int i = 0; i < 2 && static_cast<int>(samples.size()) < o.count; ++i) {
                if (NowMs() - fell > fallPeriod / 4) break;
                const std::string& k = i == 0 ? key : o.keys[next++ % o.keys.size()];
                const double latency = Press(display, region, k, fell + fallPeriod / 2);
                if (latency < 0) {
                    ++unanswered;
                    break;
                }
                samples.push_back(latency);
                WaitStill(region, 5, NowMs() + 5000);
            }
            continue;
        }
        if (!o.back.empty()) {
            const std::vector<char> home = region.Grab();
            const double latency = Press(display, region, key, NowMs() + 2000);
            if (latency < 0) Fail("no answer to " + key);
            samples.push_back(latency);
            WaitStill(region, settleMs, NowMs() + 10000);
            Key(display, o.back, true);
            Key(display, o.back, false);
            if (WaitFor(region, home, true, NowMs() + 10000) < 0) Fail(o.back + " did not go back");
            WaitStill(region, settleMs, NowMs() + 10000);
            continue;
        }
        const double latency = Press(display, region, key, NowMs() + 2000);
        if (latency < 0) Fail("no answer to " + key);
        samples.push_back(latency);
        WaitStill(region, 20, NowMs() + 10000);
    }
    std::sort(samples.begin(), samples.end());
    std::printf("latency %s %s median=%.1f p90=%.1f p99=%.1f worst=%.1f n=%zu\n", o.subject.c_str(),
                o.caseName.c_str(), Rank(samples, 0.5), Rank(samples, 0.9), Rank(samples, 0.99),
                samples.back(), samples.size());
    if (unanswered > 0)
        std::fprintf(stderr, "latency_probe: %s %s: %d presses showed nothing before the fall\n",
                     o.subject.c_str(), o.caseName.c_str(), unanswered);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) Fail("cannot open the display");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) Fail("no XTEST");
    XSetInputFocus(display, o.window, RevertToParent, CurrentTime);
    XSync(display, False);
    const int status = Run(display, o);
    XCloseDisplay(display);
    return status;
}
