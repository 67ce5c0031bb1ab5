#pragma once
// One source's playback of a clip that is decoded as it plays (AudioClip::IsStreamed): a
// decoder over the clip's encoded bytes and a ring of a fraction of a second of samples, which
// the mixer reads as the voice's clip. The main thread keeps the ring ahead of the voice
// (Fill, every frame through the source's Sync); the clip's bytes are shared, so two sources
// playing one clip each have their own ring and position.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class AudioClip;
class ClipBuffer;
class MpegReader;

class ClipStream {
public:
    // Frames held ahead of the voice. At 44.1 kHz about 0.74 s: while a stream plays the idle
    // loop wakes in time to refill it (AudioEngine::SecondsUntilRefill), with room for a slow
    // frame or two besides.
    static constexpr int64_t kRingFrames = 32768;

    explicit ClipStream(const AudioClip& clip);
    ~ClipStream();
    ClipStream(const ClipStream&) = delete;
    ClipStream& operator=(const ClipStream&) = delete;

    // The buffer the voice plays; null when the clip could not be opened.
    const std::shared_ptr<ClipBuffer>& Buffer() const { return _buffer; }

    // Playback starts over at `frame`: the ring empties, and refills from there once the mixer
    // has taken up the jump (the old position may still be playing until then).
    void Restart(int64_t frame);
    // Drops what the voice has played (it is at `playedTo`) and decodes ahead into the room
    // made, past the clip's end into its start when `loop`.
    void Fill(int64_t playedTo, bool loop);

private:
    std::shared_ptr<ClipBuffer> _buffer;
    std::unique_ptr<MpegReader> _reader;
    int64_t _readerAt = 0;  // the clip frame the decoder gives next
    bool _failed = false;
    std::vector<float> _scratch;
};

}  // namespace engine
