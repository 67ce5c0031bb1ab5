#pragma once
// RIFF/WAVE reading: PCM 8/16/24/32-bit and IEEE float 32/64-bit, mono or stereo, also in
// the extensible layout. Samples come out as float interleaved.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct WavData {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;  // interleaved
    std::string error;           // empty when the whole file was read
};

// True when the bytes start like a WAVE file (so a loader can tell WAV from MPEG).
bool LooksLikeWav(std::span<const uint8_t> bytes);

// Reads what it can: a data chunk cut short keeps its whole frames and reports the error.
WavData ReadWav(std::span<const uint8_t> bytes);

}  // namespace engine
