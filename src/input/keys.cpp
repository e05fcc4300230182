// The six playing keys and their file.
#include "input/keys.h"

#include "gfx/fatal.h"
#include "pc/pc.h"
#include "text/print_fnt.h"

#include <memory>

std::array<KeyCode, 6> KeyTable{kBuiltInKeys, kBuiltInKeys, kBuiltInKeys,
                                kBuiltInKeys, kBuiltInKeys, kBuiltInKeys};

namespace {
constexpr const char* kKeyFile = "BRIKFALL.CFG";
} // namespace

void LoadKeys() {
    std::unique_ptr<std::FILE, DosFileCloser> file(DosOpen(kKeyFile, "rb"));
    if (!file) FileError(kKeyFile, "Reading");
    std::array<std::uint8_t, 12> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A short file gives its whole words; the actions it does not reach keep their built-in keys.
    for (std::size_t i = 0; i < KeyTable.size(); ++i) {
        if (2 * i + 2 <= got)
            KeyTable[i] = static_cast<KeyCode>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        else
            KeyTable[i] = kBuiltInKeys;
    }
    HintPlayingKeys(KeyTable);
}

void SaveKeys() {
    std::array<std::uint8_t, 12> bytes{};
    for (std::size_t i = 0; i < KeyTable.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(KeyTable[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(KeyTable[i] >> 8);
    }
    {
        // One copy of the game rewrites the file at a time.
        const DosFileLock lock(kKeyFile);
        // Spelled right here, unlike the score file's "Writting": both are the game's own texts.
        if (!DosReplaceFile(kKeyFile, bytes)) FileError(kKeyFile, "Writing");
    }
    PrintFnt(20, 180, "KEYS SELECTED HAVE BEEN SAVED");
    WaitInput();
}
