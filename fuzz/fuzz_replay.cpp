// Recorded sessions, as brikfall --replay and brikfall-headless --replay read them: the reader,
// then, for a recording it accepts, the check of the game data it names (file names and search
// patterns of any shape, matched against a folder of 8.3 names).
#include "harness.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reader runs on the headless machine, as brikfall-headless --replay reads a file; the
    // game's directory is a scratch folder holding a few names for patterns to match.
    static const bool configured = [] {
        headless::Configure(headless::Options{});
        fuzz::EnterScratchFolder();
        for (const char* name : {"EASY.ZNE", "A1.ZNE", "BOARDS.DAT", "ABCDEFGH.XYZ", "Q"})
            std::ofstream(name) << name;
        pcfile::SetFolders({std::filesystem::current_path().string(), ""});
        return true;
    }();
    (void)configured;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    replay::Session session;
    std::string error;
    if (replay::ReadSession(in, session, error)) (void)replay::CheckData(session, error);
    return 0;
}
