// The one hexadecimal form the recordings, the hall's server and the window's client share, and
// the random keys made from the system's source.
#include "pc/pc_hex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Hex, EncodesAndDecodesEveryByteValue) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},       {std::string("\0", 1), "00"},     {"\x0f\xf0", "0ff0"},
        {"AZ", "415a"}, {"\xff\x80\x7f\x01", "ff807f01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex::Encode(c.bytes), c.text);
        std::string back = "stale";
        ASSERT_TRUE(hex::Decode(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(hex::Decode(hex::Encode(all), back));
    EXPECT_EQ(back, all);
}

TEST(Hex, RefusesWhatIsNotItsFormAndKeepsTheOldBytes) {
    for (const char* text : {"0", "abc", "AB", "0g", "zz", " 00", "00 ", "-1", "0x00"}) {
        std::string bytes = "kept";
        EXPECT_FALSE(hex::Decode(text, bytes)) << text;
        EXPECT_EQ(bytes, "kept") << text;
    }
    EXPECT_TRUE(hex::IsLowerHex("0123456789abcdef"));
    EXPECT_TRUE(hex::IsLowerHex(""));
    EXPECT_FALSE(hex::IsLowerHex("ABCDEF"));
    EXPECT_FALSE(hex::IsLowerHex("12 3"));
}

TEST(Hex, RandomKeysHaveTheirLengthTheirDigitsAndDiffer) {
    std::set<std::string> seen;
    for (std::size_t bytes : {16u, 32u, 256u}) {
        for (int i = 0; i < 4; ++i) {
            const std::string key = hex::RandomKey(bytes);
            EXPECT_EQ(key.size(), 2 * bytes);
            EXPECT_TRUE(hex::IsLowerHex(key)) << key;
            seen.insert(key);
        }
    }
    EXPECT_EQ(seen.size(), 12u); // 128 bits or more each: a repeat is a broken source
    EXPECT_EQ(hex::RandomKey(1000).size(), 512u); // capped at what one read may ask
}

} // namespace
