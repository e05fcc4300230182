// A zone file: listed by the loader (its first word), then loaded into the zone table.
#include "harness.h"
#include "zones/zone_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("FUZZ.ZNE", data, size, [] {
        ScanZoneFiles("*.ZNE");
        LoadZoneFile("FUZZ.ZNE");
    });
    return 0;
}
