// The window's keys on a real X server (tests/window/xvfb_run.sh starts Xvfb): SDL's key events
// as the game reads them, the characters a layout types with them included, and the window's own
// keys (Alt+Enter, Print Screen) in every loop that waits for the player: the game's
// event reading, the pause, the settings menu and the hall's question.
#include "frontend/sdl/sdl_host.h"
#include "frontend/sdl/sdl_keys.h"
#include "frontend/sdl/sdl_present.h"
#include "frontend/sdl/sdl_submit.h"
#include "key_event.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc_keys_translate.h"
#include "port/port_settings.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void PushKey(Uint32 type, SDL_Scancode key, Uint16 mod) {
    SDL_Event e = steps::KeyEvent(type, key, mod);
    SDL_PushEvent(&e);
}

// A key pressed and let go, with the text the layout typed (as SDL sends it, after the key).
void PushPress(SDL_Scancode key, Uint16 mod, const char* text = "") {
    PushKey(SDL_KEYDOWN, key, mod);
    if (text[0] != '\0') {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::strncpy(t.text.text, text, sizeof t.text.text - 1);
        SDL_PushEvent(&t);
    }
    PushKey(SDL_KEYUP, key, mod);
}

// Every key word in the BIOS buffer, taken out of it.
std::vector<std::uint16_t> TakeBuffered() {
    machine::Keyboard& k = machine::M().keyboard;
    std::vector<std::uint16_t> words;
    while (k.head != k.tail) {
        words.push_back(k.ring[static_cast<std::size_t>(k.head)]);
        k.head = (k.head + 1) % static_cast<int>(k.ring.size());
    }
    return words;
}

// The game's event reading, as a paced check or a wait of the game's calls it.
void ReadEvents() {
    sdlhost::MarkWakeUp();
    host::PumpEvents();
}

fs::path ShotDir() {
    return fs::temp_directory_path() / ("window-keys-" + std::to_string(::getpid()));
}

std::size_t Shots() {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(ShotDir() / "brikfall", ec), end; !ec && it != end; ++it) ++n;
    return n;
}

class WindowKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        fs::remove_all(ShotDir());
        fs::create_directories(ShotDir());
        setenv("XDG_PICTURES_DIR", ShotDir().c_str(), 1);
        // No pause of the server's making: the focus comes and goes as X pleases here.
        const fs::path settings = ShotDir() / "settings.ini";
        std::ofstream(settings) << "pause_unfocused = off\n";
        port::StartSettings(settings.string(), {});
        machine::Reset();
        host::GraphicsModeEntered();
        machine::State& m = machine::M();
        for (std::size_t i = 0; i < m.vga.size(); ++i)
            m.vga[i] = static_cast<std::uint8_t>(i % 320 / 8);
        for (std::size_t i = 0; i < m.dac.size(); ++i) m.dac[i] = static_cast<std::uint8_t>(i % 64);
        m.shownVga = m.vga;
        m.shownDac = m.dac;
        m.presentedOnce = true;
        host::Present(m.vga, m.dac, false, 0, 0);
    }
    static void TearDownTestSuite() {
        sdlhost::WatchMenus(nullptr);
        host::Shutdown();
        machine::Reset();
        fs::remove_all(ShotDir());
    }
    void SetUp() override {
        ASSERT_TRUE(sdlhost::WindowOpen());
        ReadEvents(); // what the window manager or the server sent on their own
        TakeBuffered();
    }
};

struct KeyCase {
    const char* what;
    SDL_Scancode key;
    Uint16 mod;
    const char* text;
    std::uint16_t word;
};

class WindowKeyWords : public WindowKeys, public ::testing::WithParamInterface<KeyCase> {};

// The words come through SDL's events as a DOS keyboard driver for the layout gave them: the
// characters a German layout types (its z on the Y key, AltGr on the right Alt) come as SDL's
// text after the key; the layout's own key, without text, from the server's key map (US here).
TEST_P(WindowKeyWords, ReachTheGameAsTheLayoutTypesThem) {
    const KeyCase& c = GetParam();
    PushPress(c.key, c.mod, c.text);
    ReadEvents();
    const std::vector<std::uint16_t> words = TakeBuffered();
    ASSERT_EQ(words.size(), c.word == 0 ? 0u : 1u) << c.what;
    if (c.word != 0) {
        EXPECT_EQ(words[0], c.word) << c.what << std::hex << " got 0x" << words[0];
    }
}

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, WindowKeyWords,
    ::testing::Values(
        KeyCase{"Y position types z", SDL_SCANCODE_Y, KMOD_NUM, "z", 0x157A},
        KeyCase{"no text: the key map's letter", SDL_SCANCODE_A, KMOD_NUM, "", 0x1E61},
        KeyCase{"no text, Caps Lock: A", SDL_SCANCODE_A, KMOD_NUM | KMOD_CAPS, "", 0x1E41},
        KeyCase{"no text, Shift and Caps Lock: a", SDL_SCANCODE_A,
                KMOD_NUM | KMOD_CAPS | KMOD_LSHIFT, "", 0x1E61},
        KeyCase{"no text: the key map's punctuation", SDL_SCANCODE_SEMICOLON, KMOD_NUM, "", 0x273B},
        KeyCase{"Ctrl with the key map's letter", SDL_SCANCODE_Z, KMOD_NUM | KMOD_LCTRL, "",
                0x2C1A},
        KeyCase{"Ctrl-C", SDL_SCANCODE_C, KMOD_NUM | KMOD_RCTRL, "", 0x2E03},
        KeyCase{"Alt-S", SDL_SCANCODE_S, KMOD_NUM | KMOD_LALT, "", 0x1F00},
        KeyCase{"AltGr+Q types @", SDL_SCANCODE_Q, KMOD_NUM | KMOD_MODE, "@", 0x1040},
        KeyCase{"AltGr as right Alt types @", SDL_SCANCODE_Q, KMOD_NUM | KMOD_RALT, "@", 0x1040},
        KeyCase{"AltGr+E: euro sign, not in the code page: Alt-E", SDL_SCANCODE_E,
                KMOD_NUM | KMOD_MODE, "\xE2\x82\xAC", 0x1200},
        KeyCase{"AltGr without text: Alt", SDL_SCANCODE_S, KMOD_NUM | KMOD_RALT, "", 0x1F00},
        KeyCase{"sharp s", SDL_SCANCODE_MINUS, KMOD_NUM, "\xC3\x9F", 0x0CE1},
        KeyCase{"ISO key types <", SDL_SCANCODE_NONUSBACKSLASH, KMOD_NUM, "<", 0x563C},
        KeyCase{"ISO key, AltGr types |", SDL_SCANCODE_NONUSBACKSLASH, KMOD_NUM | KMOD_MODE, "|",
                0x567C},
        KeyCase{"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, KMOD_NUM, "8", 0x4838},
        KeyCase{"keypad 8, Num Lock off: Up", SDL_SCANCODE_KP_8, KMOD_NONE, "", 0x4800},
        KeyCase{"keypad 1, Num Lock off: End", SDL_SCANCODE_KP_1, KMOD_NONE, "", 0x4F00},
        KeyCase{"keypad 9, Num Lock off: PgUp", SDL_SCANCODE_KP_9, KMOD_NONE, "", 0x4900},
        KeyCase{"keypad 0, Num Lock off: Ins", SDL_SCANCODE_KP_0, KMOD_NONE, "", 0x5200},
        KeyCase{"keypad point, Num Lock off: Del", SDL_SCANCODE_KP_PERIOD, KMOD_NONE, "", 0x5300},
        KeyCase{"keypad Enter", SDL_SCANCODE_KP_ENTER, KMOD_NUM, "", 0x1C0D},
        KeyCase{"Esc", SDL_SCANCODE_ESCAPE, KMOD_NUM, "", 0x011B},
        KeyCase{"Backspace", SDL_SCANCODE_BACKSPACE, KMOD_NUM, "", 0x0E08},
        KeyCase{"Shift-F1", SDL_SCANCODE_F1, KMOD_NUM | KMOD_LSHIFT, "", 0x5400},
        KeyCase{"a key the PC lacks", SDL_SCANCODE_APPLICATION, KMOD_NUM, "", 0}));

// SDL's key map is the server's: the mapping reads the layout's key from it, and the modifiers
// from the event.
TEST_F(WindowKeys, TheMappingTakesTheKeyMapAndTheModifiers) {
    SDL_Keysym y{};
    y.scancode = SDL_SCANCODE_Y;
    y.mod = KMOD_LCTRL | KMOD_CAPS;
    const pckeys::HostKey k = sdlhost::HostKeyOf(y);
    EXPECT_EQ(k.layoutKey, static_cast<char>(SDL_GetKeyFromScancode(SDL_SCANCODE_Y)));
    EXPECT_EQ(k.scan, 0x15);
    EXPECT_TRUE(k.ctrl && k.capsLock && !k.numLock && !k.alt && !k.altGr);
    SDL_Keysym iso{};
    iso.scancode = SDL_SCANCODE_NONUSBACKSLASH;
    iso.mod = KMOD_MODE;
    EXPECT_EQ(sdlhost::HostKeyOf(iso).scan, 0x56);
    EXPECT_TRUE(sdlhost::HostKeyOf(iso).altGr);
}

enum class Loop { Play, Pause, Menu, Hall };

// The window's keys, then the key that ends the loop (only its going down: the loop takes no
// more events after it).
void PushWindowKeysThen(SDL_Scancode end) {
    PushPress(SDL_SCANCODE_PRINTSCREEN, KMOD_NUM);
    PushPress(SDL_SCANCODE_RETURN, KMOD_NUM | KMOD_LALT);
    if (end != SDL_SCANCODE_UNKNOWN) PushKey(SDL_KEYDOWN, end, KMOD_NUM);
}

// Pushed once the loop's menu shows (the settings menu, the hall's question).
bool pushOnMenu = false;
void OnMenu(const layer::Layer& l) {
    if (!l.menu || !pushOnMenu) return;
    pushOnMenu = false;
    PushWindowKeysThen(SDL_SCANCODE_ESCAPE);
}

class WindowOwnKeys : public WindowKeys, public ::testing::WithParamInterface<Loop> {};

// Alt+Enter toggles full screen and Print Screen saves a screenshot wherever the player is;
// neither reaches the game nor ends the loop it was pressed in.
TEST_P(WindowOwnKeys, AltEnterAndPrintScreenWorkInTheLoop) {
    const bool fullBefore = sdlhost::IsFullScreen();
    const std::size_t shotsBefore = Shots();
    switch (GetParam()) {
    case Loop::Play:
        PushWindowKeysThen(SDL_SCANCODE_UNKNOWN);
        ReadEvents();
        EXPECT_TRUE(TakeBuffered().empty()) << "a window key reached the game";
        break;
    case Loop::Pause:
        // The pause goes on with a key; the window's keys before it must not end it.
        PushWindowKeysThen(SDL_SCANCODE_SPACE);
        sdlhost::HoldForFocus();
        break;
    case Loop::Menu:
        pushOnMenu = true;
        sdlhost::WatchMenus(OnMenu);
        sdlhost::HoldForMenu();
        break;
    case Loop::Hall:
        pushOnMenu = true;
        sdlhost::WatchMenus(OnMenu);
        submit::InWindow("unused.rec", true);
        break;
    }
    sdlhost::WatchMenus(nullptr);
    EXPECT_FALSE(pushOnMenu) << "the loop's menu never showed";
    // Everything pushed was read inside the loop: its ending key came last.
    EXPECT_FALSE(SDL_HasEvents(SDL_KEYDOWN, SDL_TEXTINPUT)) << "the loop ended early";
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    EXPECT_NE(sdlhost::IsFullScreen(), fullBefore);
    EXPECT_EQ(Shots(), shotsBefore + 1);
}

std::string LoopName(const ::testing::TestParamInfo<Loop>& loop) {
    switch (loop.param) {
    case Loop::Play: return "Play";
    case Loop::Pause: return "Pause";
    case Loop::Menu: return "Menu";
    case Loop::Hall: return "Hall";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Loops, WindowOwnKeys,
                         ::testing::Values(Loop::Play, Loop::Pause, Loop::Menu, Loop::Hall),
                         LoopName);

} // namespace
