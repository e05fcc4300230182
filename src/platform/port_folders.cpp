// The two folders of the game's DOS directory, decided once at start-up.
#include "platform/port_folders.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef BRIKFALL_INSTALL_DATADIR
// Has to be a string literal: EnvironmentHelp joins it to its neighbours at compile time.
#define BRIKFALL_INSTALL_DATADIR "/usr/local/share/brikfall"
#endif

namespace port {

namespace {

// Until SetFolders runs, the player folder is "." and there is no data folder.
Folders gFolders;

// The first of the game's files to be read: where it is, the data is.
constexpr const char* kDataMarker = "BRIKFALL.PAL";

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    // readlink writes no terminator, so the string is built from the length it returned.
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "";
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // Equal only if both ended together: "AB" against "ABC" stops at the terminator and "C".
    return *a == *b;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool MakeFolders(const std::string& path) {
    if (path.empty() || IsDirectory(path)) return !path.empty();
    // Creates the path from the top down: for "/home/p/x" the parts are "/home", "/home/p" and
    // "/home/p/x". Starting the search at 1 skips the root, and when no slash is left, substr
    // gives the whole path and the loop ends after it.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST is let pass because another process may have made the folder since the test; if
        // the name belongs to a file instead, a later mkdir or the last test still fails.
        if (!IsDirectory(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return IsDirectory(path);
}

std::string FindInFolder(const std::string& dir, const char* name) {
    // Without this test an empty dir would make the path "/" plus the name and search the root.
    if (dir.empty()) return "";
    const std::string exact = dir + "/" + name;
    if (IsRegularFile(exact)) return exact;
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (SameIgnoringCase(e->d_name, name) && IsRegularFile(dir + "/" + e->d_name)) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

Folders ChooseFolders(const FolderInputs& in) {
    Folders f;
    if (in.cwdHoldsData) {
        f.player = in.cwd;
    } else {
        // A relative data home is to be ignored, as if it were unset.
        const std::string base = !in.xdgDataHome.empty() && in.xdgDataHome[0] == '/'
                                     ? in.xdgDataHome
                                     : (in.home.empty() ? in.cwd : in.home) + "/.local/share";
        // With XDG_DATA_HOME unset and a home of /home/p this gives /home/p/.local/share/brikfall;
        // with XDG_DATA_HOME set to /x it gives /x/brikfall, as "/.local/share" is added only to
        // the fallback.
        f.player = base + "/brikfall";
    }
    // The first input that is not empty wins, without a look at the disk: a BRIKFALL_DATA that
    // names no folder is still chosen, and WhereText marks it "(not found)".
    if (!in.dataEnv.empty())
        f.data = in.dataEnv;
    else if (!in.besideProgram.empty())
        f.data = in.besideProgram;
    else
        f.data = in.installDataDir;
    return f;
}

FolderInputs GatherFolderInputs() {
    FolderInputs in;
    char buffer[PATH_MAX];
    in.cwd = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
    in.cwdHoldsData = !FindInFolder(in.cwd, kDataMarker).empty();
    in.dataEnv = Env("BRIKFALL_DATA");
    in.xdgDataHome = Env("XDG_DATA_HOME");
    in.home = HomeFolder();
    const std::string program = ProgramFolder();
    if (!program.empty() && IsDirectory(program + "/../share/brikfall"))
        in.besideProgram = RealPath(program + "/../share/brikfall");
    in.installDataDir = BRIKFALL_INSTALL_DATADIR;
    return in;
}

void DecideFolders() {
    SetFolders(ChooseFolders(GatherFolderInputs()));
}

void SetFolders(const Folders& folders) {
    gFolders = folders;
}

const Folders& CurrentFolders() {
    return gFolders;
}

// Tries to create the folder on each call, so one deleted during the run comes back; the path is
// returned whether or not that worked. The reference is to gFolders, so a later SetFolders changes
// what it shows.
const std::string& PlayerDir() {
    MakeFolders(gFolders.player);
    return gFolders.player;
}

const std::string& DataDir() {
    return gFolders.data;
}

// Reads gFolders rather than calling PlayerDir, so that asking for the paths does not create the
// player's folder.
std::string WhereText() {
    const std::string& data = gFolders.data;
    return "player folder (scores, keys, saved zones): " + gFolders.player + "\n" +
           "data folder (read-only): " + (data.empty() ? "(none)" : data) +
           (data.empty() || IsDirectory(data) ? "" : " (not found)") + "\n";
}

// A player folder that was not created yet counts as one without the marker, since FindInFolder
// returns an empty path for it.
bool DataMissing() {
    return FindInFolder(gFolders.player, kDataMarker).empty() &&
           FindInFolder(gFolders.data, kDataMarker).empty();
}

std::string MissingDataText() {
    return "brikfall: the game's data files are in neither " + gFolders.player + " nor " +
           (gFolders.data.empty() ? "(no data folder)" : gFolders.data) +
           "; set BRIKFALL_DATA to the folder that holds them\n";
}

std::string EnvironmentHelp() {
    return "  BRIKFALL_DATA   the folder of the game's data files (default: ../share/brikfall\n"
           "                  next to the program, else " BRIKFALL_INSTALL_DATADIR ")\n"
           "  XDG_DATA_HOME   the player's files go to $XDG_DATA_HOME/brikfall (default:\n"
           "                  ~/.local/share/brikfall) unless the current folder holds the "
           "data\n";
}

} // namespace port
