// Helpers for tests that drive the game's screens in this process: zones to work on, scripted
// input, the screen's pixels and the game's font.
#pragma once

#include "frontend/headless/headless.h"
#include "pc/machine.h"
#include "text/font.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

// A zone whose every cell holds code.
inline Zone Filled(std::int16_t code) {
    Zone zone;
    for (auto& row : zone) row.fill(code);
    return zone;
}

// A fresh machine whose input comes from the script; it ends the call (ProgramExit 124) when
// the script is used up.
inline void UseScript(const std::string& text) {
    headless::Options options;
    options.stopAtScriptEnd = true; // a screen still waiting at the end throws ProgramExit 124
    std::istringstream in(text);
    std::string error;
    ASSERT_TRUE(headless::ParseScript(in, options.script, error)) << error;
    headless::Configure(options);
}

inline std::uint8_t Screen(int x, int y) {
    return machine::M().vga[static_cast<std::size_t>(y * kScreenWidth + x)];
}

// The screens draw text in the game's own font: loaded once from the data, then selected.
inline void UseGameFont() {
    if (GameFont.fontptr.empty()) {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(BRIKFALL_DATA_DIR);
        LoadFnt("BRIKFALL.FNT", GameFont);
        std::filesystem::current_path(previous);
    }
    SelectFnt(GameFont);
}
