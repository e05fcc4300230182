/*
 * Keeps the zone being edited apart from the zone set and carries out the changes the designer
 * asks for. Painting works on EditGrid alone; StoreEditGrid writes it to the slot EditZone names,
 * and FillEditGrid reads that slot back. Stepping and deleting end with such a reload, so work not
 * stored before them is lost. ZoneCount limits which slots belong to the set.
 */
#include "zones/zone_edit.h"

#include <algorithm>

Zone EditGrid{};
std::int16_t CurrentPicture = -1;

namespace {

void MakeEmpty(Zone& zone) {
    for (auto& row : zone) row.fill(-1);
}

bool InGrid(int row, int cell) {
    return row >= 0 && row < kZoneRows && cell >= 0 && cell < kZoneColumns;
}

// EditZone always names a zone of the set while the designer runs; keep every slot access in
// the table even if a caller breaks that.
int EditSlot() {
    return std::clamp<int>(EditZone, 0, kMaxZones - 1);
}

} // namespace

bool IsEmptyZone(const Zone& zone) {
    for (const auto& row : zone)
        for (const std::int16_t cell : row)
            if (cell != -1) return false;
    return true;
}

int FirstEmptyZone() {
    const int count = std::clamp<int>(ZoneCount, 0, kMaxZones);
    for (int z = 0; z < count; ++z)
        if (IsEmptyZone(ZoneTable[z])) return z;
    return -1;
}

std::int16_t PreviousZoneOf(std::int16_t z) {
    // With five zones, the one before 0 is 4.
    return z <= 0 ? static_cast<std::int16_t>(ZoneCount - 1) : static_cast<std::int16_t>(z - 1);
}

std::int16_t NextZoneOf(std::int16_t z) {
    return z >= ZoneCount - 1 ? std::int16_t{0} : static_cast<std::int16_t>(z + 1);
}

void FillEditGrid() {
    EditGrid = ZoneTable[EditSlot()];
}

void StoreEditGrid() {
    ZoneTable[EditSlot()] = EditGrid;
}

void ClearEditGrid() {
    MakeEmpty(EditGrid);
}

void StartNewZoneSet() {
    EditZone = 0;
    ZoneCount = 1;
    MakeEmpty(ZoneTable[0]);
    MakeEmpty(EditGrid);
}

void StepToPreviousZone() {
    EditZone = PreviousZoneOf(EditZone);
    FillEditGrid();
}

void StepToNextZone() {
    EditZone = NextZoneOf(EditZone);
    FillEditGrid();
}

bool AddEmptyZone() {
    if (ZoneCount >= kMaxZones) return false;
    EditZone = ZoneCount;
    ++ZoneCount;
    // Storing the cleared grid also wipes old cells a deletion may have left in this slot.
    MakeEmpty(EditGrid);
    StoreEditGrid();
    return true;
}

bool DeleteCurrentZone() {
    if (ZoneCount <= 1 || ZoneCount > kMaxZones) return false;
    // Deleting zone 1 of five copies slots 2..4 down to 1..3. The forward copy is sound although
    // the ranges overlap, because the destination starts earlier.
    if (EditZone < ZoneCount - 1) {
        // The freed last slot keeps its old cells; only the set's count shrinks.
        std::copy(ZoneTable.begin() + EditZone + 1, ZoneTable.begin() + ZoneCount,
                  ZoneTable.begin() + EditZone);
    } else {
        --EditZone;
    }
    --ZoneCount;
    // EditZone may be unchanged, but its slot now holds another zone.
    FillEditGrid();
    return true;
}

std::int16_t ToggleGridCell(int row, int cell) {
    if (!InGrid(row, cell)) return -1;
    std::int16_t& code = EditGrid[row][cell];
    code = code == CurrentPicture ? std::int16_t{-1} : CurrentPicture;
    return code;
}

void EraseGridCell(int row, int cell) {
    if (InGrid(row, cell)) EditGrid[row][cell] = -1;
}
