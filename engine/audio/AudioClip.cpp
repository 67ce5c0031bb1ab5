/*
 * Builds clips from MPEG, WAV or raw float samples and keeps the samples in a ClipBuffer. Loads
 * from bytes fill the buffer, mark it complete and go through Finish, which pairs the clip with
 * its error text. Whole MPEG input takes the same route as a live stream. The buffer's complete
 * flag closes a stream: once it is set, Feed and EndOfStream change nothing.
 */
#include "engine/audio/AudioClip.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/ClipBuffer.h"
#include "engine/audio/MpegDecoder.h"
#include "engine/audio/WavReader.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

std::string Label(const std::string& name) {
    return name.empty() ? std::string("(unnamed)") : name;
}

// A clip with at least one frame is returned even beside an error. One without frames is dropped,
// so the result's clip is null whether or not there is an error text.
AudioClipResult Finish(std::shared_ptr<AudioClip> clip) {
    AudioClipResult result;
    result.error = clip->Error();
    if (clip->Samples() > 0) result.clip = std::move(clip);
    return result;
}

}  // namespace

AudioClip::AudioClip() : _buffer(std::make_shared<ClipBuffer>()) {}
AudioClip::~AudioClip() = default;

void AudioClip::SetError(std::string error) {
    // The first error is kept and logged, later ones are ignored. Empty text means no error, so
    // callers pass on a decoder's or reader's text without testing it.
    if (!_error.empty() || error.empty()) return;
    _error = std::move(error);
    Log::Error("audio clip " + Label(name) + ": " + _error);
}

AudioClipResult AudioClip::FromMpegBytes(std::span<const uint8_t> bytes, std::string name) {
    // One code path for whole files and streams, so both give the same samples.
    auto clip = CreateStream(std::move(name));
    // The result can be ignored: a failure is already stored in the clip, and EndOfStream then
    // returns at once.
    clip->Feed(bytes);
    clip->EndOfStream();
    return Finish(std::move(clip));
}

AudioClipResult AudioClip::FromWavBytes(std::span<const uint8_t> bytes, std::string name) {
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::move(name);
    WavData wav = ReadWav(bytes);
    // The format must be set before samples go in. The samples are counted singly, so 2000 stereo
    // values are 1000 frames. Whatever was read before a fault is added before the error is
    // recorded.
    if (wav.channels > 0 && clip->_buffer->SetFormat(wav.channels, wav.rate))
        clip->_buffer->Append(wav.samples.data(), int64_t(wav.samples.size()) / wav.channels);
    clip->_buffer->MarkComplete();
    clip->SetError(std::move(wav.error));
    return Finish(std::move(clip));
}

AudioClipResult AudioClip::FromBytes(std::span<const uint8_t> bytes, std::string name) {
    if (LooksLikeWav(bytes)) return FromWavBytes(bytes, std::move(name));
    return FromMpegBytes(bytes, std::move(name));
}

AudioClipResult AudioClip::FromFile(const std::string& path) {
    std::string name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // "door.open.wav" becomes "door.open". The dot > 0 test keeps a name like ".wav" from becoming
    // empty.
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        AudioClipResult result;
        result.error = "cannot open " + path;
        Log::Error("audio clip " + Label(name) + ": " + result.error);
        return result;
    }
    // The extra parentheses stop this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return FromBytes(bytes, std::move(name));
}

std::shared_ptr<AudioClip> AudioClip::FromPcm(std::span<const float> interleaved, int channels, int frequency,
                                              std::string name) {
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::move(name);
    // Integer division drops an unfinished last frame: 7 stereo values give 3 frames. A refused
    // format still returns a clip, empty and complete, with its error set.
    if (clip->_buffer->SetFormat(channels, frequency))
        clip->_buffer->Append(interleaved.data(), int64_t(interleaved.size()) / channels);
    else
        clip->SetError("PCM clip needs at least one channel and a positive rate");
    clip->_buffer->MarkComplete();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateStream(std::string name) {
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name = std::move(name);
    clip->_decoder = std::make_unique<MpegDecoder>();
    if (clip->_decoder->Failed()) {
        clip->SetError(clip->_decoder->Error());
        clip->_buffer->MarkComplete();
    }
    return clip;
}

bool AudioClip::Feed(std::span<const uint8_t> bytes) {
    // The decoder is null for WAV and PCM clips, and also after EndOfStream has released it.
    if (!_decoder || _buffer->IsComplete()) return false;
    if (_decoder->Feed(bytes, *_buffer)) return true;
    // A failed stream ends here, so that a source playing it stops at the last good sample
    // instead of waiting for data that will never decode.
    SetError(_decoder->Error());
    _buffer->MarkComplete();
    return false;
}

void AudioClip::EndOfStream() {
    if (!_decoder || _buffer->IsComplete()) return;
    // The decoder gets the buffer once more while it is still open, and its error must be read
    // before reset destroys it.
    _decoder->Finish(*_buffer);
    SetError(_decoder->Error());
    _buffer->MarkComplete();
    // The decoder and its input buffer are not needed any more.
    _decoder.reset();
}

bool AudioClip::IsStreamComplete() const {
    return _buffer->IsComplete();
}

float AudioClip::Length() const {
    int rate = _buffer->Rate();
    // Dividing as double keeps long clips exact: a float counts whole frames only up to 16777216,
    // about 350 seconds at 48000 Hz.
    return rate > 0 ? float(double(_buffer->Frames()) / rate) : 0.0f;
}

int AudioClip::Frequency() const {
    return _buffer->Rate();
}
int AudioClip::Channels() const {
    return _buffer->Channels();
}
int64_t AudioClip::Samples() const {
    return _buffer->Frames();
}

int64_t AudioClip::GetData(float* out, int64_t firstFrame, int64_t frames) const {
    return _buffer->CopyFrames(firstFrame, frames, out);
}

}  // namespace engine
