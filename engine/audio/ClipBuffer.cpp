#include "engine/audio/ClipBuffer.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool ClipBuffer::SetFormat(int channels, int rate) {
    if (channels < 1 || rate < 1) return false;
    int oldChannels = _channels.load(std::memory_order_relaxed);
    if (oldChannels != 0) return oldChannels == channels && _rate.load(std::memory_order_relaxed) == rate;
    _channels.store(channels, std::memory_order_release);
    _rate.store(rate, std::memory_order_release);
    return true;
}

void ClipBuffer::AddBlock() {
    int channels = _channels.load(std::memory_order_relaxed);
    _blocks.push_back(std::make_unique<int16_t[]>(size_t(kBlockFrames) * size_t(channels)));
    if (_blockCount == _directoryCapacity) {
        int64_t capacity = std::max<int64_t>(16, _directoryCapacity * 2);
        auto grown = std::make_unique<int16_t*[]>(size_t(capacity));
        int16_t** old = _directory.load(std::memory_order_relaxed);
        for (int64_t i = 0; i < _blockCount; ++i) grown[i] = old[i];
        _directory.store(grown.get(), std::memory_order_release);
        _directories.push_back(std::move(grown));
        _directoryCapacity = capacity;
    }
    // The entry is written before the frame count that makes it readable is published.
    _directory.load(std::memory_order_relaxed)[_blockCount] = _blocks.back().get();
    ++_blockCount;
}

void ClipBuffer::Append(const float* interleaved, int64_t frames) {
    int channels = _channels.load(std::memory_order_relaxed);
    if (channels == 0 || frames <= 0) return;
    int64_t written = _frames.load(std::memory_order_relaxed);
    while (frames > 0) {
        int64_t offset = written & (kBlockFrames - 1);
        if (offset == 0 && (written >> kBlockFramesLog2) == _blockCount) AddBlock();
        int64_t run = std::min(frames, kBlockFrames - offset);
        int16_t* block = _directory.load(std::memory_order_relaxed)[written >> kBlockFramesLog2] + offset * channels;
        for (int64_t i = 0; i < run * channels; ++i) {
            // NaN clips to silence rather than to whatever a cast of it gives.
            const float v = std::isnan(interleaved[i]) ? 0.0f : std::clamp(interleaved[i], -1.0f, 1.0f);
            block[i] = int16_t(std::lrint(std::min(v * 32768.0f, 32767.0f)));
        }
        interleaved += run * channels;
        frames -= run;
        written += run;
    }
    _frames.store(written, std::memory_order_release);
}

void ClipBuffer::MarkComplete() {
    _complete.store(true, std::memory_order_release);
}

ClipBuffer::View ClipBuffer::Look() const {
    View view;
    // Completion first: once it reads true, the frame count read after it is final.
    view.complete = _complete.load(std::memory_order_acquire);
    view.frames = _frames.load(std::memory_order_acquire);
    view.directory = _directory.load(std::memory_order_acquire);
    view.channels = _channels.load(std::memory_order_acquire);
    view.rate = _rate.load(std::memory_order_acquire);
    return view;
}

int64_t ClipBuffer::CopyFrames(int64_t first, int64_t count, float* out) const {
    View view = Look();
    if (first < 0 || first >= view.frames || count <= 0) return 0;
    count = std::min(count, view.frames - first);
    int64_t done = 0;
    while (done < count) {
        int64_t frame = first + done;
        int64_t run = std::min(count - done, kBlockFrames - (frame & (kBlockFrames - 1)));
        const int16_t* in = view.Frame(frame);
        float* to = out + done * view.channels;
        for (int64_t i = 0; i < run * view.channels; ++i) to[i] = float(in[i]) * kSampleScale;
        done += run;
    }
    return count;
}

}  // namespace engine
