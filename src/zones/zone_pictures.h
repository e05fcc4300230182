// The arrow and marker pictures loaded at start-up, as the zone screens use them.
#pragma once

#include "gfx/images.h"

#if __has_include("gfx/pictures.h")
#include "gfx/pictures.h"
#else
extern ImageBlock PrevArrowPic, NextArrowPic, LeftMarkerPic, RightMarkerPic;
#endif
