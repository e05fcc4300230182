// Print Screen: the screen as shown, saved as a PNG at four times its size with the 4:3 shape of
// the monitor (1280 x 960), sharp, into the desktop's Pictures folder (a brikfall subfolder), and
// said on the screen.
#include "frontend/sdl/sdl_host.h"
#include "pc/machine.h"
#include "pc/pc_folders.h"
#include "port/port_pictures.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {} // namespace

namespace sdlhost {

std::vector<std::uint8_t> ScreenshotRgb(const std::array<std::uint8_t, kScreenBytes>& vga,
                                        const std::array<std::uint8_t, 768>& dac) {
    std::vector<std::uint8_t> small(static_cast<std::size_t>(kScreenWidth * kScreenHeight * 3));
    machine::RenderRgb(small, vga, dac);
    std::vector<std::uint8_t> big(static_cast<std::size_t>(kShotWidth * kShotHeight * 3));
    for (int y = 0; y < kShotHeight; ++y) {
        // Each screen row covers 4.8 picture rows: nearest rows, so edges stay sharp.
        const int sy = y * kScreenHeight / kShotHeight;
        for (int x = 0; x < kShotWidth; ++x) {
            const std::size_t from =
                static_cast<std::size_t>((sy * kScreenWidth + x * kScreenWidth / kShotWidth) * 3);
            const std::size_t to = static_cast<std::size_t>((y * kShotWidth + x) * 3);
            big[to] = small[from];
            big[to + 1] = small[from + 1];
            big[to + 2] = small[from + 2];
        }
    }
    return big;
}

std::string SaveScreenshot(const std::array<std::uint8_t, kScreenBytes>& vga,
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

std::string PicturesDir() {
    return port::ScreenshotFolder();
}

std::string HomeShort(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return path;
    const std::string h = home;
    if (path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
        return "~" + path.substr(h.size());
    return path;
}

void TakeScreenshot() {
    const machine::State& pc = machine::M();
    if (!pc.presentedOnce) return;
    const std::string dir = PicturesDir();
    errno = 0;
    std::string path;
    if (pcfile::MakeFolders(dir))
        path = SaveScreenshot(pc.shownVga, pc.shownDac, dir, std::time(nullptr));
    if (path.empty()) {
        const std::string why = errno != 0 ? std::strerror(errno) : "cannot write there";
        std::fprintf(stderr, "brikfall: cannot save a screenshot in %s (%s)\n", dir.c_str(),
                     why.c_str());
        ShowMessage("Cannot save screenshot: " + HomeShort(dir) + ": " + why, true);
        return;
    }
    ShowMessage("Screenshot saved: " + HomeShort(path));
    Click();
}

} // namespace sdlhost
