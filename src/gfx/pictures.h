// The small pictures of the zone screens, loaded once at start-up.
#pragma once

#include "gfx/images.h"

extern ImageBlock PrevArrowPic;   // "P_ARROW.SPR"
extern ImageBlock NextArrowPic;   // "N_ARROW.SPR"
extern ImageBlock LeftMarkerPic;  // "SL-.SPR"
extern ImageBlock RightMarkerPic; // "SR-.SPR"

void LoadSmallPictures();
