// Keeping the designer's work: the zone set written to a zone file of the player's choosing.
#pragma once

#include "zones/zone_table.h"

#include <cstdint>
#include <string>
#include <vector>

// The zones in use, to tell later whether the set has changed.
struct ZoneSetCopy {
    std::vector<Zone> zones;
};
ZoneSetCopy CopyZoneSet();
bool ZoneSetChanged(const ZoneSetCopy& since);

// The set in the zone file format: the count, then every zone's cells.
std::vector<std::uint8_t> ZoneFileBytes();
// A base name a zone file may have: 1 to 8 letters, digits or the other characters a DOS file
// name allows.
bool ValidZoneName(const std::string& name);
// Writes NAME.ZNE, replacing any file of that name at once; false when it could not be written.
bool SaveZoneFile(const std::string& name);

// Asked when the designer is left: offers to save a set changed since `since`. True when the
// designer may close; false when a save failed and the player is back in the designer. After a
// save, `since` is the saved set.
bool OfferZoneSave(ZoneSetCopy& since);
