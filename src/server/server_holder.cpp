// Who holds a run: this machine's boot, the process id and the process's start time, so that a
// process of the same machine can tell a holder that is gone (killed, crashed) from one that
// still works, even when its process id has been given to another process since.
#include "server/server_store.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace server {
namespace {

// This machine's boot and process namespace: process ids mean the same only within both (a
// container sharing the database with its host has its own).
std::string Machine() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    std::error_code ec;
    const std::string ns = std::filesystem::read_symlink("/proc/self/ns/pid", ec).string();
    if (id.empty() || ec) return std::string();
    return id + ns;
}

// The process's start (field 22 of /proc/PID/stat, in clock ticks since boot); empty when the
// process does not exist.
std::string StartTime(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return std::string();
    // The command's name (field 2) is in parentheses and may hold anything: count after it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return std::string();
    std::istringstream rest(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22) return field;
    return std::string();
}

} // namespace

std::string ThisProcess() {
    static const std::string self = [] {
        const std::string pid = std::to_string(::getpid());
        return Machine() + "/" + pid + "/" + StartTime(pid);
    }();
    return self;
}

bool HolderGone(const std::string& holder) {
    const std::size_t a = holder.find('/');
    const std::size_t b = holder.find('/', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return false;
    const std::string boot = holder.substr(0, a), pid = holder.substr(a + 1, b - a - 1);
    if (boot.empty() || boot != Machine() || pid.empty() ||
        pid.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return StartTime(pid) != holder.substr(b + 1);
}

} // namespace server
