// Shared by the fuzz targets: each input reaches the game's reader the way a player's file
// does, as a file of the current directory opened through the DOS layer, on a fresh machine.
#pragma once

#include "frontend/headless/headless.h"
#include "gfx/framebuffer.h"
#include "pc/machine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz {

// A scratch folder of this process, made the current directory once and removed at exit.
inline void EnterScratchFolder() {
    static const bool entered = [] {
        std::string dir =
            (std::filesystem::temp_directory_path() / "brikfall-fuzz-XXXXXX").string();
        if (::mkdtemp(dir.data()) == nullptr) std::abort();
        std::filesystem::current_path(dir);
        static const std::string kept = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(kept, ignored);
        });
        return true;
    }();
    (void)entered;
}

// Writes name in the scratch folder with the input's bytes.
inline void WriteInput(const char* name, const std::uint8_t* data, std::size_t size) {
    EnterScratchFolder();
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

// A fresh machine and screen; the run ends early only through the game's own exits (a fatal
// file report leaves with status 1), which are expected answers to a damaged file.
template <class Body> void RunOnFreshMachine(Body&& body) {
    EnterScratchFolder();
    headless::Configure(headless::Options{});
    InitGraphics();
    try {
        body();
    } catch (const machine::ProgramExit&) {
    }
}

// The usual target: the input as the file name, then body reads it.
template <class Body>
void RunOnFile(const char* name, const std::uint8_t* data, std::size_t size, Body&& body) {
    WriteInput(name, data, size);
    RunOnFreshMachine(body);
}

} // namespace fuzz
