// The zone loader and the zone designer, reached from the main menu.
#pragma once

void ZoneLoader();
void ZoneDesigner();
