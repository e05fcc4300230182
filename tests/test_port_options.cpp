// The port's own options are taken off the command line; everything else reaches the game.
#include "port/port_options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// An empty second field marks an option that takes no value; otherwise it is the word the help
// shows for the value.
constexpr std::array kKnown{
    port::OptionSpec{"--where", "", "show the folders"},
    port::OptionSpec{"--record", "FILE", "record the session"},
};

// The pointers lead into words, which ends with this call, so the result must hold text of its
// own. No null pointer closes argv here, so only the count marks its end.
port::SplitArgs Split(std::vector<std::string> words) {
    std::vector<char*> argv;
    argv.reserve(words.size());
    for (std::string& w : words) argv.push_back(w.data());
    return port::SplitCommandLine(static_cast<int>(argv.size()), argv.data(), kKnown);
}

TEST(PortOptions, SplitsKnownOptionsFromTheGamesWords) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> game;
        std::size_t portCount;
        bool error;
    };
    // A value may be the next word or follow an equals sign. An equals sign on --where, which
    // takes none, makes it an unknown word that goes to the game unchanged. A --record with
    // nothing after it gives an error, and is neither counted nor passed on.
    const Case cases[] = {
        {{"brikfall"}, {"brikfall"}, 0, false},
        {{"brikfall", "-s"}, {"brikfall", "-s"}, 0, false},
        {{"brikfall", "--where"}, {"brikfall"}, 1, false},
        {{"brikfall", "--s"}, {"brikfall", "--s"}, 0, false},
        {{"brikfall", "--where=x"}, {"brikfall", "--where=x"}, 0, false},
        {{"brikfall", "--record", "a.rec", "-v"}, {"brikfall", "-v"}, 1, false},
        {{"brikfall", "--record=a.rec", "x", "y"}, {"brikfall", "x", "y"}, 1, false},
        {{"brikfall", "--record"}, {"brikfall"}, 0, true},
    };
    for (const Case& c : cases) {
        const port::SplitArgs args = Split(c.words);
        EXPECT_EQ(args.game, c.game) << c.words.back();
        EXPECT_EQ(args.port.size(), c.portCount) << c.words.back();
        EXPECT_EQ(!args.error.empty(), c.error) << c.words.back();
    }
}

TEST(PortOptions, ValuesAndTheGamesArgv) {
    // The option is given twice, once in each spelling, and the later value, b.rec, is the one
    // found.
    port::SplitArgs args = Split({"brikfall", "--record", "a.rec", "-h", "--record=b.rec"});
    ASSERT_NE(port::FindOption(args, "--record"), nullptr);
    EXPECT_EQ(port::FindOption(args, "--record")->value, "b.rec");
    EXPECT_EQ(port::FindOption(args, "--where"), nullptr);
    const std::vector<char*> argv = port::GameArgv(args.game);
    // Two words remain, brikfall and -h, and the third entry is the null pointer that ends an
    // argv.
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_STREQ(argv[1], "-h");
    EXPECT_EQ(argv[2], nullptr);
    EXPECT_NE(port::OptionsHelp(kKnown).find("  --record FILE  record the session"),
              std::string::npos);
}

} // namespace
