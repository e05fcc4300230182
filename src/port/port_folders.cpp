// The two folders of the game's DOS directory, decided once at start-up.
#include "port/port_folders.h"
#include "pc/pc_folders.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef BRIKFALL_INSTALL_DATADIR
#define BRIKFALL_INSTALL_DATADIR "/usr/local/share/brikfall"
#endif

namespace port {

using pcfile::FindInFolder;
using pcfile::kDataMarker;

namespace {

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

} // namespace

pcfile::Folders ChooseFolders(const FolderInputs& in) {
    pcfile::Folders f;
    if (in.cwdHoldsData) {
        f.player = in.cwd;
    } else {
        // A relative data home is to be ignored, as if it were unset.
        const std::string base = !in.xdgDataHome.empty() && in.xdgDataHome[0] == '/'
                                     ? in.xdgDataHome
                                     : (in.home.empty() ? in.cwd : in.home) + "/.local/share";
        f.player = base + "/brikfall";
    }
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
    pcfile::SetFolders(ChooseFolders(GatherFolderInputs()));
}

std::string WhereText() {
    const pcfile::Folders& f = pcfile::CurrentFolders();
    const FolderInputs in = GatherFolderInputs();
    // Why the player's folder is the one it is, in the order ChooseFolders decides.
    std::string why;
    if (in.cwdHoldsData && f.player == in.cwd)
        why = "the current folder, which holds the game's data files";
    else if (!in.xdgDataHome.empty() && in.xdgDataHome[0] == '/')
        why = "XDG_DATA_HOME/brikfall";
    else
        why = "the usual place, ~/.local/share/brikfall";
    if (!IsDirectory(f.player)) why += "; made when first needed";
    std::string data = "data folder (read-only): " + (f.data.empty() ? "(none)" : f.data);
    // Only what is really missing is "not found": data beside the player's files needs no other.
    if (!f.data.empty() && !IsDirectory(f.data))
        data += in.cwdHoldsData ? " (not there, and not needed: the player's folder holds the data)"
                                : " (not found)";
    return "player folder (scores, keys, saved zones): " + f.player + "\n  (" + why + ")\n" + data +
           "\n";
}

std::string MissingDataText() {
    return "brikfall: the game's data files are in neither " + pcfile::CurrentFolders().player +
           " nor " +
           (pcfile::CurrentFolders().data.empty() ? "(no data folder)"
                                                  : pcfile::CurrentFolders().data) +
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
