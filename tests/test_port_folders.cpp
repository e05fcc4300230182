// The game's directory in two layers: the player's writable folder over the read-only data folder.
#include "headless_run.h"
#include "pc/pc.h"
#include "port/port_folders.h"
#include "zones/zone_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each case changes a copy of one plain set of inputs and states the player folder, the data
// folder and the reason text expected from it. ChooseFolders and PlayerFolderReason are called
// separately on the same inputs, so the table also keeps the two in step: a change in precedence
// has to be made in both.
TEST(PortFolders, ChoosesThePlayerAndDataFolders) {
    struct Case {
        const char* what;
        port::FolderInputs in;
        std::string player, data;
        // Cases that leave the reason out expect this text, so only a choice other than the one
        // under HOME has to spell its own.
        const char* reason = "the usual place, ~/.local/share/brikfall";
    };
    port::FolderInputs base;
    base.cwd = "/games/here";
    base.home = "/home/ann";
    base.installDataDir = "/usr/share/brikfall";
    // The copy of base keeps the cases independent: what one lambda sets never reaches the next
    // case.
    const auto with = [&](auto change) {
        port::FolderInputs in = base;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"plain install", base, "/home/ann/.local/share/brikfall", "/usr/share/brikfall"},
        {"current folder holds the data", with([](auto& in) { in.cwdHoldsData = true; }),
         "/games/here", "/usr/share/brikfall",
         "the current folder, which holds the game's data files"},
        {"current folder holds the data but is read-only", with([](auto& in) {
             // Holding the data is not enough to be the player's folder. Without write access the
             // player falls back to the one under HOME, and the current folder takes the data
             // layer in place of the installed /usr/share/brikfall.
             in.cwdHoldsData = true;
             in.cwdWritable = false;
         }),
         "/home/ann/.local/share/brikfall", "/games/here",
         "the current folder holds the game's data but cannot be written"},
        {"BRIKFALL_HOME names the player's folder", with([](auto& in) {
             // The variable beats a writable current folder that holds the data. That folder then
             // serves as the data layer instead, so its files are still found.
             in.cwdHoldsData = true;
             in.homeEnv = "/games/mine";
         }),
         "/games/mine", "/games/here", "BRIKFALL_HOME names it"},
        {"a relative BRIKFALL_HOME is under the current folder",
         with([](auto& in) { in.homeEnv = "play"; }), "/games/here/play", "/usr/share/brikfall",
         "BRIKFALL_HOME names it"},
        {"data home set", with([](auto& in) { in.xdgDataHome = "/data/ann"; }),
         "/data/ann/brikfall", "/usr/share/brikfall", "XDG_DATA_HOME/brikfall"},
        {"relative data home ignored", with([](auto& in) { in.xdgDataHome = "rel"; }),
         "/home/ann/.local/share/brikfall", "/usr/share/brikfall"},
        {"data beside the program",
         with([](auto& in) { in.besideProgram = "/opt/bf/share/brikfall"; }),
         "/home/ann/.local/share/brikfall", "/opt/bf/share/brikfall"},
        {"the build's data beside a program run from its build folder",
         with([](auto& in) { in.buildData = "/src/bf/build/data"; }),
         "/home/ann/.local/share/brikfall", "/src/bf/build/data"},
        {"an install's data before a build's", with([](auto& in) {
             in.besideProgram = "/opt/bf/share/brikfall";
             in.buildData = "/opt/bf/games/data";
         }),
         "/home/ann/.local/share/brikfall", "/opt/bf/share/brikfall"},
        {"BRIKFALL_DATA wins", with([](auto& in) {
             in.besideProgram = "/opt/bf/share/brikfall";
             in.dataEnv = "/mine";
         }),
         "/home/ann/.local/share/brikfall", "/mine"},
    };
    for (const Case& c : cases) {
        const pcfile::Folders f = port::ChooseFolders(c.in);
        EXPECT_EQ(f.player, c.player) << c.what;
        EXPECT_EQ(f.data, c.data) << c.what;
        EXPECT_EQ(port::PlayerFolderReason(c.in), c.reason) << c.what;
    }
}

// The working directory and the environment belong to the whole process, so both are put back
// before the first check.
TEST(PortFolders, GathersTheCurrentFolderAndTheEnvironment) {
    const fs::path previous = fs::current_path();
    const std::string dir = MakeDataDir(); // holds the data files
    fs::current_path(dir);
    ::setenv("BRIKFALL_DATA", "/some/data", 1);
    const port::FolderInputs in = port::GatherFolderInputs();
    ::unsetenv("BRIKFALL_DATA");
    fs::current_path(previous);
    // The temporary folder may be reached through a symbolic link while the system reports the
    // resolved path, so the expected side is resolved too.
    EXPECT_EQ(fs::path(in.cwd), fs::canonical(dir));
    EXPECT_TRUE(in.cwdHoldsData);
    EXPECT_EQ(in.dataEnv, "/some/data");
    // Gathered again after the move back, which shows that the inputs follow the current folder at
    // the time of the call.
    const port::FolderInputs elsewhere = port::GatherFolderInputs();
    EXPECT_FALSE(elsewhere.cwdHoldsData); // the build folder holds no palette
}

// Two empty folders as the layers; the default layering (the current directory) comes back after.
class LayeredDirTest : public ::testing::Test {
  protected:
    // Only the data folder is created. The player's path is set while it does not exist, so a test
    // can watch the first write make it.
    void SetUp() override {
        root_ = MakeEmptyDir();
        player_ = root_ + "/home/.local/share/brikfall"; // not there yet
        data_ = root_ + "/share";
        fs::create_directories(data_);
        pcfile::SetFolders({player_, data_});
    }
    // One test takes write permission off the data folder. It has to come back first, or
    // remove_all could not delete the files inside.
    void TearDown() override {
        ::chmod(data_.c_str(), 0755);
        pcfile::SetFolders({});
        fs::remove_all(root_);
    }
    static std::string MakeEmptyDir() {
        // mkdtemp writes the final name over the six X characters in place, so it needs this
        // modifiable string and not a constant.
        std::string templ = (fs::temp_directory_path() / "brikfall-layers-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
        return templ;
    }
    void InPlayer(const std::string& name, const std::string& bytes) {
        // This makes the player's folder as a side effect, so a test about its absence must not
        // call it beforehand.
        fs::create_directories(player_);
        WriteFile(player_ + "/" + name, bytes);
    }
    void InData(const std::string& name, const std::string& bytes) {
        WriteFile(data_ + "/" + name, bytes);
    }
    static std::string Read(const char* name) {
        std::unique_ptr<std::FILE, DosFileCloser> f(DosOpen(name, "rb"));
        // A marker keeps a file that cannot be opened apart from an empty one, which gives an
        // empty string.
        if (!f) return "<none>";
        std::string bytes;
        // The result stays an int until it has been compared with EOF; narrowed to char first, a
        // 0xFF byte could pass for the end of the file.
        for (int c; (c = std::fgetc(f.get())) != EOF;) bytes += static_cast<char>(c);
        return bytes;
    }
    static bool Replace(const char* name, const std::string& bytes) {
        return DosReplaceFile(
            name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    }
    std::string root_, player_, data_;
};

TEST_F(LayeredDirTest, ReadsThePlayersCopyFirstThenTheShippedOne) {
    struct Case {
        const char* name;
        const char* player; // null: no copy there
        const char* data;
        std::string read;
    };
    const Case cases[] = {
        {"ONLYDATA.DAT", nullptr, "shipped", "shipped"},
        {"ONLYMINE.DAT", "mine", nullptr, "mine"},
        {"BOTH.DAT", "mine", "shipped", "mine"},
        {"NEITHER.DAT", nullptr, nullptr, "<none>"},
    };
    // All files of all cases are laid out before any is read, so each lookup has to pick its name
    // from among the others.
    for (const Case& c : cases) {
        if (c.player) InPlayer(c.name, c.player);
        if (c.data) InData(c.name, c.data);
    }
    // Names are matched in any case, in either layer.
    InData("lower.zne", "low");
    for (const Case& c : cases) EXPECT_EQ(Read(c.name), c.read) << c.name;
    EXPECT_EQ(Read("LOWER.ZNE"), "low");
    EXPECT_EQ(Read("../share/ONLYDATA.DAT"), "<none>"); // no way out of the layers
}

TEST_F(LayeredDirTest, WritesGoToThePlayerFolderAndNeverToTheData) {
    InData("BRIKFALL.SCO", "defaults");
    ::chmod(data_.c_str(), 0555);
    // The checks on creation and permissions below mean something only if nothing has made the
    // folder yet.
    ASSERT_FALSE(fs::exists(player_));

    // The first write creates the player's folder and copy; the shipped file stays as it was.
    ASSERT_TRUE(Replace("BRIKFALL.SCO", "record"));
    EXPECT_EQ(ReadFile(player_ + "/BRIKFALL.SCO"), "record");
    EXPECT_EQ(ReadFile(data_ + "/BRIKFALL.SCO"), "defaults");
    EXPECT_EQ(Read("BRIKFALL.SCO"), "record");
    // The new folder is open to its owner alone (0700). The mask drops special bits such as
    // set-group-ID, which a parent folder may pass on.
    EXPECT_EQ((fs::status(player_).permissions() & fs::perms::all), fs::perms::owner_all);

    // A later write replaces the player's copy, under the name it already has.
    InPlayer("brikfall.cfg", "old");
    // The upper-case request has to find the lower-case file. On a case-sensitive file system a
    // second spelling would leave two copies of one game file.
    ASSERT_TRUE(Replace("BRIKFALL.CFG", "new"));
    EXPECT_EQ(ReadFile(player_ + "/brikfall.cfg"), "new");
    EXPECT_FALSE(fs::exists(player_ + "/BRIKFALL.CFG"));
    // Still one entry, the shipped score file: no copy or temporary file was put beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator{}), 1);

    // Opening for writing opens the player's copy too.
    {
        std::unique_ptr<std::FILE, DosFileCloser> f(DosOpen("NOTES.TXT", "wb"));
        ASSERT_TRUE(f);
        std::fputs("x", f.get());
    }
    // The block above has closed the file by now, so the buffered byte is on disk to be read.
    EXPECT_EQ(ReadFile(player_ + "/NOTES.TXT"), "x");
}

TEST_F(LayeredDirTest, AWriteFailsWhenThePlayerFolderCannotBeMade) {
    // A regular file stands where the player's path needs a folder, so creating it fails even for
    // root, whom permission bits would not stop.
    WriteFile(root_ + "/home", "a file where a folder should be");
    EXPECT_FALSE(Replace("BRIKFALL.SCO", "record"));
}

TEST_F(LayeredDirTest, TheListingMergesBothLayersEachNameOnce) {
    // Builds a zone file of nothing but its count, low byte first: 7 becomes the bytes 07 00. The
    // braces keep the zero byte, which a C string would end at.
    const auto zone = [](std::int16_t count) {
        return std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8)};
    };
    InPlayer("easy.zne", zone(7)); // the player's copy of a shipped set
    InPlayer("MINE.ZNE", zone(2));
    InData("EASY.ZNE", zone(3));
    InData("HARD.ZNE", zone(4));
    InData("README.TXT", "");
    const std::vector<std::string> found = DosFindFiles("*.ZNE");
    // Four files match the pattern, but easy.zne and EASY.ZNE count as one name, and README.TXT
    // does not match.
    EXPECT_EQ(found.size(), 3u);
    ASSERT_EQ(ScanZoneFiles("*.ZNE"), 3);
    const auto entry = [](int k) {
        return std::pair(std::string(ZoneFileList.entries[k].name.data()),
                         ZoneFileList.entries[k].zoneCount);
    };
    // The count 7 comes from the player's copy, where the shipped one says 3. The entries run by
    // name across the layers: HARD from the data folder stands between two of the player's.
    EXPECT_EQ(entry(0), std::pair(std::string("EASY"), std::int16_t{7}));
    EXPECT_EQ(entry(1), std::pair(std::string("HARD"), std::int16_t{4}));
    EXPECT_EQ(entry(2), std::pair(std::string("MINE"), std::int16_t{2}));
}

TEST_F(LayeredDirTest, NamesTheFoldersWhenTheDataIsNowhere) {
    EXPECT_TRUE(pcfile::DataMissing());
    const std::string text = port::MissingDataText();
    EXPECT_NE(text.find(player_), std::string::npos);
    EXPECT_NE(text.find(data_), std::string::npos);
    EXPECT_NE(text.find("BRIKFALL_DATA"), std::string::npos);
    // An empty palette file is enough: its presence decides, not its content.
    InData("brikfall.pal", "");
    EXPECT_FALSE(pcfile::DataMissing());
    EXPECT_NE(port::WhereText().find("player folder (scores, keys, saved zones): " + player_),
              std::string::npos);
}

} // namespace
