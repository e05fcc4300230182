// The zone set in memory and the zone files.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kMaxZones = 100;
constexpr int kZoneRows = 10;
constexpr int kZoneColumns = 15;
using Zone = std::array<std::array<std::int16_t, kZoneColumns>, kZoneRows>; // [row][cell]

extern std::array<Zone, kMaxZones> ZoneTable;
extern std::int16_t ZoneCount;
extern std::int16_t EditZone;

void LoadZoneFile(const char* name);
int ScanZoneFiles(const char* pattern);
