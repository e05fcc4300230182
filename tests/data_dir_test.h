// A fixture for screens and files: a fresh machine working in a directory that holds a copy of
// the game's data files, with the game's font selected on the 10-pixel grid.
#pragma once

#include "frontend/headless/headless.h"
#include "headless_run.h"
#include "text/font.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

class DataDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        previous_ = std::filesystem::current_path();
        dir_ = MakeDataDir();
        std::filesystem::current_path(dir_);
        LoadFnt("BRIKFALL.FNT", GameFont);
        SelectFnt(GameFont);
        FntColorBase = 56;
        FntCharSpacing = 0;
        FntLineSpacing = 0;
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    // The names in the working directory, to see what a write left behind. The lock files that
    // let copies of the game save in turn are meant to stay.
    static std::set<std::string> Names() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(".")) {
            const std::string name = e.path().filename();
            const bool lockFile = name[0] == '.' && e.path().extension() == ".lock";
            if (!lockFile) names.insert(name);
        }
        return names;
    }
    std::filesystem::path previous_;
    std::string dir_;
};
