// The two folders of the game's DOS directory, decided once at start-up.
#include "port/port_folders.h"
#include "pc/pc_folders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// Whether new files can be made in dir: permissions, a read-only mount and an immutable folder
// all say no, for root too. An unnamed file is tried first, so nothing shows in the folder.
bool CanMakeFiles(const std::string& dir) {
    struct statvfs fs {};
    if (::statvfs(dir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) return false;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    // A file system without unnamed files: a named one, removed at once.
    std::string probe = dir + "/.brikfall-probe-XXXXXX";
    fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string gReason;            // why DecideFolders chose the player's folder
std::string gDataReason;        // why it chose the data folder
bool gDataBesidePlayer = false; // the player's folder is the current one, holding the data

} // namespace

pcfile::Folders ChooseFolders(const FolderInputs& in) {
    pcfile::Folders f;
    if (!in.homeEnv.empty()) {
        f.player = in.homeEnv[0] == '/' ? in.homeEnv : in.cwd + "/" + in.homeEnv;
    } else if (in.cwdHoldsData && in.cwdWritable) {
        f.player = in.cwd;
    } else {
        // A relative data home is to be ignored, as if it were unset.
        const std::string base = !in.xdgDataHome.empty() && in.xdgDataHome[0] == '/'
                                     ? in.xdgDataHome
                                     : (in.home.empty() ? in.cwd : in.home) + "/.local/share";
        f.player = base + "/brikfall";
    }
    // A current folder holding the data that is not the player's folder is where the data is.
    const bool cwdIsData = in.cwdHoldsData && f.player != in.cwd;
    if (!in.dataEnv.empty())
        f.data = in.dataEnv;
    else if (cwdIsData)
        f.data = in.cwd;
    else if (!in.besideProgram.empty())
        f.data = in.besideProgram;
    else if (!in.buildData.empty())
        f.data = in.buildData;
    else
        f.data = in.installDataDir;
    return f;
}

std::string PlayerFolderReason(const FolderInputs& in) {
    if (!in.homeEnv.empty()) return "BRIKFALL_HOME names it";
    if (in.cwdHoldsData && in.cwdWritable)
        return "the current folder, which holds the game's data files";
    if (in.cwdHoldsData) return "the current folder holds the game's data but cannot be written";
    if (!in.xdgDataHome.empty() && in.xdgDataHome[0] == '/') return "XDG_DATA_HOME/brikfall";
    return "the usual place, ~/.local/share/brikfall";
}

std::string DataFolderReason(const FolderInputs& in) {
    if (!in.dataEnv.empty()) return "BRIKFALL_DATA names it";
    if (in.cwdHoldsData && (!in.homeEnv.empty() || !in.cwdWritable)) return "the current folder";
    if (!in.besideProgram.empty()) return "../share/brikfall beside the program";
    if (!in.buildData.empty()) return "the build's data, beside the program";
    return "where the game is installed";
}

FolderInputs GatherFolderInputs() {
    FolderInputs in;
    char buffer[PATH_MAX];
    in.cwd = ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
    in.cwdHoldsData = !FindInFolder(in.cwd, kDataMarker).empty();
    if (in.cwdHoldsData) in.cwdWritable = CanMakeFiles(in.cwd);
    in.homeEnv = Env("BRIKFALL_HOME");
    in.dataEnv = Env("BRIKFALL_DATA");
    in.xdgDataHome = Env("XDG_DATA_HOME");
    in.home = HomeFolder();
    const std::string program = ProgramFolder();
    if (!program.empty() && IsDirectory(program + "/../share/brikfall"))
        in.besideProgram = RealPath(program + "/../share/brikfall");
    // A program run from its build folder (build/brikfall, from any current folder) plays the
    // data generated beside it.
    if (!program.empty() && !FindInFolder(program + "/data", kDataMarker).empty())
        in.buildData = program + "/data";
    in.installDataDir = BRIKFALL_INSTALL_DATADIR;
    return in;
}

void DecideFolders() {
    const FolderInputs in = GatherFolderInputs();
    pcfile::SetFolders(ChooseFolders(in));
    gReason = PlayerFolderReason(in);
    gDataReason = DataFolderReason(in);
    gDataBesidePlayer = in.cwdHoldsData && in.cwdWritable && in.homeEnv.empty();
}

std::string WhereText() {
    const pcfile::Folders& f = pcfile::CurrentFolders();
    std::string why = gReason;
    if (!why.empty() && !IsDirectory(f.player)) why += "; made when first needed";
    std::string data = "data folder (read-only): " + (f.data.empty() ? "(none)" : f.data);
    // Only what is really missing is "not found": data beside the player's files needs no other.
    if (!f.data.empty() && !IsDirectory(f.data))
        data += gDataBesidePlayer
                    ? " (not there, and not needed: the player's folder holds the data)"
                    : " (not found)";
    data += "\n";
    if (!gDataReason.empty() && !gDataBesidePlayer) data += "  (" + gDataReason + ")\n";
    return "player folder (scores, keys, saved zones): " + f.player + "\n" +
           (why.empty() ? "" : "  (" + why + ")\n") + data;
}

std::string MissingDataText() {
    return "brikfall: the game's data files were not found, in neither " +
           pcfile::CurrentFolders().player + " nor " +
           (pcfile::CurrentFolders().data.empty() ? "(no data folder)"
                                                  : pcfile::CurrentFolders().data) +
           "; set BRIKFALL_DATA to the folder that holds them (data/ in the build folder, "
           "share/brikfall where the game is installed)\n";
}

std::string EnvironmentHelp() {
    return "  BRIKFALL_DATA   the folder of the game's data files (default: ../share/brikfall\n"
           "                  next to the program, else " BRIKFALL_INSTALL_DATADIR ")\n"
           "  XDG_DATA_HOME   the player's files go to $XDG_DATA_HOME/brikfall (default:\n"
           "                  ~/.local/share/brikfall) unless the current folder holds the\n"
           "                  data and can be written\n"
           "  BRIKFALL_HOME   the player's folder (scores, keys, saved zones), over both\n";
}

} // namespace port
