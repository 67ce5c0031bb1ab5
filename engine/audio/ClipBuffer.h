#pragma once
// The decoded samples of one clip, interleaved at the clip's own rate, kept as 16-bit integers:
// what the decoders produce and the device plays, in half the bytes of floats (a minute of
// stereo narration is 10 MB rather than 21). Writers give floats in [-1, 1] and readers get
// floats back; Frame() gives the stored integers, a sample s reading as s / 32768.
//
// One thread writes (the main thread, as a decoder appends), and the audio thread reads while
// the clip may still be growing. Samples live in fixed-size blocks that never move once
// allocated, so a reader never touches memory that is being reallocated. The block directory
// does grow, but a grown directory is a new array and the old ones are kept until the buffer
// dies, so a reader holding an old directory still reads valid block pointers. The frame count
// is published last, with release order: whatever a reader counts is fully written.
//
// A ring buffer (MakeRing) is the other form, for clips decoded as they play: the clip's whole
// length is known and published at once, but only a window of it, at most the ring's capacity,
// is held. The window is a run of the clip's frames that may cross the clip's end back to its
// start (a looping clip), published in one atomic word; a reader asks for each frame with Find
// and gets null for a frame outside it. The one writer drops only frames its one reader has
// played past, and writes a slot only once the window no longer holds it, so no slot a reader
// can still reach is ever written.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class ClipBuffer {
public:
    static constexpr float kSampleScale = 1.0f / 32768.0f;  // a stored sample to a float
    static constexpr int kBlockFramesLog2 = 12;
    static constexpr int64_t kBlockFrames = int64_t(1) << kBlockFramesLog2;

    ClipBuffer() = default;
    ClipBuffer(const ClipBuffer&) = delete;
    ClipBuffer& operator=(const ClipBuffer&) = delete;

    // Writer side, one thread.
    // The format is set once, before the first Append; later calls with another format fail.
    bool SetFormat(int channels, int rate);
    // Samples outside [-1, 1] are clipped.
    void Append(const float* interleaved, int64_t frames);
    void MarkComplete();

    // Ring form. Before anything else: the clip's format and whole length, and the frames held
    // at most (at most kMaxRingFrames). The buffer counts as complete from the start.
    static constexpr int64_t kMaxRingFrames = 65535;
    bool MakeRing(int channels, int rate, int64_t totalFrames, int64_t capacityFrames);
    bool IsRing() const { return _ringCapacity > 0; }
    // Writer side of a ring: the window becomes empty and starts at `frame`.
    void RingRestart(int64_t frame);
    // Drops the window's frames before `frame` (the reader has played past them); nothing when
    // `frame` is not in the window or is its start.
    void RingDropBefore(int64_t frame);
    // Appends at the window's end, after the clip's last frame its first; returns the frames
    // taken, at most RingSpace().
    int64_t RingAppend(const float* interleaved, int64_t frames);
    int64_t RingSpace() const;
    // The clip frame after the window's last one (the next to append), and the window's size.
    int64_t RingEnd() const;
    int64_t RingCount() const;
    // Bytes held for samples: the measure of what a clip costs in memory.
    int64_t SampleBytes() const;

    // Reader side, any thread.
    int Channels() const { return _channels.load(std::memory_order_acquire); }
    int Rate() const { return _rate.load(std::memory_order_acquire); }
    int64_t Frames() const { return _frames.load(std::memory_order_acquire); }
    bool IsComplete() const { return _complete.load(std::memory_order_acquire); }

    // A consistent look at the buffer: `frames` frames are readable through Frame().
    struct View {
        int16_t* const* directory = nullptr;
        int64_t frames = 0;
        int channels = 0;
        int rate = 0;
        bool complete = false;

        // A ring's storage and window; ringCapacity 0 for the block form.
        const int16_t* ring = nullptr;
        int64_t ringCapacity = 0;
        int64_t windowFirst = 0, windowCount = 0, windowEndSlot = 0;

        // Block form only.
        const int16_t* Frame(int64_t frame) const {
            return directory[frame >> kBlockFramesLog2] + (frame & (kBlockFrames - 1)) * channels;
        }
        // Either form: the frame, or null when it is not held (yet, or any more).
        const int16_t* Find(int64_t frame) const {
            if (ringCapacity == 0) return frame < frames ? Frame(frame) : nullptr;
            int64_t offset = frame - windowFirst;
            if (offset < 0) offset += frames;  // a window across the end, read after the start
            if (offset < 0 || offset >= windowCount) return nullptr;
            int64_t slot = windowEndSlot - windowCount + offset;
            if (slot < 0) slot += ringCapacity;
            return ring + slot * channels;
        }
    };
    View Look() const;

    // Copies interleaved frames [first, first + count) into `out`; count is cut to what exists.
    int64_t CopyFrames(int64_t first, int64_t count, float* out) const;

private:
    void AddBlock();

    std::atomic<int> _channels{0};
    std::atomic<int> _rate{0};
    std::atomic<int64_t> _frames{0};
    std::atomic<bool> _complete{false};
    std::atomic<int16_t**> _directory{nullptr};
    // The ring's window: first frame (low 32 bits), count (16), the slot after its end (16).
    std::atomic<uint64_t> _window{0};
    int64_t _ringCapacity = 0;
    std::unique_ptr<int16_t[]> _ring;

    // Writer only.
    int64_t _blockCount = 0;
    int64_t _directoryCapacity = 0;
    std::vector<std::unique_ptr<int16_t*[]>> _directories;
    std::vector<std::unique_ptr<int16_t[]>> _blocks;
};

}  // namespace engine
