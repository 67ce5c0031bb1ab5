/*
 * Holds a clip's samples as 16-bit integers, either in blocks that grow with Append or in a fixed
 * ring that slides over the clip. One writer sets the format first, then converts floats and
 * stores them, and publishes the result last with a release store: the frame count for blocks, the
 * packed window word for a ring. Readers go through Look, which gathers those published values
 * into a View, and CopyFrames turns the integers it finds there back into floats.
 */
#include "engine/audio/ClipBuffer.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

struct Window {
    int64_t first = 0, count = 0, endSlot = 0;
};

// One word lets a reader see all three values change together. The fields are not masked, so each
// must fit its bits, which MakeRing's limits ensure. First 5, count 3, endSlot 2 pack to
// 0x0002000300000005.
uint64_t Pack(const Window& w) {
    return uint64_t(w.first) | (uint64_t(w.count) << 32) | (uint64_t(w.endSlot) << 48);
}

Window Unpack(uint64_t word) {
    return {int64_t(word & 0xFFFFFFFFu), int64_t((word >> 32) & 0xFFFFu), int64_t(word >> 48)};
}

int16_t ToSample(float f) {
    // NaN clips to silence rather than to whatever a cast of it gives.
    const float v = std::isnan(f) ? 0.0f : std::clamp(f, -1.0f, 1.0f);
    // 1.0 scales to 32768, one more than int16_t holds, so it is capped at 32767; -1.0 gives
    // exactly -32768.
    return int16_t(std::lrint(std::min(v * 32768.0f, 32767.0f)));
}

}  // namespace

bool ClipBuffer::SetFormat(int channels, int rate) {
    if (channels < 1 || rate < 1) return false;
    int oldChannels = _channels.load(std::memory_order_relaxed);
    // A nonzero channel count marks the format as set. Giving the same format again succeeds, so a
    // decoder that reports it twice carries on.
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
        // The old entries are copied before this store, so a reader that picks up the new array
        // finds every earlier block in it.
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
    if (channels == 0 || frames <= 0 || IsRing()) return;
    int64_t written = _frames.load(std::memory_order_relaxed);
    while (frames > 0) {
        int64_t offset = written & (kBlockFrames - 1);
        // A block is added only when writing reaches a boundary with no block behind it: at frame
        // 4096 with one block, 4096 >> 12 is 1, equal to _blockCount.
        if (offset == 0 && (written >> kBlockFramesLog2) == _blockCount) AddBlock();
        // A run stops at the block's end, as blocks are not adjacent in memory: 200 frames written
        // from frame 4000 go in as 96, then 104.
        int64_t run = std::min(frames, kBlockFrames - offset);
        int16_t* block = _directory.load(std::memory_order_relaxed)[written >> kBlockFramesLog2] + offset * channels;
        for (int64_t i = 0; i < run * channels; ++i) block[i] = ToSample(interleaved[i]);
        interleaved += run * channels;
        frames -= run;
        written += run;
    }
    _frames.store(written, std::memory_order_release);
}

void ClipBuffer::MarkComplete() {
    _complete.store(true, std::memory_order_release);
}

bool ClipBuffer::MakeRing(int channels, int rate, int64_t totalFrames, int64_t capacityFrames) {
    // SetFormat comes last, so refused sizes leave the format unset. The total must fit the
    // window's 32-bit first frame.
    if (_channels.load(std::memory_order_relaxed) != 0 || totalFrames <= 0 || totalFrames > int64_t(UINT32_MAX) ||
        capacityFrames <= 0 || capacityFrames > kMaxRingFrames || !SetFormat(channels, rate))
        return false;
    // Capacity and storage are plain fields that Look reads without synchronization, so the ring
    // has to be made before another thread uses the buffer.
    _ringCapacity = capacityFrames;
    _ring = std::make_unique<int16_t[]>(size_t(capacityFrames) * size_t(channels));
    _frames.store(totalFrames, std::memory_order_release);
    _complete.store(true, std::memory_order_release);
    return true;
}

void ClipBuffer::RingRestart(int64_t frame) {
    if (!IsRing()) return;
    const int64_t total = _frames.load(std::memory_order_relaxed);
    Window w = Unpack(_window.load(std::memory_order_relaxed));
    // The end slot stays as it is: an empty window may begin at any slot, and the next append
    // continues from there.
    _window.store(Pack({std::clamp<int64_t>(frame, 0, total - 1), 0, w.endSlot}), std::memory_order_release);
}

void ClipBuffer::RingDropBefore(int64_t frame) {
    if (!IsRing()) return;
    const int64_t total = _frames.load(std::memory_order_relaxed);
    Window w = Unpack(_window.load(std::memory_order_relaxed));
    int64_t offset = frame - w.first;
    // The window may run over the clip's end. With total 1000, first 990 and count 30, frame 5
    // gives -985, then 15: the window becomes first 5, count 15. endSlot needs no change, since
    // Find counts back from it.
    if (offset < 0) offset += total;
    if (offset <= 0 || offset > w.count) return;
    w.first = (w.first + offset) % total;
    w.count -= offset;
    _window.store(Pack(w), std::memory_order_release);
}

int64_t ClipBuffer::RingAppend(const float* interleaved, int64_t frames) {
    if (!IsRing() || frames <= 0) return 0;
    const int channels = _channels.load(std::memory_order_relaxed);
    Window w = Unpack(_window.load(std::memory_order_relaxed));
    // Frames beyond the free room are not taken, so the caller must look at the returned count.
    frames = std::min(frames, _ringCapacity - w.count);
    // The slots after the window's end are free: the reader cannot reach them until the new
    // window is published, after they are written.
    for (int64_t i = 0; i < frames; ++i) {
        // Slots wrap at the capacity: with 8 slots and endSlot 6, four frames land in 6, 7, 0 and
        // 1, and endSlot becomes 2.
        int16_t* to = _ring.get() + ((w.endSlot + i) % _ringCapacity) * channels;
        for (int c = 0; c < channels; ++c) to[c] = ToSample(interleaved[i * channels + c]);
    }
    w.count += frames;
    w.endSlot = (w.endSlot + frames) % _ringCapacity;
    _window.store(Pack(w), std::memory_order_release);
    return frames;
}

int64_t ClipBuffer::RingSpace() const {
    return IsRing() ? _ringCapacity - Unpack(_window.load(std::memory_order_relaxed)).count : 0;
}

int64_t ClipBuffer::RingEnd() const {
    if (!IsRing()) return 0;
    Window w = Unpack(_window.load(std::memory_order_relaxed));
    // The end wraps with the clip: first 990 plus count 30 in a clip of 1000 frames gives 20.
    return (w.first + w.count) % _frames.load(std::memory_order_relaxed);
}

int64_t ClipBuffer::RingCount() const {
    return IsRing() ? Unpack(_window.load(std::memory_order_relaxed)).count : 0;
}

int64_t ClipBuffer::SampleBytes() const {
    const int64_t channels = _channels.load(std::memory_order_relaxed);
    // Blocks count in full even when partly filled, so a single stereo block is 16384 bytes.
    const int64_t frames = IsRing() ? _ringCapacity : int64_t(_blocks.size()) * kBlockFrames;
    return frames * channels * int64_t(sizeof(int16_t));
}

ClipBuffer::View ClipBuffer::Look() const {
    View view;
    // Completion first: once it reads true, the frame count read after it is final.
    view.complete = _complete.load(std::memory_order_acquire);
    view.frames = _frames.load(std::memory_order_acquire);
    // Read after the frame count, so the directory covers at least the blocks that count needs.
    // The other way round, an old directory could be indexed past its entries.
    view.directory = _directory.load(std::memory_order_acquire);
    view.channels = _channels.load(std::memory_order_acquire);
    view.rate = _rate.load(std::memory_order_acquire);
    if (_ringCapacity > 0) {
        const Window w = Unpack(_window.load(std::memory_order_acquire));
        view.ring = _ring.get();
        view.ringCapacity = _ringCapacity;
        view.windowFirst = w.first;
        view.windowCount = w.count;
        view.windowEndSlot = w.endSlot;
    }
    return view;
}

int64_t ClipBuffer::CopyFrames(int64_t first, int64_t count, float* out) const {
    View view = Look();
    if (view.ringCapacity > 0) {
        // What the window holds of the run, from its start; a ring is read by its one reader.
        int64_t done = 0;
        for (; done < count && first + done < view.frames; ++done) {
            const int16_t* in = view.Find(first + done);
            // The copy ends at the first frame not held, so the result can be shorter than asked
            // even in mid-clip.
            if (!in) break;
            for (int c = 0; c < view.channels; ++c) out[done * view.channels + c] = float(in[c]) * kSampleScale;
        }
        return done;
    }
    if (first < 0 || first >= view.frames || count <= 0) return 0;
    count = std::min(count, view.frames - first);
    int64_t done = 0;
    while (done < count) {
        int64_t frame = first + done;
        // Each run stays inside one block, because the pointer from Frame is good only up to that
        // block's end.
        int64_t run = std::min(count - done, kBlockFrames - (frame & (kBlockFrames - 1)));
        const int16_t* in = view.Frame(frame);
        float* to = out + done * view.channels;
        for (int64_t i = 0; i < run * view.channels; ++i) to[i] = float(in[i]) * kSampleScale;
        done += run;
    }
    return count;
}

}  // namespace engine
