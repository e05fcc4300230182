// The headless runner's command line, read from its table of options: the help made from it, and
// what a wrong command line is told, before anything runs.
#include "headless_run.h"
#include "port/port_options.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs the headless program with good and wrong command lines inside a fresh temporary directory,
// then checks its exit status, its printed text and that the directory is still empty. The last
// test skips the program and hands word lists straight to port::ReadOptions with a small table of
// its own. Has is a plain substring search, so a message may stand anywhere in the output.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HeadlessOptions, HelpListsEveryOptionAndRunsNothing) {
    const std::string dir = MakeTempDir();
    const HeadlessResult help = RunHeadlessIn(dir, {"--help"});
    EXPECT_EQ(help.status, 0) << help.output;
    // With start position 0, rfind can match at the very beginning alone, so the usage line must
    // be the first thing printed.
    EXPECT_EQ(help.output.rfind("usage: brikfall-headless", 0), 0u) << help.output;
    for (const char* option :
         {"--script FILE", "--shots DIR", "--sound-log FILE", "--no-mouse", "--mouse-driver",
          "--epoch SECONDS", "--max-ms N", "--where", "--record FILE", "--replay FILE",
          "--snapshots DIR", "--test-poke-vga STEP OFFSET BYTE", "--help", "-- ARG"})
        EXPECT_TRUE(Has(help.output, std::string("  ") + option)) << option;
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(HeadlessOptions, AWrongCommandLineIsAUsageErrorThatSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case cases[] = {
        {{"--colour", "red"}, "unknown option --colour"},
        {{"stray"}, "unknown option stray"},
        {{"--where=yes"}, "unknown option --where=yes"},
        {{"--script"}, "option --script needs a value (FILE)"},
        {{"--replay", "x.rec", "--test-poke-vga", "1", "2"},
         "option --test-poke-vga needs a value (STEP OFFSET BYTE)"},
        {{"--max-ms", "soon"}, "bad value for --max-ms"},
        {{"--epoch", "-5"}, "bad value for --epoch"},
        {{"--mouse-driver", "usb"}, "bad value for --mouse-driver"},
        {{"--", "one", "two"}, "one word at most after --"},
        {{"--snapshots", "snaps"}, "--snapshots needs --record"},
        {{"--replay", "x.rec", "--", "arg"}, "--replay plays alone"},
    };
    // One directory serves all the cases, so the single check after the loop catches a file left
    // by whichever run wrote it.
    const std::string dir = MakeTempDir();
    for (const Case& c : cases) {
        const HeadlessResult run = RunHeadlessIn(dir, c.args);
        EXPECT_EQ(run.status, 2) << c.why << "\n" << run.output;
        EXPECT_TRUE(Has(run.output, std::string("brikfall-headless: ") + c.why)) << run.output;
        EXPECT_TRUE(Has(run.output, "usage: brikfall-headless")) << run.output;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(ReadOptions, ValuesEqualsFormsAndTheWordsAfterTheDashes) {
    constexpr std::array<port::OptionSpec, 3> known{
        {{"--one", "FILE", ""}, {"--flag", "", ""}, {"--three", "A B C", ""}}};
    // Read in order: the first --one takes a=b, since its value starts after the first equals
    // sign; --three takes the next three words; the second --one takes the first -- as its value;
    // the second -- then ends the options, which leaves --flag as a plain word.
    const std::vector<std::string> words = {"--one=a=b", "--flag", "--three", "1",  "2",
                                            "3",         "--one",  "--",      "--", "--flag"};
    const port::ReadArgs args = port::ReadOptions(words, known);
    ASSERT_EQ(args.error, "");
    ASSERT_EQ(args.options.size(), 4u);
    EXPECT_EQ(args.options[0].value, "a=b");
    EXPECT_TRUE(args.options[1].values.empty());
    EXPECT_EQ(args.options[2].values, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(args.options[3].value, "--"); // a value, whatever it looks like
    EXPECT_EQ(args.rest, (std::vector<std::string>{"--flag"}));
    // An option with several values has no equals form, so the whole word, =1 included, is
    // reported as unknown.
    EXPECT_EQ(port::ReadOptions(std::vector<std::string>{"--three=1"}, known).error,
              "unknown option --three=1");
    // The escape byte comes back as a question mark, so the message does not carry this control
    // sequence to the terminal.
    EXPECT_EQ(port::ReadOptions(std::vector<std::string>{"--\x1b[2J"}, known).error,
              "unknown option --?[2J");
}

} // namespace
