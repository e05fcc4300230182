// The window's settings menu: which settings it lists and in what order, and the lines of its own
// (the folders page, closing). What each setting's line shows, what a key changes and how it is
// kept are the setting's row in port/port_settings_table.h. Plain logic without SDL (the window
// runs it and applies the changes to itself).
#pragma once

#include "frontend/sdl/layer.h"
#include "port/port_settings.h"

#include <optional>
#include <string>

namespace menu {

enum class Item {
    Volume,
    Mute,
    FullScreen,
    Scaling,
    Present,
    Gamepad,
    PauseUnfocused,
    Challenge,
    Folders,
    Close
};
constexpr int kItems = 10;

// The settings the menu shows and changes: the player's settings as the window has them.
using Values = port::Settings;

enum class Key { Up, Down, Left, Right, Enter, Back };

struct State {
    int selected = 0;
    bool folders = false; // the page that says where the player's files are
};

// What a key did: a setting changed (to be applied and kept), or the menu closes (and, with
// challenge, the session ends for today's challenge).
struct Effect {
    std::optional<Item> changed;
    bool close = false;
    bool challenge = false;
};

Effect Press(State& state, Values& values, Key key);
// The settings.ini key an item writes; empty for the lines that write nothing.
std::string SettingKey(Item item);
// Keeps the item's value in the player's settings (port::Remember...).
void Remember(Item item, const Values& values);
// The menu as the layer draws it; foldersText is the folders page, one line a folder.
layer::Menu View(const State& state, const Values& values, const std::vector<std::string>& folders);

} // namespace menu
