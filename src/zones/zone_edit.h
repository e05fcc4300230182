// The zone designer's working copy of one zone and what its buttons do to the zone set,
// apart from drawing.
#pragma once

#include "zones/zone_table.h"

#include <cstdint>

extern Zone EditGrid;               // working copy of slot EditZone
extern std::int16_t CurrentPicture; // block picture used for painting; -1 at program start

bool IsEmptyZone(const Zone& zone);
// The first zone of the set whose cells are all empty, or -1.
int FirstEmptyZone();
// The zone before / after z in the set, wrapping around.
std::int16_t PreviousZoneOf(std::int16_t z);
std::int16_t NextZoneOf(std::int16_t z);

void FillEditGrid();  // EditGrid = slot EditZone
void StoreEditGrid(); // slot EditZone = EditGrid (COPY)
void ClearEditGrid(); // every EditGrid cell empty (CLEAR)
// A new set of one empty zone, with an empty grid.
void StartNewZoneSet();
// Moves EditZone one zone back or forward (wrapping) and reloads the grid from it.
void StepToPreviousZone();
void StepToNextZone();
// Appends an empty zone, stored at once, and makes it current. False (nothing changed) when the
// table is full.
bool AddEmptyZone();
// Removes zone EditZone, closing the gap; the zone that followed (or, for the last, the one
// before) becomes current. False (nothing changed) when it is the only zone.
bool DeleteCurrentZone();
// Left press on grid cell (row, cell): the current picture there is taken away, anything else
// is replaced by it. Returns the cell's new code.
std::int16_t ToggleGridCell(int row, int cell);
// Right press: the cell becomes empty.
void EraseGridCell(int row, int cell);
