// The zone set in memory and the zone files.
#pragma once

#include "pc/pc.h"

#include <array>
#include <cstdint>
#include <string>

// The table's size and a zone's shape are the zone file's (kMaxZones, kZoneRows, kZoneColumns in
// pc/pc.h), which the hall's server also reads.
using Zone = std::array<std::array<std::int16_t, kZoneColumns>, kZoneRows>; // [row][cell]
static_assert(sizeof(Zone) == kZoneBytes, "a zone in memory is its cells as the file holds them");

extern std::array<Zone, kMaxZones> ZoneTable; // the zones in play; zone_table.cpp (zone files),
                                              // zone_edit.cpp (the designer's stores)
extern std::int16_t ZoneCount; // zones in ZoneTable, 0..kMaxZones; zone_table.cpp, zone_edit.cpp
extern std::int16_t EditZone;  // zone slot the designer edits, 0-based; zone_table.cpp,
                               // zone_edit.cpp, zone_designer.cpp

// One zone file of the current directory as the loader lists it.
struct ZoneFileEntry {
    std::array<char, 14> name{}; // base name, room left for the ".ZNE" appended before opening
    std::int16_t zoneCount = 0;  // the file's first word as stored; -1 for a file under 2 bytes
};

constexpr int kMaxZoneFiles = 20;
struct ZoneFileListing {
    std::int16_t count = 0;
    std::array<ZoneFileEntry, kMaxZoneFiles> entries{};
};
extern ZoneFileListing ZoneFileList; // zone files found for the loader; zone_table.cpp

void LoadZoneFile(const char* name);
int ScanZoneFiles(const char* pattern);
