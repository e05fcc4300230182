// The zone set and the zone files: a count word, then the zones' cells, 16-bit little-endian.
#include "zones/zone_table.h"

#include "gfx/fatal.h"
#include "pc/pc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

std::array<Zone, kMaxZones> ZoneTable{};
std::int16_t ZoneCount = 0;
std::int16_t EditZone = 0;
ZoneFileListing ZoneFileList;

namespace {

using DosFile = std::unique_ptr<std::FILE, DosFileCloser>;

// A word cut short by the end of the file reads as -1, the empty cell.
std::int16_t ReadWord(std::FILE* f) {
    const int lo = std::fgetc(f);
    if (lo == EOF) return -1;
    const int hi = std::fgetc(f);
    if (hi == EOF) return -1;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

void FillEmpty(Zone& zone) {
    for (auto& row : zone) row.fill(-1);
}

} // namespace

void LoadZoneFile(const char* name) {
    DosFile file(DosOpen(name, "rb"));
    if (!file) FileError(name, "Reading");

    // The table has 100 slots: a count beyond them reads only what fits, a negative one nothing.
    std::int16_t count = ReadWord(file.get());
    count = std::clamp<std::int16_t>(count, 0, kMaxZones);
    ZoneCount = count;

    for (int z = 0; z < ZoneCount; ++z)
        for (auto& row : ZoneTable[z])
            for (auto& cell : row) cell = ReadWord(file.get());
    for (int z = ZoneCount; z < kMaxZones; ++z) FillEmpty(ZoneTable[z]);

    EditZone = 0;
}

int ScanZoneFiles(const char* pattern) {
    ZoneFileList.count = 0;
    const std::vector<std::string> found = DosFindFiles(pattern);

    int stored = 0;
    for (const std::string& fileName : found) {
        if (stored >= kMaxZoneFiles) break;
        DosFile file(DosOpen(fileName.c_str(), "rb"));
        if (!file) FileError(fileName.c_str(), "Reading");

        ZoneFileEntry& entry = ZoneFileList.entries[stored];
        entry.name.fill('\0');
        const std::string base = fileName.substr(0, fileName.find('.'));
        // Room for the extension the loader appends: a base name never takes more than 9 bytes.
        const std::size_t length = std::min(base.size(), entry.name.size() - 5);
        std::memcpy(entry.name.data(), base.data(), length);
        entry.zoneCount = ReadWord(file.get());
        ++stored;
    }

    std::sort(ZoneFileList.entries.begin(), ZoneFileList.entries.begin() + stored,
              [](const ZoneFileEntry& a, const ZoneFileEntry& b) {
                  return std::strcmp(a.name.data(), b.name.data()) < 0;
              });
    ZoneFileList.count = static_cast<std::int16_t>(stored);
    return stored;
}
