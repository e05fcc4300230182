// The on-screen layer in the window on SDL's dummy video driver: drawn over the picture only, its
// place given back exactly when it goes, and never in VGA memory or a screenshot.
#include "frontend/sdl/sdl_host.h"
#include "pc/host.h"
#include "pc/machine.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::uint32_t> ReadWindow() {
    SDL_Surface* s = SDL_GetWindowSurface(sdlhost::Window());
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(s->w) *
                                      static_cast<std::size_t>(s->h));
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * s->pitch);
        std::copy(row, row + s->w, pixels.begin() + static_cast<std::ptrdiff_t>(y) * s->w);
    }
    return pixels;
}

// A busy screen through the machine, shown as the game would show it.
void FillMachine() {
    machine::State& m = machine::M();
    for (std::size_t i = 0; i < m.vga.size(); ++i)
        m.vga[i] = static_cast<std::uint8_t>((i % 320 / 4 + i / 320 * 3) % 256);
    for (std::size_t i = 0; i < m.dac.size(); ++i)
        m.dac[i] = static_cast<std::uint8_t>((i * 11 + i / 3) % 64);
}

void ShowMachine() {
    machine::State& m = machine::M();
    m.shownVga = m.vga;
    m.shownDac = m.dac;
    m.presentedOnce = true;
    host::Present(m.vga, m.dac, false, 0, 0);
}

std::vector<char> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowLayerShown : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("BRIKFALL_PRESENT", "surface", 1);
        machine::Reset();
        host::GraphicsModeEntered();
        SDL_SetWindowSize(sdlhost::Window(), 960, 720);
    }
    static void TearDownTestSuite() {
        host::Shutdown();
        machine::Reset();
    }
};

TEST_F(WindowLayerShown, AMessageCoversOnlyItsCornerAndNeverTheGamesScreenOrShots) {
    ASSERT_TRUE(sdlhost::PresentsOnSurface());
    const fs::path dir = fs::temp_directory_path() / ("layer-shots-" + std::to_string(getpid()));
    fs::remove_all(dir);
    setenv("XDG_PICTURES_DIR", dir.c_str(), 1);
    FillMachine();
    sdlhost::RedrawWhole();
    ShowMachine();
    const std::vector<std::uint32_t> clean = ReadWindow();
    const auto vga = machine::M().vga;

    sdlhost::TakeScreenshot(); // the first shot, with nothing over the picture; it says so
    sdlhost::LayerTick();
    ShowMachine();
    const std::vector<std::uint32_t> withMessage = ReadWindow();
    sdlhost::TakeScreenshot(); // the second, while the message shows

    // The message is on the screen, in a strip at the picture's top, and nowhere else.
    std::size_t differ = 0, far = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (clean[i] == withMessage[i]) continue;
        ++differ;
        if (i / 960 > 720 / 8) ++far;
    }
    EXPECT_GT(differ, 2000u);
    EXPECT_EQ(far, 0u);
    // The game's screen and the two shots are the same.
    EXPECT_EQ(machine::M().vga, vga);
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(dir / "brikfall")) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(ReadBytes(shots[0]), ReadBytes(shots[1]));
    unsetenv("XDG_PICTURES_DIR");
    fs::remove_all(dir);
}

TEST_F(WindowLayerShown, ChangesUnderTheLayerAndItsGoingLeaveTheWholeRedrawsPicture) {
    FillMachine();
    sdlhost::RedrawWhole();
    ShowMachine();
    const std::vector<std::uint32_t> clean = ReadWindow();
    // The pause layer over everything; the screen changes under it.
    sdlhost::ShowPaused(true);
    sdlhost::LayerTick();
    ShowMachine();
    machine::M().vga[100 * 320 + 100] ^= 0xFF;
    ShowMachine();
    const std::vector<std::uint32_t> changed = ReadWindow();
    sdlhost::RedrawWhole();
    ShowMachine();
    EXPECT_EQ(changed, ReadWindow());
    EXPECT_NE(changed, clean);
    // It goes: the picture is the game's alone again, as a whole redraw gives it.
    machine::M().vga[100 * 320 + 100] ^= 0xFF;
    sdlhost::ShowPaused(false);
    sdlhost::LayerTick();
    ShowMachine();
    EXPECT_EQ(ReadWindow(), clean);
}

} // namespace
