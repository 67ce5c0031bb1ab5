#include "engine/audio/ClipStream.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"
#include "engine/audio/ClipBuffer.h"
#include "engine/audio/MpegDecoder.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
constexpr int64_t kChunkFrames = 4096;
}  // namespace

ClipStream::ClipStream(const AudioClip& clip) : _reader(std::make_unique<MpegReader>()) {
    std::string error;
    auto buffer = std::make_shared<ClipBuffer>();
    if (!clip.IsStreamed() || !_reader->Open(clip.EncodedBytes(), error) ||
        !buffer->MakeRing(_reader->Channels(), _reader->Rate(), _reader->Frames(), kRingFrames)) {
        Log::Error("audio clip " + clip.name + ": cannot be played as it decodes" +
                   (error.empty() ? std::string() : ": " + error));
        _failed = true;
        return;
    }
    _buffer = std::move(buffer);
    _scratch.resize(size_t(kChunkFrames) * size_t(_reader->Channels()));
}

ClipStream::~ClipStream() = default;

void ClipStream::Restart(int64_t frame) {
    if (!_buffer) return;
    frame = std::clamp<int64_t>(frame, 0, _buffer->Frames() - 1);
    _buffer->RingRestart(frame);
    if (frame != _readerAt) {
        _failed = !_reader->Seek(frame);
        if (_failed) Log::Error("audio: " + _reader->Error());
        _readerAt = frame;
    }
}

void ClipStream::Fill(int64_t playedTo, bool loop) {
    if (!_buffer) return;
    _buffer->RingDropBefore(playedTo);
    const int64_t total = _buffer->Frames();
    while (_buffer->RingSpace() > 0) {
        if (_readerAt >= total) {
            // The clip's end: a looping voice goes on with its start, any other one stops here.
            if (!loop) return;
            if (!_failed && !_reader->Seek(0)) {
                Log::Error("audio: " + _reader->Error());
                _failed = true;
            }
            _readerAt = 0;
        }
        const int64_t want = std::min({_buffer->RingSpace(), kChunkFrames, total - _readerAt});
        const int64_t got = _failed ? 0 : _reader->Read(_scratch.data(), want);
        if (got < want) {
            // Damage part way (or a length the scan misjudged by a few frames): what decoded
            // plays, and the rest of the clip is silence, so that positions, the end and the
            // loop stay where the clip's length says.
            if (!_failed && !_reader->Error().empty()) {
                Log::Error("audio: " + _reader->Error());
                _failed = true;
            }
            std::fill(_scratch.begin() + got * _reader->Channels(), _scratch.begin() + want * _reader->Channels(),
                      0.0f);
        }
        _buffer->RingAppend(_scratch.data(), want);
        _readerAt += want;
    }
}

}  // namespace engine
