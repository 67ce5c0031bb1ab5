#include "engine/audio/MpegDecoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio/ClipBuffer.h"

namespace engine {

namespace {

// Quiet: the library would otherwise print its own complaints about bad input to stderr.
// Gapless: with lame's Info tag the encoder delay and padding are cut, so a clip is as long
// as what was encoded. Float out, at whatever rate and channel count the stream has.
void SetUp(mpg123_handle* mh) {
    mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
}

}  // namespace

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
    SetUp(mh);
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

// ---- MpegReader ----

struct MpegReader::Handle {
    mpg123_handle* mh = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    size_t at = 0;
    ~Handle() {
        if (mh) mpg123_delete(mh);
    }
    static ssize_t ReadBytes(void* self, void* out, size_t count) {
        auto* h = static_cast<Handle*>(self);
        count = std::min(count, h->bytes->size() - h->at);
        std::memcpy(out, h->bytes->data() + h->at, count);
        h->at += count;
        return ssize_t(count);
    }
    static off_t SeekBytes(void* self, off_t offset, int whence) {
        auto* h = static_cast<Handle*>(self);
        const off_t size = off_t(h->bytes->size());
        const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(h->at) : size;
        const off_t to = base + offset;
        if (to < 0 || to > size) return -1;
        h->at = size_t(to);
        return to;
    }
};

MpegReader::MpegReader() : _handle(std::make_unique<Handle>()) {}
MpegReader::~MpegReader() = default;

bool MpegReader::Open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string& error) {
    if (!bytes || bytes->empty()) {
        error = "no data";
        return false;
    }
    _handle->bytes = std::move(bytes);
    int err = MPG123_OK;
    _handle->mh = mpg123_new(nullptr, &err);
    mpg123_handle* mh = _handle->mh;
    if (!mh) {
        error = std::string("cannot create an MPEG decoder: ") + mpg123_plain_strerror(err);
        return false;
    }
    SetUp(mh);
    if (mpg123_replace_reader_handle(mh, &Handle::ReadBytes, &Handle::SeekBytes, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, _handle.get()) != MPG123_OK) {
        error = std::string("cannot open the MPEG data: ") + mpg123_strerror(mh);
        return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32 ||
        rate <= 0 || channels < 1) {
        error = "no MPEG audio frames in " + std::to_string(_handle->bytes->size()) + " bytes";
        return false;
    }
    // A format fixed from here on: a stream that changes it part way is not read as one clip.
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_FLOAT_32);
    if (mpg123_scan(mh) != MPG123_OK) {
        error = std::string("MPEG scan failed: ") + mpg123_strerror(mh);
        return false;
    }
    const off_t length = mpg123_length(mh);
    if (length <= 0) {
        error = "no MPEG audio frames in " + std::to_string(_handle->bytes->size()) + " bytes";
        return false;
    }
    _rate = int(rate);
    _channels = channels;
    _frames = int64_t(length);
    return Seek(0);
}

bool MpegReader::Seek(int64_t frame) {
    if (!_handle->mh || _frames <= 0) return false;
    if (mpg123_seek(_handle->mh, off_t(std::clamp<int64_t>(frame, 0, _frames)), SEEK_SET) < 0) {
        _error = std::string("MPEG seek failed: ") + mpg123_strerror(_handle->mh);
        return false;
    }
    return true;
}

int64_t MpegReader::Read(float* out, int64_t frames) {
    if (!_handle->mh || _channels == 0 || frames <= 0) return 0;
    const size_t frameBytes = sizeof(float) * size_t(_channels);
    size_t want = size_t(frames) * frameBytes, got = 0;
    auto* to = reinterpret_cast<unsigned char*>(out);
    while (got < want) {
        size_t done = 0;
        const int rc = mpg123_read(_handle->mh, to + got, want - got, &done);
        got += done;
        if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
            if (done == 0 && rc == MPG123_OK) break;
            continue;
        }
        if (rc != MPG123_DONE) _error = std::string("MPEG decoding failed: ") + mpg123_strerror(_handle->mh);
        break;
    }
    return int64_t(got / frameBytes);
}

}  // namespace engine
