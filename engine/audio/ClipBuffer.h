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

        const int16_t* Frame(int64_t frame) const {
            return directory[frame >> kBlockFramesLog2] + (frame & (kBlockFrames - 1)) * channels;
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

    // Writer only.
    int64_t _blockCount = 0;
    int64_t _directoryCapacity = 0;
    std::vector<std::unique_ptr<int16_t*[]>> _directories;
    std::vector<std::unique_ptr<int16_t[]>> _blocks;
};

}  // namespace engine
