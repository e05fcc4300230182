// Where the port keeps the game's files. The game itself sees only its DOS directory, made of two
// layers: the player's writable folder over the read-only data folder. Platform services
// (recordings, settings, screenshots, the browser's storage) use these paths.
#pragma once

#include <string>

namespace port {

// What the choice of folders depends on, gathered once at start-up.
struct FolderInputs {
    std::string cwd;            // the current directory, absolute
    bool cwdHoldsData = false;  // it holds the game's data files (a copy to play in)
    std::string dataEnv;        // $BRIKFALL_DATA, empty when unset
    std::string xdgDataHome;    // $XDG_DATA_HOME, empty when unset
    std::string home;           // the player's home folder
    std::string besideProgram;  // ../share/brikfall next to the program, empty when missing
    std::string installDataDir; // the data folder of the configured install prefix
};

struct Folders {
    std::string player = "."; // writable: scores, keys, saved zone sets
    std::string data;         // read-only: the shipped files; empty for none
};

// The folders these inputs give: the current directory plays when it holds the data, otherwise
// the player's data home; the data folder is the one named, else the one beside the program,
// else the installed one.
Folders ChooseFolders(const FolderInputs& in);
// The inputs of this process (environment, current directory, the program's own path).
FolderInputs GatherFolderInputs();
// Decides the folders once for this run.
void DecideFolders();
// Sets the folders (tests, front-ends with folders of their own).
void SetFolders(const Folders& folders);
const Folders& CurrentFolders();

// The player's writable folder (scores, keys, saved zone sets, recordings), created with its
// parents on first use.
const std::string& PlayerDir();
// The read-only data folder; empty when there is none.
const std::string& DataDir();

// Creates path and its missing parents, private to the player (0700) as the player's folders
// should be; true when path is a folder afterwards.
bool MakeFolders(const std::string& path);

// The path of a regular file of dir matching name, the exact name first, then in any case;
// empty when there is none.
std::string FindInFolder(const std::string& dir, const char* name);

// The lines of --where: one per folder, what it is and its path.
std::string WhereText();
// True when the game's palette, its first data file, is in neither layer.
bool DataMissing();
// The line added to a failed start when the data is nowhere: the folders looked in.
std::string MissingDataText();
// The port's environment variables, as lines for --help.
std::string EnvironmentHelp();

} // namespace port
