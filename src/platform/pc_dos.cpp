// DOS services: files of the current directory, memory, break checking and the program's end.
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc.h"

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

// Lets through only a bare entry name of the current directory: null, an empty name, "." and "..",
// and names with a slash or backslash are refused.
bool SafeName(const char* name) {
    if (name == nullptr || *name == '\0') return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool IsRegularFile(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name of an existing file matching name: the exact name first, then any case.
std::string ResolveName(const char* name) {
    // When SCORES.DAT and scores.dat both exist, the one spelled as asked wins; the scan below
    // would take whichever the directory lists first.
    if (IsRegularFile(name)) return name;
    std::string found;
    if (DIR* dir = ::opendir(".")) {
        while (dirent* e = ::readdir(dir)) {
            if (SameIgnoringCase(e->d_name, name) && IsRegularFile(e->d_name)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

bool Valid83Char(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// Splits at the first dot, so in "A.B.C" the extension is "B.C", whose dot Valid83Char refuses. A
// name that starts with a dot has an empty base and fails too, which keeps DosReplaceFile's
// temporary files out of DosFindFiles.
bool Valid83Name(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (unsigned char c : base + ext)
        if (!Valid83Char(c)) return false;
    return true;
}

bool WildcardMatch(const char* p, const char* s) {
    for (; *p; ++p, ++s) {
        if (*p == '*') {
            // Tries the rest of the pattern at each position, the end of the name included, so "*"
            // can also stand for nothing. For "*.PAL" and "A.PAL" the try at "A" fails and the
            // next, at ".PAL", matches.
            for (const char* t = s;; ++t) {
                if (WildcardMatch(p + 1, t)) return true;
                if (*t == '\0') return false;
            }
        }
        if (*s == '\0') return false;
        if (*p != '?' && std::toupper(static_cast<unsigned char>(*p)) !=
                             std::toupper(static_cast<unsigned char>(*s)))
            return false;
    }
    return *s == '\0';
}

} // namespace

void DosSetBreakCheck(bool on) {
    M().breakCheck = on;
}

std::FILE* DosOpen(const char* name, const char* mode) {
    if (!SafeName(name)) return nullptr;
    const bool writing = std::strpbrk(mode, "wa+") != nullptr;
    std::string real = ResolveName(name);
    if (real.empty()) {
        // Only a mode that may write goes on with the name as given: "w" and "a" then create the
        // file, while "r+" still fails in fopen.
        if (!writing) return nullptr;
        real = name;
    }
    return std::fopen(real.c_str(), mode);
}

std::vector<std::string> DosFindFiles(const char* pattern) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(".");
    if (dir == nullptr) return names;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (!Valid83Name(n) || !WildcardMatch(pattern, n.c_str()) || !IsRegularFile(n)) continue;
        std::string upper = n;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        names.push_back(upper);
    }
    ::closedir(dir);
    return names;
}

bool DosReplaceFile(const char* name, std::span<const std::uint8_t> bytes) {
    if (!SafeName(name)) return false;
    std::string target = ResolveName(name);
    if (target.empty()) target = name;
    // Made in the target's own folder, because rename cannot cross file systems; mkstemp replaces
    // the X's in temp with the name it chose.
    std::string temp = "." + target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            ok = false;
        else
            done += static_cast<std::size_t>(n);
    }
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is released even after a
    // failure.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::chmod(temp.c_str(), 0644) == 0;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::uint32_t DosFreeMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long kb = 0;
    std::string unit;
    while (meminfo >> key >> kb >> unit) {
        if (key == "MemAvailable:") {
            const unsigned long long bytes = kb * 1024ULL;
            // 8 GiB available (8388608 kB) does not fit in 32 bits and is given as 0xFFFFFFFF.
            return bytes > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes);
        }
    }
    return 0;
}

void DosExit(int status) {
    // Unwinds the game's stack, running destructors on the way, up to RunProgram, which turns the
    // status into its result.
    throw machine::ProgramExit{status};
}

namespace machine {

int RunProgram(int argc, char* argv[], ProgramEntry entry) {
    int status = 0;
    try {
        entry(argc, argv);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    host::Shutdown();
    // Text still held by cout goes out before the screen printed through stdio below, which keeps
    // the order.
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
