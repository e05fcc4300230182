// Atomic file replacement, the rewrite lock and the clean-up of leftover temporary files.
#include "pc/pc_file_replace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pcfile {

namespace {

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Beside(const std::string& path, const std::string& name) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable. Some file systems cannot sync a directory; the new contents
// are in place all the same, so that is no failure.
void SyncDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SameInAnyCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// name is one of names: exactly in any case, or "*.EXT" for any DOS name with that extension.
bool IsOneOf(const std::string& name, std::span<const char* const> names) {
    if (!Valid83Name(name)) return false;
    for (const std::string wanted : names) {
        if (wanted.rfind("*.", 0) == 0) {
            const std::size_t dot = name.find('.');
            if (dot != std::string::npos && SameInAnyCase(name.substr(dot), wanted.substr(1)))
                return true;
        } else if (SameInAnyCase(name, wanted)) {
            return true;
        }
    }
    return false;
}

// ".NAME.XXXXXX" as TempTemplateFor makes it and mkstemp fills it in, for NAME one of names.
bool IsLeftoverName(const std::string& name, std::span<const char* const> names) {
    constexpr std::size_t kSuffix = 6;
    if (name.size() < 1 + 1 + 1 + kSuffix || name[0] != '.') return false;
    const std::size_t dot = name.size() - kSuffix - 1;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return IsOneOf(name.substr(1, dot - 1), names);
}

} // namespace

std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // As the system does, give up on a loop after a bound number of links.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return current;
        target.resize(static_cast<std::size_t>(n));
        current = target[0] == '/' ? target : Beside(current, target);
    }
    return current;
}

std::string TempTemplateFor(const std::string& path) {
    return Beside(path, "." + BaseOf(path) + ".XXXXXX");
}

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    // A link stays a link: its target is what gets replaced, beside itself so that the rename
    // stays within one file system.
    const std::string target = FollowLinks(path);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return false;
    const mode_t mode = existed ? (old.st_mode & 07777) : 0644;

    std::string temp = TempTemplateFor(target);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int why = errno; // for the caller's message
        ::unlink(temp.c_str());
        errno = why;
        return false;
    }
    SyncDirectory(DirectoryOf(target));
    return true;
}

namespace {

// Removes path when it is a regular file last changed more than minAge seconds ago: a save still
// running in another copy of the game has a fresh one.
bool RemoveIfStale(const std::string& path, std::int64_t minAge) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (now - static_cast<std::int64_t>(st.st_mtime) <= minAge) return false;
    return ::unlink(path.c_str()) == 0;
}

// What a save through the link at path left beside its target: names of that one file only, since
// the target's folder is not the game's.
int RemoveLeftoversOfLinkTarget(const std::string& path, std::int64_t minAge) {
    const std::string target = FollowLinks(path);
    const std::string prefix = "." + BaseOf(target) + ".";
    DIR* d = ::opendir(DirectoryOf(target).c_str());
    if (d == nullptr) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const bool random =
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (random && RemoveIfStale(Beside(target, name), minAge)) ++removed;
    }
    ::closedir(d);
    return removed;
}

} // namespace

int RemoveLeftoverTempFiles(const std::string& dir, std::span<const char* const> names,
                            std::int64_t minAgeSeconds) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        const std::string path = dir + "/" + name;
        if (IsLeftoverName(name, names)) {
            if (RemoveIfStale(path, minAgeSeconds)) ++removed;
        } else if (IsOneOf(name, names) && e->d_type == DT_LNK) {
            removed += RemoveLeftoversOfLinkTarget(path, minAgeSeconds);
        }
    }
    ::closedir(d);
    return removed;
}

namespace {
LockHooks gLockHooks;
} // namespace

void SetLockHooks(LockHooks hooks) {
    gLockHooks = hooks;
}

FileLock::FileLock(const std::string& path) {
    if (gLockHooks.acquire != nullptr && gLockHooks.release != nullptr) {
        path_ = path;
        gLockHooks.acquire(path_);
        hooked_ = true;
        return;
    }
    const std::string target = FollowLinks(path);
    const std::string lockPath = Beside(target, "." + BaseOf(target) + ".lock");
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock() {
    if (hooked_) gLockHooks.release(path_);
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

bool Valid83Name(const std::string& name) {
    const auto valid = [](unsigned char c) {
        return std::isalnum(c) || (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
    };
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (unsigned char c : base + ext)
        if (!valid(c)) return false;
    return true;
}

} // namespace pcfile
