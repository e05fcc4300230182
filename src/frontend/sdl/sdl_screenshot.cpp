// Print Screen: the screen as shown, saved as a PNG at four times its size with the 4:3 shape of
// the monitor (1280 x 960), sharp, into the player's pictures folder.
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"
#include "pc/pc_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// The pictures folder: $XDG_PICTURES_DIR when it is an absolute path, else the player's folder.
std::string PicturesDir() {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    if (pictures != nullptr && pictures[0] == '/') return pictures;
    return pcfile::PlayerDir();
}

} // namespace

namespace sdlhost {

std::vector<std::uint8_t> ScreenshotRgb(const std::array<std::uint8_t, 64000>& vga,
                                        const std::array<std::uint8_t, 768>& dac) {
    std::vector<std::uint8_t> small(static_cast<std::size_t>(kWidth * kHeight * 3));
    machine::RenderRgb(small, vga, dac);
    std::vector<std::uint8_t> big(static_cast<std::size_t>(kShotWidth * kShotHeight * 3));
    for (int y = 0; y < kShotHeight; ++y) {
        // Each screen row covers 4.8 picture rows: nearest rows, so edges stay sharp.
        const int sy = y * kHeight / kShotHeight;
        for (int x = 0; x < kShotWidth; ++x) {
            const std::size_t from =
                static_cast<std::size_t>((sy * kWidth + x * kWidth / kShotWidth) * 3);
            const std::size_t to = static_cast<std::size_t>((y * kShotWidth + x) * 3);
            big[to] = small[from];
            big[to + 1] = small[from + 1];
            big[to + 2] = small[from + 2];
        }
    }
    return big;
}

std::string SaveScreenshot(const std::array<std::uint8_t, 64000>& vga,
                           const std::array<std::uint8_t, 768>& dac, const std::string& dir,
                           std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    const std::vector<std::uint8_t> rgb = ScreenshotRgb(vga, dac);
    // Two shots in one second get a number rather than overwriting each other.
    for (int n = 1; n < 100; ++n) {
        std::string path = dir + "/brikfall_" + stamp;
        // Appended piece by piece: GCC 12's -O3 warns (-Wrestrict) about "_" + std::string.
        if (n > 1) {
            path += '_';
            path += std::to_string(n);
        }
        path += ".png";
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) continue;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kShotWidth;
        image.height = kShotHeight;
        image.format = PNG_FORMAT_RGB;
        if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kShotWidth * 3, nullptr) ==
            0) {
            std::remove(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

void TakeScreenshot() {
    const machine::State& pc = machine::M();
    if (!pc.presentedOnce) return;
    const std::string path =
        SaveScreenshot(pc.shownVga, pc.shownDac, PicturesDir(), std::time(nullptr));
    if (path.empty()) {
        std::fprintf(stderr, "brikfall: cannot save a screenshot in %s\n", PicturesDir().c_str());
        return;
    }
    Click();
}

} // namespace sdlhost
