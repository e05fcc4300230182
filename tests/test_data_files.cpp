// Checks the generated data files against the sizes and layouts the game reads them with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that can't be opened is recorded as a failure, but the function still returns, with an
// empty vector. Callers therefore assert the size, or read through the bounds-checked Word, before
// they index the bytes.
Bytes ReadData(const std::string& name) {
    std::ifstream in(std::string(BRIKFALL_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name << " is missing";
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Words are stored low byte first and read as signed, so the bytes FF FF give -1. A read past the
// end throws from at() instead of returning garbage.
int Word(const Bytes& b, std::size_t at) {
    return static_cast<std::int16_t>(b.at(at) | b.at(at + 1) << 8);
}

TEST(DataFiles, PaletteIsInGreenBlueRedOrder) {
    const Bytes pal = ReadData("BRIKFALL.PAL");
    ASSERT_EQ(pal.size(), 768u);
    auto green = [&](int i) { return pal[3 * i]; };
    auto blue = [&](int i) { return pal[3 * i + 1]; };
    auto red = [&](int i) { return pal[3 * i + 2]; };
    EXPECT_EQ(green(0) + blue(0) + red(0), 0) << "0 is black";
    // With the limit of 63 checked below, the sum 189 is reached only when all three parts are at
    // full strength.
    EXPECT_EQ(green(15) + blue(15) + red(15), 3 * 63) << "15 is white";
    // The labels are red, the main text blue and the zone numbers green.
    EXPECT_GT(red(80), std::max(green(80), blue(80)));
    EXPECT_GT(blue(56), std::max(red(56), green(56)));
    EXPECT_GT(green(26), std::max(red(26), blue(26)));
    for (const auto v : pal) EXPECT_LE(v, 63);
}

TEST(DataFiles, FontHas224GlyphsOfTenByTen) {
    const Bytes fnt = ReadData("BRIKFALL.FNT");
    ASSERT_EQ(fnt.size(), 4u + 224u * 100u);
    EXPECT_EQ(Word(fnt, 0), 10);
    EXPECT_EQ(Word(fnt, 2), 10);
    // Glyphs start at code 32 after the two size words, 100 bytes each, so code 33 begins at byte
    // 104. The result is the number of nonzero pixels.
    auto ink = [&](int code) {
        int n = 0;
        for (int i = 0; i < 100; ++i) n += fnt[4 + (code - 32) * 100 + i] != 0;
        return n;
    };
    EXPECT_EQ(ink(' '), 0);
    for (int code = 33; code < 256; ++code) EXPECT_GT(ink(code), 0) << "code " << code;
}

TEST(DataFiles, SinglePicturesHaveTheirDrawnSizes) {
    struct Pic {
        const char* name;
        int w, h;
    };
    for (const Pic p :
         {Pic{"TITLE.SPR", 241, 87}, Pic{"APPLE.SPR", 51, 61}, Pic{"P_ARROW.SPR", 23, 15},
          Pic{"N_ARROW.SPR", 23, 15}, Pic{"SL-.SPR", 13, 11}, Pic{"SR-.SPR", 13, 11}}) {
        SCOPED_TRACE(p.name);
        const Bytes b = ReadData(p.name);
        ASSERT_GE(b.size(), 4u);
        EXPECT_EQ(Word(b, 0), p.w);
        EXPECT_EQ(Word(b, 2), p.h);
        EXPECT_EQ(b.size(), 4u + static_cast<std::size_t>(p.w) * p.h);
    }
}

TEST(DataFiles, EveryBlockSetHolds15PicturesOf9By9) {
    for (int set = 0; set < 9; ++set) {
        const std::string name = "BLOCKS" + std::to_string(set) + ".SPR";
        SCOPED_TRACE(name);
        const Bytes b = ReadData(name);
        // Each record is its own width and height words plus 81 pixels, 85 bytes in all, so record
        // 2 starts at byte 170.
        ASSERT_EQ(b.size(), 15u * (4u + 81u));
        for (std::size_t rec = 0; rec < 15; ++rec) {
            EXPECT_EQ(Word(b, rec * 85), 9);
            EXPECT_EQ(Word(b, rec * 85 + 2), 9);
        }
    }
}

// Every zone file: whole zones of known cell codes, no full row, and a block where the apple
// can be hidden (zone rows 1-7, cells 0-13).
void CheckZoneFile(const std::string& name, int minZones) {
    // A failed ASSERT below leaves only this helper, so the caller still goes on to the remaining
    // zone files.
    SCOPED_TRACE(name);
    const Bytes b = ReadData(name);
    ASSERT_GE(b.size(), 2u);
    const int n = Word(b, 0);
    ASSERT_GE(n, minZones);
    ASSERT_LE(n, 100);
    // The exact size keeps every cell read below in bounds.
    ASSERT_EQ(b.size(), 2u + 300u * static_cast<std::size_t>(n));
    for (int z = 0; z < n; ++z) {
        SCOPED_TRACE("zone " + std::to_string(z + 1));
        // Rows are 30 bytes and cells 2, so zone index 1, row 2, cell 3 lies at 2 + 300 + 60 + 6 =
        // 368.
        auto cell = [&](int r, int c) { return Word(b, 2 + 300 * z + 30 * r + 2 * c); };
        bool appleCell = false;
        for (int r = 0; r < 10; ++r) {
            int filled = 0;
            for (int c = 0; c < 15; ++c) {
                const int v = cell(r, c);
                EXPECT_TRUE(v == -1 || (v >= 0 && v <= 14)) << "cell code " << v;
                filled += v != -1;
                // One filled cell inside these bounds is enough for the zone; blocks in rows 0, 8
                // and 9 or in cell 14 don't count.
                if (v != -1 && r >= 1 && r <= 7 && c <= 13) appleCell = true;
            }
            EXPECT_LT(filled, 15) << "row " << r << " is full";
        }
        EXPECT_TRUE(appleCell);
    }
}

TEST(DataFiles, ZoneFilesHoldPlayableZones) {
    CheckZoneFile("BOARDS.DAT", 12);
    int zne = 0;
    for (const auto& e : std::filesystem::directory_iterator(BRIKFALL_DATA_DIR))
        if (e.path().extension() == ".ZNE") {
            CheckZoneFile(e.path().filename().string(), 1);
            ++zne;
        }
    // Without this count, a directory with no zone files would pass the loop unchecked.
    EXPECT_GE(zne, 2);
}

TEST(DataFiles, KeyFileHoldsTheDefaultKeys) {
    const Bytes b = ReadData("BRIKFALL.CFG");
    ASSERT_EQ(b.size(), 12u);
    const std::vector<int> want{0x4B00, 0x4D00, 9999, 0x5000, 9999, 9999};
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(static_cast<std::uint16_t>(Word(b, 2 * i)), want[i]) << "entry " << i;
}

TEST(DataFiles, ScoreFileHoldsTenWellFormedEntriesBestFirst) {
    const Bytes b = ReadData("BRIKFALL.SCO");
    std::size_t at = 0;
    // Reads a length word and that many characters, moving the shared position past both, so calls
    // must follow the file's order. A length of zero or less fails the check and yields an empty
    // string.
    auto text = [&](std::size_t limit) {
        const int len = Word(b, at);
        EXPECT_GE(len, 1);
        EXPECT_LE(static_cast<std::size_t>(len), limit);
        at += 2;
        std::string s;
        for (int i = 0; i < len; ++i) s += static_cast<char>(b.at(at++));
        EXPECT_EQ(s.find('\n'), std::string::npos);
        return s;
    };
    // Starts at the largest value so the first entry always passes; equal neighbouring scores are
    // allowed too.
    unsigned long previous = ~0ul;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        // Nine digits at most, so the conversion below fits even a 32-bit unsigned long.
        const std::string score = text(9);
        ASSERT_FALSE(score.empty());
        EXPECT_EQ(score.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_NE(score[0], '0');
        // Called for its checks and to move past the second text; the string itself isn't needed.
        text(19);
        const int zone = Word(b, at), set = Word(b, at + 2);
        at += 4;
        EXPECT_GE(zone, 1);
        EXPECT_TRUE(set >= 0 && set <= 2);
        const unsigned long value = std::stoul(score);
        EXPECT_LE(value, previous);
        previous = value;
    }
    // Nothing may follow the tenth entry.
    EXPECT_EQ(at, b.size());
}

TEST(DataFiles, DrawingIsWholeRecordsInsideItsBox) {
    const Bytes b = ReadData("SQZ001.VKT");
    std::size_t at = 0;
    int records = 0;
    auto inside = [](int x, int y) { return x >= 60 && x <= 205 && y >= 35 && y <= 109; };
    while (at < b.size()) {
        const int type = b[at];
        ASSERT_TRUE(type == 0 || type == 1) << "type " << type << " at byte " << at;
        // The type byte decides the record's length, so it has to be checked first: a wrong length
        // would put every later record out of step.
        const std::size_t len = type == 0 ? 6 : 10;
        ASSERT_LE(at + len, b.size()) << "record cut short at byte " << at;
        EXPECT_TRUE(inside(Word(b, at + 1), Word(b, at + 3))) << "record at byte " << at;
        if (type == 1) {
            EXPECT_TRUE(inside(Word(b, at + 5), Word(b, at + 7))) << "record at byte " << at;
        }
        at += len;
        ++records;
    }
    EXPECT_GE(records, 100);
}

} // namespace
