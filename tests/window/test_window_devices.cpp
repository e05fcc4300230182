// The window program's own devices, end to end: a gamepad (SDL's virtual joystick through the
// game-controller interface) playing the game on the headless runner's clock, and screenshots.
#include "frontend/headless/headless.h"
#include "frontend/sdl/sdl_host.h"
#include "headless_run.h"
#include "pc/machine.h"
#include "shell/main.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <png.h>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
int gClicks = 0;
std::vector<std::string> gMessages;
} // namespace

// The speaker's confirmation click, counted instead of played.
void sdlhost::Click() {
    ++gClicks;
}

// The on-screen layer's messages, kept instead of drawn.
void sdlhost::ShowMessage(const std::string& text, bool problem) {
    gMessages.push_back((problem ? "problem: " : "") + text);
}

namespace {

// One virtual pad, plugged in for a run and worked by the script's `mark` lines.
class VirtualPad {
  public:
    void Plug() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index_, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index_);
        ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    }
    void Unplug() {
        if (joystick_ == nullptr) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        SDL_JoystickDetachVirtual(index_);
    }
    // mark NAME: a button held (a, b, start, back, left, right, up, down), the stick pushed
    // (stick-left, stick-down-left), everything let go (release), the pad pulled out (unplug).
    void Act(const std::string& name) {
        if (name == "unplug") return Unplug();
        if (joystick_ == nullptr || name == "none") return;
        if (name == "release") {
            for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
                SDL_JoystickSetVirtualButton(joystick_, b, SDL_RELEASED);
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, 0);
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, 0);
            return;
        }
        if (name == "stick-left") {
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, -32768);
            return;
        }
        if (name == "stick-down-left") { // more down than left
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX, -20000);
            SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTY, 30000);
            return;
        }
        const std::pair<const char*, SDL_GameControllerButton> buttons[] = {
            {"a", SDL_CONTROLLER_BUTTON_A},
            {"b", SDL_CONTROLLER_BUTTON_B},
            {"start", SDL_CONTROLLER_BUTTON_START},
            {"back", SDL_CONTROLLER_BUTTON_BACK},
            {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
            {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
            {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
            {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        };
        for (const auto& [word, button] : buttons)
            if (name == word) {
                SDL_JoystickSetVirtualButton(joystick_, button, SDL_PRESSED);
                return;
            }
        ADD_FAILURE() << "unknown mark " << name;
    }

  private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

class WindowDevices : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0); }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

    // The game run in-process on the headless clock, with a pad plugged in at the start.
    HeadlessResult RunWithPad(const std::string& script,
                              machine::MouseSetup mouse = machine::MouseSetup::Present,
                              const std::function<void(const std::string&)>& prepare = {}) {
        HeadlessResult result;
        result.dir = MakeDataDir();
        if (prepare) prepare(result.dir);
        headless::Options options;
        std::istringstream in(script);
        std::string error;
        EXPECT_TRUE(headless::ParseScript(in, options.script, error)) << error;
        options.shotsDir = result.dir;
        options.stopAtScriptEnd = true;
        options.mouse = mouse;
        VirtualPad pad;
        options.onMark = [&pad](const std::string& name) { pad.Act(name); };
        options.onPump = [] {
            sdlhost::PadStart();
            SDL_Event e;
            while (SDL_PollEvent(&e)) sdlhost::PadEvent(e);
            sdlhost::PadPoll(headless::VirtualNowUs());
        };
        const fs::path previous = fs::current_path();
        fs::current_path(result.dir);
        headless::Configure(options);
        pad.Plug();
        result.status = headless::Run(BrikfallMain, "");
        sdlhost::PadStop();
        pad.Unplug();
        fs::current_path(previous);
        return result;
    }
};

// From the option screen with the pad alone: the D-pad takes the pointer left onto PLAY, A
// clicks it, A clicks STANDARD under the pointer, Start accepts the FIRST ZONE field.
const std::string kStartByPad = "idle\n"
                                "mark left\nwait 400\nmark release\nwait 50\n"
                                "mark a\nwait 50\nmark release\nidle\n"
                                "mark a\nwait 50\nmark release\nidle\n"
                                "mark start\nwait 50\nmark release\n"
                                "wait 1200\nshot playing\n";

// The same moment of the game reached from the keyboard, for comparison.
const std::string kStartByKeys = "idle\nmark none\nwait 400\nmark none\nwait 50\n"
                                 "key 1\nwait 50\nmark none\nidle\n"
                                 "key 1\nwait 50\nmark none\nidle\n"
                                 "key Enter\nwait 50\nmark none\n"
                                 "wait 1200\nshot playing\n";

// Redefines the keys from the keyboard for this run only: left A, right Ctrl-H, rotate Up,
// down Space, sound Home, pause Z; the answer N keeps them without saving.
const std::string kRedefineKeys = "idle\nkey 6\nidle\nkey a\nidle\nkey Ctrl-H\nidle\nkey Up\n"
                                  "idle\nkey Space\nidle\nkey Home\nidle\nkey z\nidle\nkey n\n";

int Differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x1,
                int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += Pixel(a, x, y) != Pixel(b, x, y);
    return n;
}

// The pause box's place, left of the well.
int PauseBoxDifferences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return Differences(a, b, 15, 127, 86, 151);
}

// The well: columns 1..15, rows 0..19 of the game screen, without the first zone's apple (its
// blinking follows the count of polls, which the two ways of giving a key need not share).
int WellDifferences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return Differences(a, b, 157, 12, 291, 191) - Differences(a, b, 157, 165, 165, 173);
}

// What the player's input changes on the game screen: the well and the score panel. (The
// background is drawn with random numbers whose sequence the menus' own timing may shift.)
int GameDifferences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return WellDifferences(a, b) + Differences(a, b, 0, 61, 142, 123) + PauseBoxDifferences(a, b);
}

TEST_F(WindowDevices, ThePadStartsAGameFromTheMenu) {
    const HeadlessResult byPad = RunWithPad(kStartByPad);
    const HeadlessResult byKeys = RunWithPad(kStartByKeys);
    const auto pad = ReadVga(byPad, "playing");
    const auto keys = ReadVga(byKeys, "playing");
    ASSERT_EQ(pad.size(), kVgaBytes);
    ASSERT_EQ(keys.size(), kVgaBytes);
    EXPECT_EQ(Pixel(pad, 0, 61), 178); // the score panel's outer frame
    // The same game, at the same moment: the pad's Start did not pause it.
    EXPECT_EQ(GameDifferences(pad, keys), 0);
}

TEST_F(WindowDevices, ThePadMovesTurnsAndPausesAPieceAsTheKeysDo) {
    const auto shot = [&](const std::string& act) {
        return ReadVga(RunWithPad(kStartByPad + act + "\nwait 300\nshot well\n"), "well");
    };
    const auto still = shot("mark none\nwait 60\nmark release");
    struct Case {
        const char* pad;
        const char* key;
        int holdMs; // held past the keyboard's repeat delay: the key repeats
        bool pauses;
    };
    const Case cases[] = {
        {"left", "Left", 60, false},   {"stick-left", "Left", 60, false},
        {"right", "Right", 60, false}, {"a", "Space", 60, false},
        {"b", "Space", 60, false},     {"start", "p", 60, true},
        {"left", "Left", 400, false},  {"stick-down-left", "Down", 400, false},
    };
    for (const Case& c : cases) {
        const std::string hold = std::to_string(c.holdMs);
        const auto byPad = shot(std::string("mark ") + c.pad + "\nwait " + hold + "\nmark release");
        const auto byKey = shot(std::string("hold ") + c.key + "\nwait " + hold + "\nrelease " +
                                c.key + "\nmark release");
        ASSERT_EQ(byPad.size(), kVgaBytes) << c.pad;
        EXPECT_EQ(GameDifferences(byPad, byKey), 0) << c.pad << " " << c.holdMs;
        if (c.pauses)
            EXPECT_GT(PauseBoxDifferences(byPad, still), 0) << c.pad;
        else
            EXPECT_GT(WellDifferences(byPad, still), 0) << c.pad << " " << c.holdMs;
    }
    // Start again ends the pause.
    const std::string pausedTwice = kStartByPad +
                                    "mark start\nwait 60\nmark release\nwait 800\n"
                                    "mark start\nwait 60\nmark release\nwait 300\nshot well\n";
    const std::string pausedByKeys = kStartByPad +
                                     "key p\nwait 60\nmark release\nwait 800\n"
                                     "key p\nwait 60\nmark release\nwait 300\nshot well\n";
    const auto resumed = ReadVga(RunWithPad(pausedTwice), "well");
    EXPECT_EQ(PauseBoxDifferences(resumed, still), 0);
    EXPECT_EQ(GameDifferences(resumed, ReadVga(RunWithPad(pausedByKeys), "well")), 0);
}

TEST_F(WindowDevices, AfterTheKeysAreRedefinedThePadFollowsThem) {
    const std::string start = kRedefineKeys + kStartByPad;
    const auto step = [&](const std::string& act) {
        return ReadVga(RunWithPad(start + act + "\nwait 60\nmark release\nwait 300\nshot well\n"),
                       "well");
    };
    const auto still = step("mark none");
    const auto padLeft = step("mark left");
    ASSERT_EQ(padLeft.size(), kVgaBytes);
    EXPECT_GT(WellDifferences(padLeft, still), 0);
    EXPECT_EQ(GameDifferences(padLeft, step("key a")), 0);
    // The arrow is no longer a playing key: the pad does not send it.
    EXPECT_EQ(WellDifferences(step("key Left"), still), 0);
    EXPECT_EQ(GameDifferences(step("mark a"), step("key Up")), 0);
    const auto paused = step("mark start");
    EXPECT_GT(PauseBoxDifferences(paused, still), 0);
    EXPECT_EQ(GameDifferences(paused, step("key z")), 0);
}

TEST_F(WindowDevices, APadPulledOutMidGameLeavesTheKeyboardWorking) {
    // Left held to the wall, the pad pulled out while it is held, then the keyboard's Right.
    const std::string held = kStartByPad + "mark left\nwait 700\nmark unplug\nwait 100\n";
    const auto after = [&](const std::string& act) {
        return ReadVga(RunWithPad(held + act + "\nwait 300\nshot well\n"), "well");
    };
    const auto right = after("key Right");
    const auto none = after("mark none");
    ASSERT_EQ(right.size(), kVgaBytes);
    // Had the pad's left stayed held, its repeat would have put the piece back at the wall.
    EXPECT_GT(WellDifferences(right, none), 0);
}

TEST_F(WindowDevices, AWholeGameWithThePadAloneFromTheMenuToTheScoreTable) {
    const auto noScores = [](const std::string& dir) { WriteFile(dir + "/BRIKFALL.SCO", ""); };
    const HeadlessResult run = RunWithPad(
        kStartByPad +
            // Down held: pieces drop and score; Back ends the game.
            "mark down\nwait 3000\nmark release\nmark back\nwait 50\nmark release\nidle\n"
            // A past the game-over picture; Start accepts the record's name field as it is.
            "mark a\nwait 50\nmark release\nidle\nshot record\n"
            "mark start\nwait 50\nmark release\nidle\nshot menu\n"
            // Back at the menu: the pointer down a line onto HIGH SCORES, and A.
            "mark down\nwait 150\nmark release\nmark a\nwait 50\nmark release\nidle\n"
            "shot table\n",
        machine::MouseSetup::Present, noScores);
    EXPECT_EQ(run.status, 124) << "still running at the script's end";
    const std::string scores = ReadFile(run.dir + "/BRIKFALL.SCO");
    ASSERT_GE(scores.size(), 3u);
    const std::size_t length = static_cast<std::uint8_t>(scores[0]);
    const int score = std::stoi(scores.substr(2, length));
    EXPECT_GT(score, 0);
    const auto record = ReadVga(run, "record");
    const auto menu = ReadVga(run, "menu");
    const auto table = ReadVga(run, "table");
    ASSERT_EQ(table.size(), kVgaBytes);
    EXPECT_GT(Differences(record, menu, 0, 0, 319, 199), 0);
    EXPECT_GT(Differences(menu, table, 0, 0, 319, 199), 0);
}

TEST_F(WindowDevices, BackLeavesTheMenuAndWithoutAMouseThePadGivesKeys) {
    EXPECT_EQ(RunWithPad("idle\nmark back\nwait 50\nmark release\nidle\n").status, 0);
    // No mouse driver: the main menu takes digits only; on the high-score table (2) the pad's
    // A is Enter, which leaves it, and its Back is Esc, which ends the program.
    const HeadlessResult noMouse =
        RunWithPad("idle\nkey 2\nidle\nmark a\nwait 50\nmark release\nidle\n"
                   "mark back\nwait 50\nmark release\nidle\n",
                   machine::MouseSetup::NullVector);
    EXPECT_EQ(noMouse.status, 0);
}

// Screenshots ------------------------------------------------------------------------------------

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

Picture ReadPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) return {};
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    return p;
}

// A screen with every colour in bands, and a DAC with a different colour in each register.
void FillScreen(std::array<std::uint8_t, kScreenBytes>& vga, std::array<std::uint8_t, 768>& dac) {
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x)
            vga[static_cast<std::size_t>(y * kScreenWidth + x)] =
                static_cast<std::uint8_t>((x + 7 * y) % 256);
    for (int i = 0; i < 256; ++i) {
        dac[static_cast<std::size_t>(i * 3)] = static_cast<std::uint8_t>(i % 64);
        dac[static_cast<std::size_t>(i * 3 + 1)] = static_cast<std::uint8_t>((i / 4) % 64);
        dac[static_cast<std::size_t>(i * 3 + 2)] = static_cast<std::uint8_t>(63 - i % 64);
    }
}

TEST(Screenshot, IsTheScreenThroughTheDacAtFourTimesItsSizeIn4By3) {
    const std::string dir = MakeDataDir();
    std::array<std::uint8_t, kScreenBytes> vga{};
    std::array<std::uint8_t, 768> dac{};
    FillScreen(vga, dac);
    const std::string path = sdlhost::SaveScreenshot(vga, dac, dir, 1767225600);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).extension(), ".png");
    EXPECT_EQ(fs::path(path).filename().string().rfind("brikfall_2026-01-01_", 0), 0u) << path;
    const Picture p = ReadPng(path);
    ASSERT_EQ(p.width, 1280);
    ASSERT_EQ(p.height, 960);
    int wrong = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x) {
            const std::uint8_t c =
                vga[static_cast<std::size_t>((y * kScreenHeight / 960) * kScreenWidth + x / 4)];
            const std::size_t at = static_cast<std::size_t>((y * 1280 + x) * 3);
            for (int k = 0; k < 3; ++k)
                wrong += p.rgb[at + static_cast<std::size_t>(k)] !=
                         machine::DacTo8(dac[static_cast<std::size_t>(c * 3 + k)]);
        }
    EXPECT_EQ(wrong, 0);
    // A second shot in the same second is kept beside the first.
    const std::string second = sdlhost::SaveScreenshot(vga, dac, dir, 1767225600);
    EXPECT_NE(second, path);
    EXPECT_EQ(ReadPng(second).width, 1280);
}

// Print Screen saves what is shown into the desktop's Pictures folder (from the environment, else
// from the desktop's user-dirs.dirs), in a brikfall subfolder, and says so on the screen.
TEST(Screenshot, PrintScreenSavesWhatIsShownIntoThePicturesFolderAndSaysWhere) {
    const std::string dir = MakeDataDir();
    const std::string home = dir + "/home";
    fs::create_directories(home + "/.config");
    {
        std::ofstream dirs(home + "/.config/user-dirs.dirs");
        dirs << "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_PICTURES_DIR=\"$HOME/My Pictures\"\n";
    }
    { std::ofstream blocker(dir + "/plain-file"); }
    struct Case {
        const char* what;
        std::optional<std::string> picturesEnv;
        std::string folder; // where the shot lands; empty: nowhere
        std::string message;
    };
    const std::string fromEnv = dir + "/env-pictures", blocked = dir + "/plain-file/pics";
    const Case cases[] = {
        {"the environment's folder", fromEnv, fromEnv + "/brikfall",
         "Screenshot saved: " + fromEnv + "/brikfall/brikfall_"},
        {"user-dirs.dirs", std::nullopt, home + "/My Pictures/brikfall",
         "Screenshot saved: ~/My Pictures/brikfall/brikfall_"},
        {"a folder that cannot be made", blocked, "",
         "problem: Cannot save screenshot: " + blocked + "/brikfall: "},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.picturesEnv)
            setenv("XDG_PICTURES_DIR", c.picturesEnv->c_str(), 1);
        else
            unsetenv("XDG_PICTURES_DIR");
        machine::Reset();
        machine::State& pc = machine::M();
        FillScreen(pc.shownVga, pc.shownDac);
        pc.vga.fill(0); // drawn but not shown yet: not in the shot
        pc.presentedOnce = true;
        gClicks = 0;
        gMessages.clear();
        testing::internal::CaptureStderr();
        sdlhost::TakeScreenshot();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(gMessages.size(), 1u);
        EXPECT_EQ(gMessages[0].rfind(c.message, 0), 0u) << gMessages[0];
        if (c.folder.empty()) {
            EXPECT_EQ(gClicks, 0);
            EXPECT_NE(err.find("cannot save a screenshot"), std::string::npos);
            continue;
        }
        EXPECT_EQ(gClicks, 1);
        std::vector<fs::path> shots;
        for (const auto& e : fs::directory_iterator(c.folder))
            if (e.path().extension() == ".png") shots.push_back(e.path());
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_NE(gMessages[0].find(shots[0].filename().string()), std::string::npos);
        const Picture p = ReadPng(shots[0].string());
        ASSERT_EQ(p.width, 1280);
        const std::uint8_t colour = pc.shownVga[0];
        EXPECT_EQ(p.rgb[0], machine::DacTo8(pc.shownDac[colour * 3u]));
    }
    unsetenv("XDG_PICTURES_DIR");
    setenv("HOME", savedHome.c_str(), 1);
    machine::Reset();
}

} // namespace
