// The session recordings folder.
#include "port/port_recordings.h"
#include "pc/pc_file_replace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace port {

namespace {

std::int64_t Nanoseconds(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Names this folder's own recordings have: a date and a time, maybe a number, then ".rec".
bool RecordingName(const std::string& name) {
    constexpr std::size_t kStamp = 19; // YYYY-MM-DD_HH-MM-SS
    if (name.size() < kStamp + 4 || name.compare(name.size() - 4, 4, ".rec") != 0) return false;
    return std::all_of(name.begin(), name.end() - 4, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Removes all but the newest kKeptRecordings (by time of last change, then name).
void Prune(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::pair<std::int64_t, std::string>> found;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        if (!RecordingName(name) || ::lstat((dir + "/" + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        found.emplace_back(
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, name);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    const std::size_t keep = static_cast<std::size_t>(kKeptRecordings);
    for (std::size_t i = 0; i + keep < found.size(); ++i)
        ::unlink((dir + "/" + found[i].second).c_str());
}

} // namespace

std::string NewSessionRecording(const std::string& playerDir, std::string& error) {
    const std::string dir = playerDir + "/" + kRecordingsFolder;
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return "";
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    for (int n = 1; n < 100; ++n) {
        std::string path = dir + "/" + stamp + (n == 1 ? "" : "-" + std::to_string(n)) + ".rec";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return "";
        }
    }
    error = "cannot write a new recording in " + dir;
    return "";
}

void KeepSessionRecording(const std::string& playerDir, const std::string& path) {
    const std::string last = playerDir + "/" + kLastSession;
    // A link made beside it under a name of this process, then renamed over it: a reader never
    // sees a half-written last-session.rec, and two copies ending at once never share a name.
    const std::string temp = playerDir + "/." + kLastSession + "." + std::to_string(::getpid());
    // Two copies ending at once: the one whose recording ended last is the last session.
    const pcfile::FileLock lock(last);
    struct stat mine {
    }, current{};
    if (::stat(path.c_str(), &mine) != 0) return;
    if (::stat(last.c_str(), &current) == 0 && Nanoseconds(current) > Nanoseconds(mine)) {
        Prune(playerDir + "/" + kRecordingsFolder);
        return;
    }
    ::unlink(temp.c_str());
    bool done = ::link(path.c_str(), temp.c_str()) == 0;
    if (done && ::rename(temp.c_str(), last.c_str()) != 0) {
        ::unlink(temp.c_str());
        done = false;
    }
    if (!done) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (in || in.eof())
            pcfile::ReplaceFile(
                last, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    Prune(playerDir + "/" + kRecordingsFolder);
}

} // namespace port
