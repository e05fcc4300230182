// A fixture for the game's well: a fresh machine, the game screen's geometry, solid block
// pictures (picture k is 9 x 9 pixels of colour 100 + k), and the zone set put back afterwards.
#pragma once

#include "frontend/headless/headless.h"
#include "game/state.h"
#include "gfx/images.h"
#include "pc/pc.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

class WellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        savedZones = ZoneTable;
        savedCount = ZoneCount;
        WellWidth = 17;
        WellLeft = 148;
        PictureSet = 0;
        ShowGrid = 0;
        SoundOn = 1;
        for (auto& set : blockpic)
            for (int k = 0; k < kBlockPictures; ++k) {
                auto& pic = set[static_cast<std::size_t>(k)];
                pic.width = pic.height = 9;
                pic.pixels.assign(81, static_cast<std::uint8_t>(100 + k));
            }
    }
    void TearDown() override {
        ZoneTable = savedZones;
        ZoneCount = savedCount;
        for (auto& set : blockpic)
            for (auto& pic : set) pic = ImageBlock{};
    }
    static std::uint8_t ScreenAt(int x, int y) {
        return VgaMemory()[static_cast<std::size_t>(y * kScreenWidth + x)];
    }
    // A fresh machine whose script types Enter once the game waits for a key (keys typed
    // before a wait may be discarded).
    static void PressEnterWhenWaiting() {
        headless::Options options;
        std::istringstream script("idle\nkey Enter\n");
        std::string error;
        ASSERT_TRUE(headless::ParseScript(script, options.script, error)) << error;
        headless::Configure(options);
    }

    std::array<Zone, kMaxZones> savedZones{};
    std::int16_t savedCount = 0;
};
