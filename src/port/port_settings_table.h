// Every setting of the player's settings file, one row each: its key, how its value is read from
// the file and written to it, how a change is kept, and how the window's settings menu shows and
// changes it (for the settings it lists). A new setting is a field of port::Settings and a row.
#pragma once

#include "port/port_settings.h"

#include <span>
#include <string>
#include <string_view>

namespace port {

struct SettingRow {
    std::string_view key; // in the file; "window@" stands for every "window@WxH" key
    // The value into the settings; false (the settings unchanged) when it is not one.
    bool (*read)(Settings& settings, std::string_view key, std::string_view value);
    // The file's lines for the setting, each "key = value\n" (key: the row's own).
    std::string (*write)(const Settings& settings, std::string_view key);
    // Copies the setting from one set of settings to another; whether two hold the same.
    void (*take)(Settings& to, const Settings& from);
    bool (*same)(const Settings& a, const Settings& b);
    // Forgets the command line's value of the setting for this run (null: none can be given).
    void (*release)(SettingsOverride& override);
    // For the window's settings menu (null when the menu does not show the setting): the line it
    // shows, and the change Left (by -1), Right (1) and Enter (0) make; false when the key does
    // nothing on that line.
    std::string (*shown)(const Settings& settings);
    bool (*change)(Settings& settings, int by);
};

// In the file's order.
std::span<const SettingRow> SettingRows();
// The row for a key of the file ("window@1920x1080" finds the "window@" row); null for none.
const SettingRow* FindSetting(std::string_view key);

// Keeps d as the newest window size for its display, within kMaxDisplayWindows.
void KeepDisplayWindow(Settings& settings, const DisplayWindow& d);

} // namespace port
