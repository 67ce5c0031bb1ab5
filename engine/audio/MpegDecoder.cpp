#include "engine/audio/MpegDecoder.h"

#include <mpg123.h>

#include "engine/audio/ClipBuffer.h"

namespace engine {

struct MpegDecoder::Handle {
    mpg123_handle* mh = nullptr;
    ~Handle() {
        if (mh) mpg123_delete(mh);
    }
};

MpegDecoder::MpegDecoder() : _handle(std::make_unique<Handle>()) {
    int err = MPG123_OK;
    _handle->mh = mpg123_new(nullptr, &err);
    if (!_handle->mh) {
        Fail(std::string("cannot create an MPEG decoder: ") + mpg123_plain_strerror(err));
        return;
    }
    mpg123_handle* mh = _handle->mh;
    // Quiet: the library would otherwise print its own complaints about bad input to stderr.
    // Gapless: with lame's Info tag the encoder delay and padding are cut, so a clip is as long
    // as what was encoded.
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(mh) != MPG123_OK) Fail(std::string("cannot open the MPEG feed: ") + mpg123_strerror(mh));
}

MpegDecoder::~MpegDecoder() = default;

void MpegDecoder::Fail(std::string message) {
    if (_failed) return;
    _failed = true;
    _error = std::move(message);
}

bool MpegDecoder::Feed(std::span<const uint8_t> bytes, ClipBuffer& out) {
    if (_failed) return false;
    if (bytes.empty()) return true;
    _bytesFed += bytes.size();
    RememberTail(bytes);
    if (mpg123_feed(_handle->mh, bytes.data(), bytes.size()) != MPG123_OK) {
        Fail(std::string("MPEG feed failed: ") + mpg123_strerror(_handle->mh));
        return false;
    }
    return Drain(out);
}

bool MpegDecoder::Drain(ClipBuffer& out) {
    mpg123_handle* mh = _handle->mh;
    float pcm[4608];
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh, pcm, sizeof pcm, &done);
        if (done > 0) {
            int channels = out.Channels();
            if (channels > 0) out.Append(pcm, int64_t(done / sizeof(float)) / channels);
        }
        switch (rc) {
            case MPG123_OK:
                continue;
            case MPG123_NEW_FORMAT: {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(mh, &rate, &channels, &encoding);
                if (encoding != MPG123_ENC_FLOAT_32) {
                    Fail("MPEG decoder gave an unexpected sample encoding");
                    return false;
                }
                if (!out.SetFormat(channels, int(rate))) {
                    // A second stream stitched on in another format: keep what came before.
                    Fail("MPEG stream changes its format to " + std::to_string(rate) + " Hz, " +
                         std::to_string(channels) + " channels part way");
                    return false;
                }
                continue;
            }
            case MPG123_NEED_MORE:
            case MPG123_DONE:
                return true;
            default:
                Fail(std::string("MPEG decoding failed: ") + mpg123_strerror(mh));
                return false;
        }
    }
}

void MpegDecoder::Finish(ClipBuffer& out) {
    if (_failed) return;
    mpg123_handle* mh = _handle->mh;
    int64_t frames = out.Frames();
    if (frames == 0) {
        Fail(_bytesFed == 0 ? "no data" : "no MPEG audio frames in " + std::to_string(_bytesFed) + " bytes");
        return;
    }
    // A frame cut short stays in the feed buffer; a stream cut at a frame boundary is only seen
    // against the frame count of its Info tag.
    long left = 0;
    double leftAsDouble = 0;
    mpg123_getstate(mh, MPG123_BUFFERFILL, &left, &leftAsDouble);
    long padding = -1;
    double paddingAsDouble = 0;
    mpg123_getstate(mh, MPG123_ENC_PADDING, &padding, &paddingAsDouble);
    off_t expected = padding >= 0 ? mpg123_length(mh) : off_t(-1);
    if (expected > 0 && frames < int64_t(expected)) {
        Fail("MPEG stream truncated: " + std::to_string(frames) + " of " + std::to_string(int64_t(expected)) +
             " samples");
        return;
    }
    // Left-over bytes that begin with a frame header are a frame cut short; other left-overs
    // are trailing junk after the last frame, which is harmless.
    if (left > 1 && size_t(left) <= _tail.size()) {
        const uint8_t* rest = _tail.data() + (_tail.size() - size_t(left));
        if (rest[0] == 0xFF && (rest[1] & 0xE0) == 0xE0)
            Fail("MPEG stream truncated: its last frame is cut short (" + std::to_string(left) + " bytes)");
    }
}

void MpegDecoder::RememberTail(std::span<const uint8_t> bytes) {
    // The largest MPEG audio frame is under 3 KiB; a few of them cover what the feed may hold.
    // The front is dropped only once twice that much has piled up, so small feeds stay cheap.
    constexpr size_t kKeep = 8192;
    _tail.insert(_tail.end(), bytes.size() > kKeep ? bytes.end() - kKeep : bytes.begin(), bytes.end());
    if (_tail.size() > 2 * kKeep) _tail.erase(_tail.begin(), _tail.end() - kKeep);
}

}  // namespace engine
