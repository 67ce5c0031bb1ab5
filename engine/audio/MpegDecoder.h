#pragma once
// Incremental MPEG audio decoding into a ClipBuffer. Bytes go in as they arrive; every frame
// that can be decoded is appended at once, so playback may start before the last byte.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class ClipBuffer;

class MpegDecoder {
public:
    MpegDecoder();
    ~MpegDecoder();
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    // Decodes what it can of the bytes so far. False once the stream has failed for good; the
    // frames decoded before the failure stay in `out`.
    bool Feed(std::span<const uint8_t> bytes, ClipBuffer& out);
    // No more bytes will come. Sets the error when nothing playable was found or the stream
    // stops short of its last frame.
    void Finish(ClipBuffer& out);

    bool Failed() const { return _failed; }
    const std::string& Error() const { return _error; }

private:
    bool Drain(ClipBuffer& out);
    void Fail(std::string message);
    void RememberTail(std::span<const uint8_t> bytes);

    struct Handle;
    std::unique_ptr<Handle> _handle;
    bool _failed = false;
    std::string _error;
    uint64_t _bytesFed = 0;
    std::vector<uint8_t> _tail;
};

// A whole encoded MPEG clip held in memory, decoded from any frame on: what a clip that is
// decoded as it plays reads from. Open scans the frame headers (no decoding) for the exact
// length; Seek and Read then give the same samples a whole decode gives.
class MpegReader {
public:
    MpegReader();
    ~MpegReader();
    MpegReader(const MpegReader&) = delete;
    MpegReader& operator=(const MpegReader&) = delete;

    // False with `error` set when the bytes hold no MPEG audio.
    bool Open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string& error);
    int Channels() const { return _channels; }
    int Rate() const { return _rate; }
    int64_t Frames() const { return _frames; }

    bool Seek(int64_t frame);
    // Up to `frames` interleaved float frames; fewer only at the end or on damage (then
    // Error() says what).
    int64_t Read(float* out, int64_t frames);
    const std::string& Error() const { return _error; }

private:
    struct Handle;
    std::unique_ptr<Handle> _handle;
    int _channels = 0, _rate = 0;
    int64_t _frames = 0;
    std::string _error;
};

}  // namespace engine
