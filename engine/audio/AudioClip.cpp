#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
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
    return FromMpegBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::move(name));
}

AudioClipResult AudioClip::FromMpegBytes(std::vector<uint8_t> bytes, std::string name) {
    auto encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    // The header scan says how long it plays; anything it cannot read decodes whole, which
    // names the fault the way a whole decode does.
    MpegReader reader;
    std::string error;
    if (reader.Open(encoded, error) && double(reader.Frames()) > double(kStreamAboveSeconds) * reader.Rate()) {
        std::shared_ptr<AudioClip> clip(new AudioClip());
        clip->name = std::move(name);
        clip->_buffer.reset();
        clip->_encoded = std::move(encoded);
        clip->_streamChannels = reader.Channels();
        clip->_streamRate = reader.Rate();
        clip->_streamFrames = reader.Frames();
        AudioClipResult result;
        result.clip = std::move(clip);
        return result;
    }
    return DecodeMpegBytes(*encoded, std::move(name));
}

AudioClipResult AudioClip::DecodeMpegBytes(std::span<const uint8_t> bytes, std::string name) {
    // One code path for whole files and streams, so both give the same samples.
    auto clip = CreateStream(std::move(name));
    clip->_keepSamples = true;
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

namespace {
AudioClipResult FromFileBytes(std::vector<uint8_t> bytes, std::string name) {
    if (LooksLikeWav(bytes)) return AudioClip::FromWavBytes(bytes, std::move(name));
    return AudioClip::FromMpegBytes(std::move(bytes), std::move(name));
}
}  // namespace

AudioClipResult AudioClip::FromFile(const std::string& path) {
    std::string name = path;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
    // One read of the known size: the bytes are kept for the streaming decode, and a vector grown
    // byte by byte would hold up to twice the file for as long as the clip lives.
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    in.seekg(0);
    if (size < 0 || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        AudioClipResult result;
        result.error = "cannot open " + path;
        Log::Error("audio clip " + Label(name) + ": " + result.error);
        return result;
    }
    return FromFileBytes(std::move(bytes), std::move(name));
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
    if (!_decoder || !_buffer || _buffer->IsComplete()) return false;
    if (!_keepSamples) _fed.insert(_fed.end(), bytes.begin(), bytes.end());
    if (_decoder->Feed(bytes, *_buffer)) return true;
    // A failed stream ends here, so that a source playing it stops at the last good sample
    // instead of waiting for data that will never decode.
    SetError(_decoder->Error());
    _buffer->MarkComplete();
    return false;
}

void AudioClip::EndOfStream() {
    if (!_decoder || !_buffer || _buffer->IsComplete()) return;
    _decoder->Finish(*_buffer);
    SetError(_decoder->Error());
    _buffer->MarkComplete();
    // The decoder and its input buffer are not needed any more.
    _decoder.reset();
    auto fed = std::make_shared<const std::vector<uint8_t>>(std::move(_fed));
    _fed = {};
    if (_keepSamples || !_error.empty() || Length() <= kStreamAboveSeconds) return;
    // Long: from now on the bytes are kept instead of the samples, when a scan of them gives
    // exactly what the whole decode gave (anything else keeps the samples).
    MpegReader reader;
    std::string error;
    if (!reader.Open(fed, error) || reader.Frames() != _buffer->Frames() || reader.Rate() != _buffer->Rate() ||
        reader.Channels() != _buffer->Channels())
        return;
    _encoded = std::move(fed);
    _streamChannels = reader.Channels();
    _streamRate = reader.Rate();
    _streamFrames = reader.Frames();
    // Sources still playing the samples hold them (through the mixer) until they have moved
    // onto their rings.
    _buffer.reset();
}

bool AudioClip::IsStreamComplete() const {
    return !_buffer || _buffer->IsComplete();
}

float AudioClip::Length() const {
    int rate = Frequency();
    return rate > 0 ? float(double(Samples()) / rate) : 0.0f;
}

int AudioClip::Frequency() const {
    return _buffer ? _buffer->Rate() : _streamRate;
}
int AudioClip::Channels() const {
    return _buffer ? _buffer->Channels() : _streamChannels;
}
int64_t AudioClip::Samples() const {
    return _buffer ? _buffer->Frames() : _streamFrames;
}

int64_t AudioClip::GetData(float* out, int64_t firstFrame, int64_t frames) const {
    if (_buffer) return _buffer->CopyFrames(firstFrame, frames, out);
    // A streamed clip decodes what is asked for, through the same 16-bit samples it plays.
    if (firstFrame < 0 || firstFrame >= _streamFrames || frames <= 0) return 0;
    frames = std::min(frames, _streamFrames - firstFrame);
    MpegReader reader;
    std::string error;
    if (!reader.Open(_encoded, error) || !reader.Seek(firstFrame)) return 0;
    const int64_t got = reader.Read(out, frames);
    for (int64_t i = 0; i < got * _streamChannels; ++i)
        out[i] = float(std::lrint(std::clamp(out[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f)) * (1.0f / 32768.0f);
    return got;
}

int64_t AudioClip::SampleBytes() const {
    return _buffer ? _buffer->SampleBytes() : 0;
}

}  // namespace engine
