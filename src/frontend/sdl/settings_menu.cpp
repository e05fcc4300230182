// The settings menu's logic: see settings_menu.h.
#include "frontend/sdl/settings_menu.h"

#include "port/port_settings_table.h"

#include <array>
#include <string_view>

namespace menu {

namespace {

// The settings.ini key of each line, in the menu's order; empty for the lines of the menu's own.
constexpr std::array<std::string_view, kItems> kKeys{
    "volume", "mute", "fullscreen", "scaling", "present", "gamepad", "pause_unfocused", "", "", ""};

// The item's enum value is the index into kKeys, so the two must keep the same order: an entry out
// of place would make a line show and change another line's setting.
const port::SettingRow* RowOf(Item item) {
    const std::string_view key = kKeys[static_cast<std::size_t>(item)];
    return key.empty() ? nullptr : port::FindSetting(key);
}

} // namespace

// The order of the checks matters: the folders page takes any key first, so Back there leaves only
// that page, and the lines without a settings row return before the end, where RowOf's result is
// used without a null check. A new line of the menu's own needs its branch before that.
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
    if (item == Item::Folders) {
        if (key == Key::Enter) state.folders = true;
        return {};
    }
    if (item == Item::Close) return {std::nullopt, key == Key::Enter};
    // Without a hall the challenge's line only says how to set one.
    if (item == Item::Challenge) {
        if (key == Key::Enter && !v.hall.empty()) return {std::nullopt, true, true};
        return {};
    }
    // Enter passes 0, and the setting's row decides what that does.
    const int by = key == Key::Left ? -1 : key == Key::Right ? 1 : 0;
    // When the row reports no change, the empty Effect leaves the caller nothing to apply or keep.
    if (!RowOf(item)->change(v, by)) return {};
    return {item, false};
}

std::string SettingKey(Item item) {
    return std::string(kKeys[static_cast<std::size_t>(item)]);
}

void Remember(Item item, const Values& v) {
    if (RowOf(item) != nullptr) port::RememberSetting(SettingKey(item), v);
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
    // One line is added for each item in enum order, so state.selected serves directly as the
    // index of the drawn line.
    for (int i = 0; i < kItems; ++i) {
        const auto item = static_cast<Item>(i);
        if (const port::SettingRow* row = RowOf(item); row != nullptr)
            m.lines.push_back(row->shown(v));
        else if (item == Item::Challenge)
            m.lines.emplace_back(!v.hall.empty()
                                     ? "Today's challenge (ends this session)..."
                                     : "Today's challenge: set hall = URL in settings.ini");
        else
            m.lines.emplace_back(item == Item::Folders ? "Where your files are..."
                                                       : "Back to the game");
    }
    m.selected = state.selected;
    m.help = "Up/Down: choose  Left/Right/Enter: change  Esc or F10: close";
    return m;
}

} // namespace menu
