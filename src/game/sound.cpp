#include "game/sound.h"

#include "game/state.h"
#include "platform/pc.h"

void SpeakerTone(std::uint16_t hz) {
    if (SoundOn) SpeakerOn(hz);
}
