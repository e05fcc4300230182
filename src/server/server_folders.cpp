// The server's folders and verifier, found from the program's own place.
#include "server/server_folders.h"

#include "pc/pc_folders.h"
#include "port/port_folders.h"

#include <unistd.h>

#include <filesystem>

namespace server {
namespace {

namespace fs = std::filesystem;

bool HoldsData(const std::string& dir) {
    return !dir.empty() && !pcfile::FindInFolder(dir, pcfile::kDataMarker).empty();
}

fs::path ProgramFolder() {
    std::error_code ec;
    // Linux keeps this link to the running program, so the folder is right whatever the current
    // folder or the name it was started by. On failure the path is empty and the package's copy is
    // not looked for.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

} // namespace

Found ServerDataFolder(const std::string& given) {
    std::error_code ec;
    // A folder that was named is taken without a look inside; a relative one is resolved against
    // the current folder.
    if (!given.empty())
        return {fs::absolute(given, ec).string(),
                "--data (or data = in the configuration) names it"};
    port::FolderInputs in = port::GatherFolderInputs();
    const fs::path program = ProgramFolder();
    std::string own;
    if (!program.empty() && HoldsData(program / ".." / kServerShare / "data"))
        own = fs::weakly_canonical(program / ".." / kServerShare / "data", ec).string();
    // Replaced only when the package's copy holds the data; ChooseFolders still decides among all
    // its inputs.
    if (!own.empty()) in.besideProgram = own;
    const std::string data = port::ChooseFolders(in).data;
    // Comparing with own tells whether the choice really fell on the package's copy.
    const std::string why = !own.empty() && data == own
                                ? std::string("the server package's copy, ../") + kServerShare +
                                      "/data beside the program"
                                : port::DataFolderReason(in);
    return {data.empty() ? data : fs::absolute(data, ec).string(), why};
}

Found VerifierProgram(const std::string& self) {
    const fs::path folder = fs::path(self).parent_path();
    const fs::path beside = folder / "brikfall-verify";
    if (access(beside.c_str(), X_OK) == 0) return {beside.string(), "beside the program"};
    std::error_code ec;
    // For a program in /usr/bin this is /usr/libexec/brikfall/brikfall-verify once made canonical.
    const fs::path libexec = folder / ".." / "libexec" / "brikfall" / "brikfall-verify";
    if (access(libexec.c_str(), X_OK) == 0)
        return {fs::weakly_canonical(libexec, ec).string(),
                "../libexec/brikfall beside the program"};
    return {self, "no brikfall-verify installed: the server verifies itself, more slowly"};
}

} // namespace server
