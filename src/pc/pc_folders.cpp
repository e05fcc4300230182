// The two folders of the game's DOS directory.
#include "pc/pc_folders.h"

#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace pcfile {

namespace {

// Keeps one process-wide pair of folders that SetFolders replaces and the accessors hand out by
// reference, so a later SetFolders changes what an earlier caller's reference reads. PlayerDir
// creates its folder on the way, while lookups through FindInFolder create nothing.
Folders gFolders;

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    // Equal only when both strings end together, so a name that is merely the start of the other
    // does not match.
    return *a == *b;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void SetFolders(const Folders& folders) {
    gFolders = folders;
}

const Folders& CurrentFolders() {
    return gFolders;
}

const std::string& PlayerDir() {
    MakeFolders(gFolders.player);
    return gFolders.player;
}

const std::string& DataDir() {
    return gFolders.data;
}

bool MakeFolders(const std::string& path) {
    if (path.empty() || IsDirectory(path)) return !path.empty();
    // Starting at 1 skips a leading slash: "/a/b" tries "/a", then, with slash at npos, the whole
    // path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // EEXIST is no failure, as another process may have made the part first; the last check
        // still rejects a path that is a plain file.
        if (!IsDirectory(part) && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    return IsDirectory(path);
}

std::string FindInFolder(const std::string& dir, const char* name) {
    if (dir.empty()) return "";
    std::string exact = dir + "/" + name; // not const: returned by move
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

bool DataMissing() {
    return FindInFolder(gFolders.player, kDataMarker).empty() &&
           FindInFolder(gFolders.data, kDataMarker).empty();
}

} // namespace pcfile
