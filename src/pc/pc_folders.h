// The game's DOS directory is two folders: the player's writable folder over the read-only data
// folder. The machine reads and writes through these; which folders they are is the port's or
// the front-end's choice (port/port_folders.h), set once at start-up.
#pragma once

#include <array>
#include <string>

namespace pcfile {

struct Folders {
    std::string player = "."; // writable: scores, keys, saved zone sets
    std::string data;         // read-only: the shipped files; empty for none
};

// Sets the folders (the port's choice at start-up, tests, front-ends with folders of their own).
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

// The files the game writes into the player's folder: its scores, its keys and the zone sets it
// saves ("*" stands for any name). Only they have leftovers of a killed save to clear.
inline constexpr std::array<const char*, 3> kPlayerFiles = {"BRIKFALL.SCO", "BRIKFALL.CFG",
                                                            "*.ZNE"};

// The first of the game's files to be read: where it is, the data is.
inline constexpr const char* kDataMarker = "BRIKFALL.PAL";
// True when the game's palette, its first data file, is in neither layer.
bool DataMissing();

} // namespace pcfile
