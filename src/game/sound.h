// The speaker as the game uses it: tones only while the player has the sound on.
#pragma once

#include <cstdint>

// Starts the tone when SoundOn is set; turning it off is done with SpeakerOff directly.
void SpeakerTone(std::uint16_t hz);
