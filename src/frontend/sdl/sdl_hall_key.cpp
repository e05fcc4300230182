// The install's key for the halls of fame: see sdl_hall_key.h.
#include "frontend/sdl/sdl_hall_key.h"
#include "pc/pc_file_replace.h"
#include "pc/pc_folders.h"
#include "pc/pc_hex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace submit {
namespace {

constexpr const char* kKeyFile = "hall.key";

// The key kept in the file at path, or "" when there is none fit to send.
std::string KeptKey(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const bool ok = static_cast<bool>(in) || in.eof();
    std::string key = s.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    if (ok && key.size() >= 32 && key.size() <= 128 && hex::IsLowerHex(key)) return key;
    return "";
}

} // namespace

std::string InstallKey() {
    const std::string path = pcfile::PlayerDir() + "/" + kKeyFile;
    if (std::string key = KeptKey(path); !key.empty()) return key;
    const bool damaged = ::access(path.c_str(), F_OK) == 0;
    std::string key = hex::RandomKey(32);
    const std::string text = key + "\n";
    std::string temp = pcfile::TempTemplateFor(path);
    const int fd = ::mkstemp(temp.data()); // O_CREAT | O_EXCL, mode 0600
    if (fd < 0) return "";
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && damaged) {
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    } else if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        // Another copy of the game made its key first: that one is the install's.
        ok = false;
        if (errno == EEXIST) key = KeptKey(path), ok = !key.empty();
    }
    ::unlink(temp.c_str());
    return ok ? key : "";
}

} // namespace submit
