// The headless front-end: a virtual clock moved only by the program's waits, input from a script,
// screenshots to PNG. The same script on the same data gives the same run, bit for bit.
#include "frontend/headless/headless.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "port/port_gamepad.h"
#include "port/port_options.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#ifndef BRIKFALL_NO_PNG
#include <png.h>
#endif
#include <thread>

namespace headless {

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kIdleUs = 200000;

struct RunState {
    Options options;
    std::uint64_t now = 0;
    std::size_t next = 0;              // next script command
    std::uint64_t resumeAt = 0;        // a `wait` holds the script until then
    bool idle = false;                 // an `idle` (or the final settle) is pending
    bool settling = false;             // the script is used up: one more settle, then stop
    std::uint64_t inputSince = kNever; // the game has waited for input, unserved, since then
    std::vector<std::pair<std::uint64_t, std::uint16_t>> sound;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

RunState gRun;

std::uint64_t RealElapsedUs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - gRun.start)
                                          .count());
}

[[noreturn]] void StopRun() {
    throw machine::ProgramExit{124};
}

void InputDelivered() {
    gRun.inputSince = kNever;
}

void Execute(const Command& c) {
    const int id = c.word >> 8;
    switch (c.kind) {
    case Command::Wait: gRun.resumeAt = gRun.now + c.ms * 1000; break;
    case Command::Stall:
        // The host stops (a busy machine): its clock moves on, the game stands still meanwhile.
        if (gRun.options.realTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.ms));
        else
            gRun.now += c.ms * 1000;
        break;
    case Command::Idle: gRun.idle = true; break;
    case Command::Key:
        machine::KeyPress(c.word, id);
        machine::KeyRelease(id);
        InputDelivered();
        break;
    case Command::Hold:
        machine::KeyPress(c.word, id);
        InputDelivered();
        break;
    case Command::Release: machine::KeyRelease(id); break;
    case Command::Mouse: machine::MouseMoveTo(c.x, c.y); break;
    case Command::Click:
        if (c.hasPosition) machine::MouseMoveTo(c.x, c.y);
        machine::MouseButton(c.button, true);
        machine::MouseButton(c.button, false);
        InputDelivered();
        break;
    case Command::Down:
        machine::MouseButton(c.button, true);
        InputDelivered();
        break;
    case Command::Up: machine::MouseButton(c.button, false); break;
    case Command::Mark:
        if (gRun.options.onMark) gRun.options.onMark(c.name);
        InputDelivered();
        break;
    case Command::Shot: {
        const std::string base = gRun.options.shotsDir + "/" + c.name;
        if (!WriteShot(base + ".png", base + ".vga"))
            std::fprintf(stderr, "brikfall-headless: cannot write %s.png\n", base.c_str());
        break;
    }
    }
}

} // namespace

void Configure(const Options& options) {
    machine::Reset();
    // A pad fed through this runner (the device tests) starts with nothing held, as the machine.
    port::PadReset();
    gRun = RunState{};
    gRun.options = options;
    machine::M().mouse.setup = options.mouse;
    // In real time the checks batch as in the window; the virtual clock keeps one wait a pass, so
    // that a script's input lands on the same pass every run.
    if (options.realTime) machine::M().pacedLeadUs = machine::kMicrosPacedLead;
}

int Run(machine::ProgramEntry entry, const std::string& argument) {
    std::string arg0 = "brikfall", arg1 = argument;
    char* argv[3] = {arg0.data(), argument.empty() ? nullptr : arg1.data(), nullptr};
    return machine::RunProgram(argument.empty() ? 1 : 2, argv, entry);
}

int RunWithArgs(machine::ProgramEntry entry, const std::vector<std::string>& args) {
    std::vector<std::string> words{"brikfall"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv = port::GameArgv(words);
    return machine::RunProgram(static_cast<int>(words.size()), argv.data(), entry);
}

const std::vector<std::pair<std::uint64_t, std::uint16_t>>& SoundLog() {
    return gRun.sound;
}

std::uint64_t VirtualNowUs() {
    return gRun.now;
}

bool WriteShot(const std::string& pngPath, const std::string& vgaPath) {
    const auto& m = machine::M();
    if (std::unique_ptr<std::FILE, int (*)(std::FILE*)> raw(std::fopen(vgaPath.c_str(), "wb"),
                                                            &std::fclose);
        !raw || std::fwrite(m.vga.data(), 1, m.vga.size(), raw.get()) != m.vga.size())
        return false;
#ifdef BRIKFALL_NO_PNG
    // Built without libpng (the runner under node): the raw dump is the shot.
    (void)pngPath;
    return true;
#else
    std::vector<std::uint8_t> rgb(kScreenBytes * 3);
    machine::RenderRgb(rgb, m.vga, m.dac);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(), kScreenWidth * 3,
                                   nullptr) != 0;
#endif
}

} // namespace headless

namespace host {

using headless::gRun;

std::uint64_t NowUs() {
    if (gRun.options.realTime) gRun.now = headless::RealElapsedUs();
    return gRun.now;
}

std::uint64_t CalendarUs() {
    return gRun.options.epochSeconds * 1000000 + gRun.now;
}

void PumpEvents() {
    const auto& script = gRun.options.script;
    while (gRun.next < script.size() && !gRun.idle && gRun.now >= gRun.resumeAt)
        headless::Execute(script[gRun.next++]);
    if (gRun.options.stopAtScriptEnd && gRun.next == script.size() && !gRun.idle &&
        gRun.now >= gRun.resumeAt && !gRun.settling) {
        gRun.settling = true;
        gRun.idle = true;
    }
    if (gRun.options.onPump) gRun.options.onPump();
}

void SleepUntil(std::uint64_t deadlineUs, machine::WaitKind kind) {
    if (kind == machine::WaitKind::Input) {
        if (gRun.inputSince == headless::kNever) gRun.inputSince = gRun.now;
    } else {
        gRun.inputSince = headless::kNever;
    }
    std::uint64_t target = deadlineUs;
    if (gRun.resumeAt > gRun.now) target = std::min(target, gRun.resumeAt);
    if (gRun.idle && kind == machine::WaitKind::Input) {
        const std::uint64_t done = gRun.inputSince + headless::kIdleUs;
        if (gRun.now >= done) {
            gRun.idle = false;
            gRun.inputSince = headless::kNever;
            if (gRun.settling) headless::StopRun();
            return;
        }
        target = std::min(target, done);
    }
    if (target == headless::kNever) headless::StopRun(); // nothing will ever come
    if (gRun.options.realTime) {
        if (target > headless::RealElapsedUs())
            std::this_thread::sleep_until(gRun.start + std::chrono::microseconds(target));
        gRun.now = headless::RealElapsedUs();
    } else {
        gRun.now = std::max(gRun.now, target);
    }
    if (gRun.now > gRun.options.maxMs * 1000) headless::StopRun();
}

void Present(const std::array<std::uint8_t, kScreenBytes>&, const std::array<std::uint8_t, 768>&,
             bool, int, int) {}

void GraphicsModeEntered() {}

void SpeakerChanged(std::uint64_t atUs, std::uint16_t hertz) {
    gRun.sound.emplace_back(atUs / 1000, hertz);
}

void Beep() {}

void Shutdown() {}

} // namespace host
