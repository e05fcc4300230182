// Where the port keeps the game's files. The game itself sees only its DOS directory, made of two
// layers: the player's writable folder over the read-only data folder. Platform services
// (recordings, settings, screenshots, the browser's storage) use these paths.
#pragma once

#include "pc/pc_folders.h"

#include <string>

namespace port {

// What the choice of folders depends on, gathered once at start-up.
struct FolderInputs {
    std::string cwd;            // the current directory, absolute
    bool cwdHoldsData = false;  // it holds the game's data files (a copy to play in)
    bool cwdWritable = true;    // new files can be made there (not a read-only folder or mount)
    std::string homeEnv;        // $BRIKFALL_HOME (the player's folder named), empty when unset
    std::string dataEnv;        // $BRIKFALL_DATA, empty when unset
    std::string xdgDataHome;    // $XDG_DATA_HOME, empty when unset
    std::string home;           // the player's home folder
    std::string besideProgram;  // ../share/brikfall next to the program, empty when missing
    std::string buildData;      // data/ next to the program holding the data (a build folder)
    std::string installDataDir; // the data folder of the configured install prefix
};

// The folders these inputs give: the player's folder is the one BRIKFALL_HOME names, else the
// current directory when it holds the data and can be written, otherwise the player's data home;
// the data folder is the one named, else the current directory when it holds the data but is not
// the player's folder, else the one beside the program, else the build's (data/ beside a program
// run where it was built), else the installed one.
pcfile::Folders ChooseFolders(const FolderInputs& in);
// Why ChooseFolders took that player's folder, in a few words for --where.
std::string PlayerFolderReason(const FolderInputs& in);
// Why ChooseFolders took that data folder, in a few words for --where.
std::string DataFolderReason(const FolderInputs& in);
// The inputs of this process (environment, current directory, the program's own path).
FolderInputs GatherFolderInputs();
// Decides the folders once for this run (pcfile::SetFolders).
void DecideFolders();
// The lines of --where: one per folder, what it is and its path, and why that player's folder
// (when DecideFolders chose it).
std::string WhereText();
// The line added to a failed start when the data is nowhere: the folders looked in.
std::string MissingDataText();
// The port's environment variables, as lines for --help.
std::string EnvironmentHelp();

} // namespace port
