#pragma once
// A piece of sound: float interleaved samples at the clip's own rate and channel count.
//
// Clips are decoded whole (MPEG or WAV bytes, or a file) or streamed: a stream clip starts
// empty, takes MPEG bytes through Feed as they arrive and can be played at once; its length
// is what has been decoded so far and settles when EndOfStream is called. Feed and
// EndOfStream belong to the main thread; the audio thread only reads the samples.
//
// A long MPEG clip (music, longer than kStreamAboveSeconds) read from bytes or a file is not
// decoded at load: it keeps its encoded bytes and is decoded as it plays, a fraction of a
// second ahead, by each source that plays it (see ClipStream). Its length, rate and channels
// are known from the start; GetData decodes the frames asked for. A stream clip (CreateStream)
// that turns out that long becomes one when its download ends: it decodes whole while the bytes
// arrive, so that it can play at once, and then keeps the bytes instead of the samples; a source
// already playing it moves onto its own ring without a gap.
//
// Bad input never throws: a load gives back the error text, and whatever decoded cleanly
// before the fault stays playable.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/audio/Property.h"

namespace engine {

class AudioClip;
class ClipBuffer;
class MpegDecoder;

struct AudioClipResult {
    std::shared_ptr<AudioClip> clip;  // null when nothing playable was found
    std::string error;                // empty when the whole input decoded cleanly
    bool Ok() const { return clip != nullptr && error.empty(); }
};

class AudioClip {
public:
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Clips longer than this decode as they play; shorter ones (sounds, names) decode whole,
    // which costs 4 bytes a stereo frame: a 20 s clip 3.5 MB.
    static constexpr float kStreamAboveSeconds = 20.0f;

    static AudioClipResult FromMpegBytes(std::span<const uint8_t> bytes, std::string name = {});
    static AudioClipResult FromMpegBytes(std::vector<uint8_t> bytes, std::string name = {});
    // Always decoded whole, however long.
    static AudioClipResult DecodeMpegBytes(std::span<const uint8_t> bytes, std::string name = {});
    static AudioClipResult FromWavBytes(std::span<const uint8_t> bytes, std::string name = {});
    // WAV when the bytes start with a RIFF/WAVE header, MPEG otherwise.
    static AudioClipResult FromBytes(std::span<const uint8_t> bytes, std::string name = {});
    // Named after the file, without its folder and extension.
    static AudioClipResult FromFile(const std::string& path);
    // Samples made by the program itself (tones, silence).
    static std::shared_ptr<AudioClip> FromPcm(std::span<const float> interleaved, int channels, int frequency,
                                              std::string name = {});
    // An empty MPEG stream clip, ready for Feed.
    static std::shared_ptr<AudioClip> CreateStream(std::string name = {});

    // Stream clips only. False once the stream has failed; the failure is logged once, the
    // clip counts as complete, and what decoded before it still plays.
    bool Feed(std::span<const uint8_t> bytes);
    // The download has ended, well or badly; the length is final after this. A source playing
    // a stream waits for more until this is called, so a failed download must call it too.
    void EndOfStream();
    bool IsStreamComplete() const;

    // Seconds decoded so far.
    float Length() const;
    // Sample rate in Hz and channel count; 0 while a stream has not decoded its first frame.
    int Frequency() const;
    int Channels() const;
    // Frames (samples per channel) decoded so far.
    int64_t Samples() const;

    bool HasError() const { return !_error.empty(); }
    const std::string& Error() const { return _error; }

    // Interleaved samples [firstFrame, firstFrame + frames); returns the frames copied.
    int64_t GetData(float* out, int64_t firstFrame, int64_t frames) const;

    // Decoded as it plays: no sample store of its own (Buffer() is null), its encoded bytes.
    bool IsStreamed() const { return _encoded != nullptr; }
    const std::shared_ptr<const std::vector<uint8_t>>& EncodedBytes() const { return _encoded; }
    // Bytes of decoded samples this clip holds (0 for a streamed one).
    int64_t SampleBytes() const;

    std::string name;
    ReadOnlyProperty<AudioClip, float, &AudioClip::Length> length{this};

    // The shared sample store the mixer reads from.
    const std::shared_ptr<ClipBuffer>& Buffer() const { return _buffer; }

private:
    AudioClip();
    void SetError(std::string error);

    std::shared_ptr<ClipBuffer> _buffer;
    std::unique_ptr<MpegDecoder> _decoder;
    // A streamed clip's bytes and format.
    std::shared_ptr<const std::vector<uint8_t>> _encoded;
    int _streamChannels = 0, _streamRate = 0;
    int64_t _streamFrames = 0;
    // A stream clip's bytes so far, for its change into a streamed one at the end.
    std::vector<uint8_t> _fed;
    bool _keepSamples = false;  // decoded whole, however long
    std::string _error;
};

}  // namespace engine
