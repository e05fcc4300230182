// The settings' table: see port_settings_table.h. Each choice's names, for the file and for the
// window's menu, are written here once.
#include "port/port_settings_table.h"

#include <algorithm>
#include <array>

namespace port {

namespace {

// A choice's name in the file and its words in the window's menu, in the enum's order.
struct ChoiceName {
    std::string_view file, shown;
};
// The enum's value is the index into this array and the two below: Present::Gpu is 1 and finds
// "gpu". Changing an enum's order without its array would save and read the wrong choice.
constexpr std::array<ChoiceName, 3> kPresentNames{
    {{"auto", "automatic"}, {"gpu", "graphics card"}, {"surface", "window surface"}}};
constexpr std::array<ChoiceName, 3> kScalingNames{
    {{"sharp", "sharp 4:3"}, {"whole", "whole multiples"}, {"stretch", "stretched to the window"}}};
constexpr std::array<ChoiceName, 3> kSubmitNames{{{"ask", "ask"}, {"on", "on"}, {"off", "off"}}};

// The parameter's type alone picks the overload and its value is not looked at. This lets the
// templates below serve the three enums; a new enum needs its own overload here.
constexpr const std::array<ChoiceName, 3>& NamesOf(Present) {
    return kPresentNames;
}
constexpr const std::array<ChoiceName, 3>& NamesOf(Scaling) {
    return kScalingNames;
}
constexpr const std::array<ChoiceName, 3>& NamesOf(Submit) {
    return kSubmitNames;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // Only ASCII letters are changed, so the result does not depend on the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The newline belongs to the line, so SerialiseSettings can simply join what the rows write.
std::string Line(std::string_view key, std::string_view value) {
    return std::string(key) + " = " + std::string(value) + "\n";
}

// How each kind of value is read from the file and written to it.
struct OnOff {
    static bool Read(std::string_view text, bool& value) {
        // Several spellings are read but Write gives one of two, so "YES" in the file comes back
        // as "on" at the next save. Other text leaves value as it was.
        const std::string v = Lower(text);
        if (v == "on" || v == "yes" || v == "true" || v == "1") {
            value = true;
            return true;
        }
        if (v == "off" || v == "no" || v == "false" || v == "0") {
            value = false;
            return true;
        }
        return false;
    }
    static std::string Write(bool value) { return value ? "on" : "off"; }
};

struct Percent {
    static bool Read(std::string_view text, int& value) { return ParseVolume(text, value); }
    static std::string Write(int value) { return std::to_string(value); }
};

struct Choice {
    // value has two uses: its type selects the names, and it takes the result. Only the file's
    // names are matched, in either case of letters, so "Gpu" is accepted but the menu's "graphics
    // card" is not.
    template <typename E> static bool Read(std::string_view text, E& value) {
        const std::string v = Lower(text);
        const auto& names = NamesOf(value);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (v == names[i].file) {
                value = static_cast<E>(i);
                return true;
            }
        return false;
    }
    template <typename E> static std::string Write(E value) {
        // The index is not checked, so value must be one of the enum's own. Read keeps to that by
        // casting only positions found in the array.
        return std::string(NamesOf(value)[static_cast<std::size_t>(value)].file);
    }
};

template <typename E> std::string_view Shown(E value) {
    return NamesOf(value)[static_cast<std::size_t>(value)].shown;
}

// The next (by 1, or Enter's 0) or previous (by -1) of a setting's choices.
template <typename E> E Cycle(E value, int by) {
    // This must equal the number of choices in each enum used here. A step back adds 2 instead of
    // taking 1 away, since % would give a negative result below zero: from 0 it gives 2, and from
    // 2 it gives 4 % 3 = 1.
    constexpr int kCount = 3;
    return static_cast<E>((static_cast<int>(value) + (by < 0 ? kCount - 1 : 1)) % kCount);
}

const char* OnOffShown(bool on) {
    return on ? "on" : "off";
}

// A row for a setting held in one field, one line of the file.
template <auto Member, typename Codec>
constexpr SettingRow Field(std::string_view key, void (*release)(SettingsOverride&),
                           std::string (*shown)(const Settings&), bool (*change)(Settings&, int)) {
    // Member is a template argument and not a captured value, so these lambdas capture nothing and
    // can turn into the plain function pointers a row holds. The type of the field must suit
    // Codec: bool for OnOff, int for Percent, an enum for Choice.
    return {key,
            [](Settings& s, std::string_view, std::string_view value) {
                return Codec::Read(value, s.*Member);
            },
            [](const Settings& s, std::string_view k) { return Line(k, Codec::Write(s.*Member)); },
            [](Settings& to, const Settings& from) { to.*Member = from.*Member; },
            [](const Settings& a, const Settings& b) { return a.*Member == b.*Member; },
            release,
            shown,
            change};
}

constexpr int kVolumeStep = 10;

// "auto" is stored as 0 x 0, the mark for the program's own choice, and is tested first because it
// is not a size. Both sides are set together or not at all.
bool ReadWindow(Settings& s, std::string_view, std::string_view value) {
    int w = 0, h = 0;
    if (Lower(value) == "auto") {
        s.windowWidth = s.windowHeight = 0;
        return true;
    }
    if (!ParseWindowSize(value, w, h)) return false;
    s.windowWidth = w;
    s.windowHeight = h;
    return true;
}

std::string WriteWindow(const Settings& s, std::string_view key) {
    // If either side is not positive the pair is written as "auto", so ReadWindow gets back 0 x 0
    // and never half a size.
    return Line(key, s.windowWidth > 0 && s.windowHeight > 0
                         ? std::to_string(s.windowWidth) + "x" + std::to_string(s.windowHeight)
                         : std::string("auto"));
}

bool ReadDisplayWindow(Settings& s, std::string_view key, std::string_view value) {
    DisplayWindow d;
    // FindSetting has matched the prefix, so cutting its length off is in range.
    // "window@1920x1080" leaves "1920x1080"; a bare "window@" leaves nothing, which
    // ParseDisplaySize refuses.
    if (!ParseDisplaySize(key.substr(std::string_view("window@").size()), d.displayWidth,
                          d.displayHeight) ||
        !ParseWindowSize(value, d.width, d.height))
        return false;
    // Reached only when both sizes are good. Going through KeepDisplayWindow gives a file edited
    // by hand the same limits as the game's own changes: one entry for a display size, at most
    // eight in all.
    KeepDisplayWindow(s, d);
    return true;
}

std::string WriteDisplayWindows(const Settings& s, std::string_view key) {
    std::string text;
    // Written oldest first. Reading appends each line in turn, so the list comes back in the same
    // order, which decides what is dropped next.
    for (const DisplayWindow& d : s.displayWindows)
        text += Line(std::string(key) + std::to_string(d.displayWidth) + "x" +
                         std::to_string(d.displayHeight),
                     std::to_string(d.width) + "x" + std::to_string(d.height));
    return text;
}

bool ReadHall(Settings& s, std::string_view, std::string_view value) {
    // An empty value and "none" both clear the address, while WriteHall writes only "none".
    if (Lower(value) == "none" || value.empty()) {
        s.hall.clear();
        return true;
    }
    return ParseHallUrl(value, s.hall);
}

std::string WriteHall(const Settings& s, std::string_view key) {
    return Line(key, s.hall.empty() ? std::string("none") : s.hall);
}

// The order here is the order of lines in the file. A null release marks a setting that
// SettingsOverride has no field for, and RememberSetting tests for it before calling. The shown
// and change functions are null together, so code that uses either must test first as well.
const std::array<SettingRow, 11> kRows{{
    Field<&Settings::fullscreen, OnOff>(
        "fullscreen", [](SettingsOverride& o) { o.fullscreen.reset(); },
        [](const Settings& s) { return std::string("Full screen: ") + OnOffShown(s.fullscreen); },
        [](Settings& s, int) { return s.fullscreen = !s.fullscreen, true; }),
    {"window", ReadWindow, WriteWindow,
     [](Settings& to, const Settings& from) {
         // The two sides make one setting, so take, same and release each handle both; copying one
         // alone could pair a new width with an old height.
         to.windowWidth = from.windowWidth;
         to.windowHeight = from.windowHeight;
     },
     [](const Settings& a, const Settings& b) {
         return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight;
     },
     [](SettingsOverride& o) {
         o.windowWidth.reset();
         o.windowHeight.reset();
     },
     nullptr, nullptr},
    {"window@", ReadDisplayWindow, WriteDisplayWindows,
     [](Settings& to, const Settings& from) { to.displayWindows = from.displayWindows; },
     [](const Settings& a, const Settings& b) { return a.displayWindows == b.displayWindows; },
     [](SettingsOverride& o) {
         // A size remembered for a display also ends the run's window size from the command line,
         // which would otherwise go on winning over it.
         o.windowWidth.reset();
         o.windowHeight.reset();
     },
     nullptr, nullptr},
    Field<&Settings::present, Choice>(
        "present", nullptr,
        [](const Settings& s) {
            return "Drawing (from the next start): " + std::string(Shown(s.present));
        },
        [](Settings& s, int by) { return s.present = Cycle(s.present, by), true; }),
    Field<&Settings::scaling, Choice>(
        "scaling", nullptr,
        [](const Settings& s) { return "Scaling: " + std::string(Shown(s.scaling)); },
        [](Settings& s, int by) { return s.scaling = Cycle(s.scaling, by), true; }),
    Field<&Settings::volume, Percent>(
        "volume", [](SettingsOverride& o) { o.volume.reset(); },
        [](const Settings& s) { return "Volume: " + std::to_string(s.volume) + " %"; },
        [](Settings& s, int by) {
            // Enter does nothing here: Left and Right step the volume, within 0..100.
            if (by == 0) return false;
            // The clamp lets odd values settle at the ends: 95 stepped up gives 105 and is held at
            // 100, and the next step down gives 90.
            s.volume = std::clamp(s.volume + by * kVolumeStep, 0, 100);
            return true;
        }),
    Field<&Settings::mute, OnOff>(
        "mute", [](SettingsOverride& o) { o.mute.reset(); },
        [](const Settings& s) { return std::string("Sound: ") + (s.mute ? "muted" : "on"); },
        [](Settings& s, int) { return s.mute = !s.mute, true; }),
    Field<&Settings::gamepad, OnOff>(
        "gamepad", nullptr,
        [](const Settings& s) { return std::string("Gamepad: ") + OnOffShown(s.gamepad); },
        [](Settings& s, int) { return s.gamepad = !s.gamepad, true; }),
    Field<&Settings::pauseUnfocused, OnOff>(
        "pause_unfocused", nullptr,
        [](const Settings& s) {
            return std::string("Pause when the window loses focus: ") +
                   OnOffShown(s.pauseUnfocused);
        },
        [](Settings& s, int) { return s.pauseUnfocused = !s.pauseUnfocused, true; }),
    {"hall", ReadHall, WriteHall, [](Settings& to, const Settings& from) { to.hall = from.hall; },
     [](const Settings& a, const Settings& b) { return a.hall == b.hall; }, nullptr, nullptr,
     nullptr},
    Field<&Settings::submit, Choice>("submit", nullptr, nullptr, nullptr),
}};

} // namespace

std::string_view FileName(Present present) {
    return kPresentNames[static_cast<std::size_t>(present)].file;
}

std::string_view FileName(Scaling scaling) {
    return kScalingNames[static_cast<std::size_t>(scaling)].file;
}

std::string_view FileName(Submit submit) {
    return kSubmitNames[static_cast<std::size_t>(submit)].file;
}

// The span looks at the static table, so it and the row pointers from FindSetting stay valid while
// the program runs.
std::span<const SettingRow> SettingRows() {
    return kRows;
}

const SettingRow* FindSetting(std::string_view key) {
    // A key ending in "@" matches as a prefix, the others only in full: "window@1920x1080" passes
    // over "window" and finds "window@". Case matters, so "Volume" is unknown. back() needs a key
    // that is not empty, which holds for the rows above.
    for (const SettingRow& row : kRows)
        if (key == row.key || (row.key.back() == '@' && key.rfind(row.key, 0) == 0)) return &row;
    return nullptr;
}

void KeepDisplayWindow(Settings& s, const DisplayWindow& d) {
    auto& list = s.displayWindows;
    // The old entry goes first, so a display already known moves to the end without costing
    // another its place: eight entries become seven, then eight again. A new display makes nine,
    // and the oldest, at the front, is dropped.
    std::erase_if(list, [&](const DisplayWindow& e) {
        return e.displayWidth == d.displayWidth && e.displayHeight == d.displayHeight;
    });
    list.push_back(d);
    if (list.size() > kMaxDisplayWindows) list.erase(list.begin());
}

} // namespace port
