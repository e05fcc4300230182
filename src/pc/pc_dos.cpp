// DOS services: files of the game's directory (the player's folder over the data folder), memory,
// break checking and the program's end.
#include "pc/host.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using machine::M;

namespace {

bool SafeName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where an existing file of the DOS directory lives: the player's copy first, then the shipped
// one. Empty when neither layer has it.
std::string ResolveName(const char* name) {
    std::string found = pcfile::FindInFolder(pcfile::CurrentFolders().player, name);
    if (found.empty()) found = pcfile::FindInFolder(pcfile::CurrentFolders().data, name);
    return found;
}

// Where a write of name goes: the player's copy, made in the player folder when there is none.
std::string WritePath(const char* name) {
    const std::string& player = pcfile::PlayerDir();
    const std::string found = pcfile::FindInFolder(player, name);
    return found.empty() ? player + "/" + name : found;
}

bool SameLetter(char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
}

// DOS wildcards, without regard to case: * any run of characters, ? exactly one. One pass over
// the name that goes back only to just after the last star seen, so that a pattern costs at most
// its length times the name's (a recording may carry any pattern, a run of stars included).
bool WildcardMatch(const char* p, const char* s) {
    const char* star = nullptr;  // the pattern after the last run of stars
    const char* retry = nullptr; // where that star's match would take one more character
    while (*s != '\0') {
        if (*p == '*') {
            while (*p == '*') ++p;
            star = p;
            retry = s;
        } else if (*p != '\0' && (*p == '?' || SameLetter(*p, *s))) {
            ++p;
            ++s;
        } else if (star != nullptr) {
            p = star;
            s = ++retry;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == '\0';
}

} // namespace

void DosSetBreakCheck(bool on) {
    M().breakCheck = on;
}

std::FILE* DosOpen(const char* name, const char* mode) {
    if (!SafeName(name)) return nullptr;
    const bool writing = std::strpbrk(mode, "wa+") != nullptr;
    if (!writing) replay::FileOpenedForReading(name);
    const std::string real = writing ? WritePath(name) : ResolveName(name);
    if (real.empty()) return nullptr;
    return std::fopen(real.c_str(), mode);
}

std::vector<std::string> DosFindFiles(const char* pattern) {
    std::vector<std::string> names;
    // The player's folder first, then the data folder: a name shows once, the player's copy.
    for (const std::string* dirName :
         {&pcfile::CurrentFolders().player, &pcfile::CurrentFolders().data}) {
        if (dirName->empty()) continue;
        DIR* dir = ::opendir(dirName->c_str());
        if (dir == nullptr) continue;
        while (dirent* e = ::readdir(dir)) {
            const std::string n = e->d_name;
            if (!pcfile::Valid83Name(n) || !WildcardMatch(pattern, n.c_str()) ||
                !IsRegularFile(*dirName + "/" + n))
                continue;
            std::string upper = n;
            for (char& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (std::find(names.begin(), names.end(), upper) == names.end()) names.push_back(upper);
        }
        ::closedir(dir);
    }
    replay::DirectoryListed(pattern, names);
    return names;
}

bool DosValidName(const char* name) {
    return pcfile::Valid83Name(name);
}

bool DosReplaceFile(const char* name, std::span<const std::uint8_t> bytes) {
    if (!SafeName(name)) return false;
    // Writes never touch the data folder: the player's folder gets its own copy.
    const bool ok = pcfile::ReplaceFile(WritePath(name), bytes);
    if (ok) replay::FileWritten(name, bytes);
    return ok;
}

DosFileLock::DosFileLock(const char* name) {
    if (SafeName(name)) lock_ = std::make_unique<pcfile::FileLock>(WritePath(name));
}

DosFileLock::~DosFileLock() = default;

namespace {
// What the host has left, as the game would learn it from DOS.
std::uint32_t HostFreeMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemAvailable:") {
            const unsigned long long bytes = kb * 1024ULL;
            return bytes > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
        }
    }
    return 0;
}
} // namespace

std::uint32_t DosFreeMemory() {
    return replay::FreeMemoryRead(HostFreeMemory());
}

void DosExit(int status) {
    throw machine::ProgramExit{status};
}

namespace machine {

int RunProgram(int argc, char* argv[], ProgramEntry entry) {
    int status = 0;
    // What a save killed before its rename left behind is of no use to anyone.
    pcfile::RemoveLeftoverTempFiles(pcfile::PlayerDir());
    try {
        entry(argc, argv);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    replay::ProgramEnded(status);
    host::Shutdown();
    std::cout.flush();
    if (M().textEntered) {
        const char* noColor = std::getenv("NO_COLOR");
        const bool colour = ::isatty(STDOUT_FILENO) && (noColor == nullptr || *noColor == '\0');
        std::fputs(TextScreenForTerminal(colour).c_str(), stdout);
    }
    std::fflush(stdout);
    return status;
}

} // namespace machine
