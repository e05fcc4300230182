// The settings menu's logic: see settings_menu.h.
#include "frontend/sdl/settings_menu.h"

#include "port/port_settings.h"

#include <algorithm>
#include <array>

namespace menu {

namespace {

constexpr int kVolumeStep = 10;

// The next (or previous) of a list of choices.
std::string Cycle(const std::string& now, const std::array<const char*, 3>& choices, int by) {
    int at = 0;
    for (int i = 0; i < 3; ++i)
        if (now == choices[static_cast<std::size_t>(i)]) at = i;
    return choices[static_cast<std::size_t>((at + by + 3) % 3)];
}

constexpr std::array<const char*, 3> kScalings{"sharp", "whole", "stretch"};
constexpr std::array<const char*, 3> kPresents{"auto", "gpu", "surface"};

const char* OnOff(bool on) {
    return on ? "on" : "off";
}

std::string ScalingName(const std::string& s) {
    if (s == "whole") return "whole multiples";
    if (s == "stretch") return "stretched to the window";
    return "sharp 4:3";
}

std::string PresentName(const std::string& s) {
    if (s == "gpu") return "graphics card";
    if (s == "surface") return "window surface";
    return "automatic";
}

} // namespace

Effect Press(State& state, Values& v, Key key) {
    if (state.folders) {
        // The folders page is only read: any key goes back to the menu.
        state.folders = false;
        return {};
    }
    if (key == Key::Back) return {std::nullopt, true};
    if (key == Key::Up) state.selected = (state.selected + kItems - 1) % kItems;
    if (key == Key::Down) state.selected = (state.selected + 1) % kItems;
    if (key == Key::Up || key == Key::Down) return {};
    const auto item = static_cast<Item>(state.selected);
    const int by = key == Key::Left ? -1 : 1;
    switch (item) {
    case Item::Volume:
        if (key == Key::Enter) return {};
        v.volume = std::clamp(v.volume + by * kVolumeStep, 0, 100);
        break;
    case Item::Mute: v.mute = !v.mute; break;
    case Item::FullScreen: v.fullscreen = !v.fullscreen; break;
    case Item::Scaling: v.scaling = Cycle(v.scaling, kScalings, by); break;
    case Item::Present: v.present = Cycle(v.present, kPresents, by); break;
    case Item::Gamepad: v.gamepad = !v.gamepad; break;
    case Item::PauseUnfocused: v.pauseUnfocused = !v.pauseUnfocused; break;
    case Item::Challenge:
        // Without a hall the line only says how to set one.
        if (key == Key::Enter && v.hallSet) return {std::nullopt, true, true};
        return {};
    case Item::Folders:
        if (key == Key::Enter) state.folders = true;
        return {};
    case Item::Close: return {std::nullopt, key == Key::Enter};
    }
    return {item, false};
}

std::string SettingKey(Item item) {
    switch (item) {
    case Item::Volume: return "volume";
    case Item::Mute: return "mute";
    case Item::FullScreen: return "fullscreen";
    case Item::Scaling: return "scaling";
    case Item::Present: return "present";
    case Item::Gamepad: return "gamepad";
    case Item::PauseUnfocused: return "pause_unfocused";
    case Item::Challenge:
    case Item::Folders:
    case Item::Close: return {};
    }
    return {};
}

void Remember(Item item, const Values& v) {
    switch (item) {
    case Item::Volume: port::RememberVolume(v.volume); break;
    case Item::Mute: port::RememberMute(v.mute); break;
    case Item::FullScreen: port::RememberFullScreen(v.fullscreen); break;
    case Item::Scaling: port::RememberScaling(v.scaling); break;
    case Item::Present: port::RememberPresent(v.present); break;
    case Item::Gamepad: port::RememberGamepad(v.gamepad); break;
    case Item::PauseUnfocused: port::RememberPauseUnfocused(v.pauseUnfocused); break;
    case Item::Challenge:
    case Item::Folders:
    case Item::Close: break;
    }
}

layer::Menu View(const State& state, const Values& v, const std::vector<std::string>& folders) {
    layer::Menu m;
    if (state.folders) {
        m.title = "WHERE YOUR FILES ARE";
        m.lines = folders;
        m.selected = -1;
        m.help = "Any key: back";
        return m;
    }
    m.title = "BRIKFALL SETTINGS";
    m.lines = {
        "Volume: " + std::to_string(v.volume) + " %",
        std::string("Sound: ") + (v.mute ? "muted" : "on"),
        std::string("Full screen: ") + OnOff(v.fullscreen),
        "Scaling: " + ScalingName(v.scaling),
        "Drawing (from the next start): " + PresentName(v.present),
        std::string("Gamepad: ") + OnOff(v.gamepad),
        std::string("Pause when the window loses focus: ") + OnOff(v.pauseUnfocused),
        v.hallSet ? "Today's challenge (ends this session)..."
                  : "Today's challenge: set hall = URL in settings.ini",
        "Where your files are...",
        "Back to the game",
    };
    m.selected = state.selected;
    m.help = "Up/Down: choose  Left/Right/Enter: change  Esc or F10: close";
    return m;
}

} // namespace menu
