// Rewriting a file so that nothing is lost: the DOS layer's atomic replace, the lock that lets
// two copies of the game rewrite the same file in turn, and the clean-up of what a killed save
// left behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pcfile {

// Replaces the file at path with bytes: written to a temporary file beside it, flushed, renamed
// over it, and the directory synced, so that a crash or a power cut leaves either the old or the
// new contents. An existing file keeps its permission bits; a symbolic link stays a link and its
// target is replaced instead. False (the old file untouched) when the new contents could not be
// written.
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes);

// A DOS file name: up to eight characters, optionally a dot and up to three, each a letter, a
// digit or one of the marks DOS allows.
bool Valid83Name(const std::string& name);

// The file a path finally names once symbolic links are followed (it need not exist).
std::string FollowLinks(const std::string& path);

// The temporary file name a replace of path starts from (mkstemp's six X at the end).
std::string TempTemplateFor(const std::string& path);

// Removes from dir the temporary files a save killed before its rename left behind: names of
// the exact form ".NAME.XXXXXX" (XXXXXX what mkstemp makes) where NAME is one of names, in any
// case ("*.EXT" for any DOS base name with that extension), regular files last changed more than
// minAgeSeconds ago; for a file of dir of one of those names that is a symbolic link, the same
// beside its target, for the target's name only. Other programs' files of that form stay.
// Returns how many were removed.
int RemoveLeftoverTempFiles(const std::string& dir, std::span<const char* const> names,
                            std::int64_t minAgeSeconds = 60);

// How a front-end whose copies of the game share files without file locks (browser tabs over one
// storage) takes and lets go of the lock instead: set once at start, called with the file's path.
struct LockHooks {
    void (*acquire)(const std::string& path) = nullptr;
    void (*release)(const std::string& path) = nullptr;
};
void SetLockHooks(LockHooks hooks);

// An exclusive advisory lock on a lock file beside path (".NAME.lock"), held while the object
// lives; a second holder, in this process or another, waits until the first lets go. Without a
// lock file (a read-only folder) it holds nothing and does not wait.
class FileLock {
  public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0 || hooked_; }

  private:
    int fd_ = -1;
    bool hooked_ = false;
    std::string path_;
};

} // namespace pcfile
