#pragma once
// Shared helpers of the audio tests: fixture files and simple signal measurements.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace audiotest {

inline std::string FixturePath(const std::string& name) {
    return std::string(GLOBE_TEST_SOURCE_DIR) + "/tests/engine/audio/fixtures/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> FixtureBytes(const std::string& name) {
    return ReadBytes(FixturePath(name));
}

// Every sample of a clip, interleaved.
inline std::vector<float> AllSamples(const engine::AudioClip& clip) {
    std::vector<float> out(size_t(clip.Samples()) * size_t(clip.Channels()));
    clip.GetData(out.data(), 0, clip.Samples());
    return out;
}

// Upward zero crossings of one channel of interleaved samples in [first, first + count) frames:
// the number of cycles of a clean tone.
inline int UpwardCrossings(const std::vector<float>& samples, int channels, int channel, size_t first, size_t count) {
    int crossings = 0;
    size_t frames = samples.size() / size_t(channels);
    size_t end = std::min(frames, first + count);
    for (size_t i = first + 1; i < end; ++i) {
        float a = samples[(i - 1) * size_t(channels) + size_t(channel)];
        float b = samples[i * size_t(channels) + size_t(channel)];
        if (a < 0.0f && b >= 0.0f) ++crossings;
    }
    return crossings;
}

inline double Rms(const std::vector<float>& samples, size_t first = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = first; i < samples.size(); ++i, ++n) sum += double(samples[i]) * samples[i];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

inline float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

}  // namespace audiotest
