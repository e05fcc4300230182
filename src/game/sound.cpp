/*
 * Passes a tone to the speaker only while SoundOn is set.
 */
#include "game/sound.h"

#include "game/state.h"
#include "pc/pc.h"

void SpeakerTone(std::uint16_t hz) {
    if (SoundOn) SpeakerOn(hz);
}
