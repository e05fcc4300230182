/*
 * Fills the four small global pictures from their sprite files through LoadSingleSpr, replacing
 * whatever they held.
 */
#include "gfx/pictures.h"

ImageBlock PrevArrowPic;
ImageBlock NextArrowPic;
ImageBlock LeftMarkerPic;
ImageBlock RightMarkerPic;

void LoadSmallPictures() {
    PrevArrowPic = LoadSingleSpr("P_ARROW.SPR");
    NextArrowPic = LoadSingleSpr("N_ARROW.SPR");
    LeftMarkerPic = LoadSingleSpr("SL-.SPR");
    RightMarkerPic = LoadSingleSpr("SR-.SPR");
}
