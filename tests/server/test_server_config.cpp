// The server's configuration file: each line read as the command line's option of its name.
#include "headless_run.h"
#include "server/server_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using server::ServerOptions;

TEST(ServerConfig, FileLinesAreTheOptionsOrRefusedWithTheirLine) {
    struct Case {
        std::string text;
        std::string error; // empty: read
        // Null for the refused texts, whose options are then not looked at.
        std::function<bool(const ServerOptions&)> check;
    };
    // playGiven is part of the defaults because "play =" also leaves playDir empty: only the flag
    // tells a setting given empty from one not given.
    const auto defaults = [](const ServerOptions& o) {
        return o.config.db == "hall.db" && o.config.port == 8080 && !o.playGiven;
    };
    for (const Case& c : std::vector<Case>{
             {"", "", defaults},
             {"# the hall\n\n; also a comment\n   \n", "", defaults},
             {"listen = 0.0.0.0:9000\nworkers = 3\n", "",
              [](const ServerOptions& o) {
                  // One listen value fills two fields, split into host and port. A bare "8080" is
                  // refused further down.
                  return o.config.host == "0.0.0.0" && o.config.port == 9000 &&
                         o.config.workers == 3;
              }},
             {"  DB =  /var/lib/brikfall/hall.db  \r\n", "",
              [](const ServerOptions& o) { return o.config.db == "/var/lib/brikfall/hall.db"; }},
             {"db = postgresql://hall@db/hall?sslmode=require", "",
              [](const ServerOptions& o) {
                  // The value has an "=" of its own, in "?sslmode=require", and must come through
                  // whole: only the first "=" of a line parts key from value.
                  return o.config.db == "postgresql://hall@db/hall?sslmode=require";
              }},
             {"keep-refused-days = 2\nlease = 60\ncpu-seconds = 30\n", "",
              [](const ServerOptions& o) {
                  // The file gives days and the field holds seconds, so 2 becomes 172800. The
                  // other two are kept as given.
                  return o.config.keepRefusedSeconds == 2 * 86400 && o.config.leaseSeconds == 60 &&
                         o.config.limits.cpuSeconds == 30;
              }},
             {"submits-per-minute = 10\nsubmit-burst = 5\naddress-bytes-per-day = 0\n", "",
              [](const ServerOptions& o) {
                  // Zero is a valid value for this key, while "lease = 0" is refused: the lower
                  // bound differs from key to key.
                  return o.config.submitsPerMinute == 10 && o.config.submitBurst == 5 &&
                         o.config.addressBytesPerDay == 0;
              }},
             {"play =\n", "",
              [](const ServerOptions& o) { return o.playGiven && o.config.playDir.empty(); }},
             {"workers = 2\nworkers = 4\n", "",
              [](const ServerOptions& o) { return o.config.workers == 4; }},
             {"workers = 65", "line 1: bad value \"65\" for workers", nullptr},
             {"\n\nlease = 0", "line 3: bad value \"0\" for lease", nullptr},
             {"listen = 8080", "line 1: bad value \"8080\" for listen", nullptr},
             {"cpu-seconds = -1", "line 1: bad value \"-1\" for cpu-seconds", nullptr},
             {"submit-burst = 1e3", "line 1: bad value \"1e3\" for submit-burst", nullptr},
             {"db =", "line 1: bad value \"\" for db", nullptr},
             {"colour = red", "line 1: unknown key \"colour\"", nullptr},
             {"config = other.conf", "line 1: unknown key \"config\"", nullptr},
             // The tests' own option is not a setting.
             {"test-hold-ms = 5", "line 1: unknown key \"test-hold-ms\"", nullptr},
             {"--workers = 2", "line 1: unknown key \"--workers\"", nullptr},
             {"workers 3", "line 1: not \"key = value\"", nullptr},
             {"listen = \x1b[31m", "line 1: bad value \"?[31m\" for listen", nullptr},
         }) {
        // Made anew for each text, or a setting from one case would still be there when the next
        // is checked.
        ServerOptions options;
        std::string error;
        const bool read = server::ApplyConfigText(c.text, options, error);
        EXPECT_EQ(read, c.error.empty()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        if (c.check) {
            EXPECT_TRUE(c.check(options)) << c.text;
        }
    }
}

TEST(ServerConfig, CommandLineWinsOverTheFile) {
    ServerOptions options;
    std::string error;
    bool usage = false;
    const std::string file = MakeTempDir() + "/server.conf";
    // The file sets workers, which the command line sets as well, and lease, which it does not.
    WriteFile(file, "workers = 2\nlease = 60\n");
    // The file is read first whatever its place on the line.
    ASSERT_TRUE(server::ApplyOptions({"--workers", "5", "--config", file}, options, error, usage))
        << error;
    EXPECT_EQ(options.config.workers, 5);
    // Shows that the file was really read: the 5 workers alone would also come out if it were
    // ignored.
    EXPECT_EQ(options.config.leaseSeconds, 60);
    // Not a regular file: a FIFO or a device is never waited on.
    EXPECT_FALSE(server::ApplyOptions({"--config", "/dev/null"}, options, error, usage));
    // A file that cannot be used is told by its error alone; usage is for a command line that is
    // itself malformed, such as an option without its value below.
    EXPECT_FALSE(usage);
    EXPECT_EQ(error, "configuration file /dev/null: is not a regular file");
    EXPECT_FALSE(server::ApplyOptions({"--workers"}, options, error, usage));
    EXPECT_TRUE(usage);
    EXPECT_FALSE(server::ApplyOptions({"--colour", "red"}, options, error, usage));
    EXPECT_TRUE(usage);
}

// The packaged configuration file names every setting with its default: read with each
// commented setting put in force, it is the server's defaults (its database aside, which the
// service keeps in its state folder).
TEST(ServerConfig, ShippedFileHoldsEverySettingWithItsDefault) {
    const std::string shipped = ReadFile(BRIKFALL_SOURCE_DIR "/dist/server/server.conf");
    std::string text;
    // The end is found by position, so a final newline adds no empty line: for "a\nb\n", at goes
    // 0, 2, 4 and stops.
    for (std::size_t at = 0; at < shipped.size();) {
        std::size_t end = shipped.find('\n', at);
        // A last line without a newline runs to the end of the text.
        if (end == std::string::npos) end = shipped.size();
        std::string line = shipped.substr(at, end - at);
        at = end + 1;
        // "#name = value", not a sentence of comment.
        if (line.size() > 1 && line[0] == '#' && line[1] >= 'a' && line[1] <= 'z' &&
            line.find(" = ") != std::string::npos)
            line.erase(0, 1);
        text += line + "\n";
    }
    // Needed beside the comparisons below: a setting missing from the file would keep its default
    // and pass them unseen.
    for (const server::OptionRow& row : server::kServerOptions)
        if (row.fileToo) {
            // The newline before the name ties the match to the start of a line, so a longer key
            // ending in the same name does not count, nor does one still behind its "#".
            EXPECT_NE(text.find("\n" + std::string(row.name) + " = "), std::string::npos)
                << row.name;
        }
    ServerOptions options;
    std::string error;
    ASSERT_TRUE(server::ApplyConfigText(text, options, error)) << error;
    // The expected values come from Config itself, so a default changed there fails here until the
    // shipped file follows.
    server::Config defaults;
    const server::Config& c = options.config;
    EXPECT_EQ(c.db, "/var/lib/brikfall/hall.db");
    EXPECT_EQ(c.host + ":" + std::to_string(c.port),
              defaults.host + ":" + std::to_string(defaults.port));
    EXPECT_EQ(c.workers, defaults.workers);
    EXPECT_EQ(c.leaseSeconds, defaults.leaseSeconds);
    EXPECT_EQ(c.limits.cpuSeconds, defaults.limits.cpuSeconds);
    EXPECT_EQ(c.submitsPerMinute, defaults.submitsPerMinute);
    EXPECT_EQ(c.submitBurst, defaults.submitBurst);
    EXPECT_EQ(c.addressBytesPerDay, defaults.addressBytesPerDay);
    EXPECT_EQ(c.keepRefusedSeconds, defaults.keepRefusedSeconds);
    // These two are compared with the packaged paths written out, not with the defaults of Config.
    EXPECT_EQ(c.dataDir, "/usr/share/brikfall-server/data");
    EXPECT_EQ(c.playDir, "/usr/share/brikfall-server/web");
}

} // namespace
