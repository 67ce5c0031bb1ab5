/*
 * Drives one mixer voice from plain fields and from play, pause, stop and seek calls. Those calls
 * first run Sync, which applies a changed clip, notices the end of playback, pushes changed
 * settings and refills the ring. Starts from a given position and seeks go through NewGeneration;
 * other changes use Push alone, so the voice keeps its place. Reports come back through
 * CurrentStatus, which rejects those of an earlier generation.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/ClipBuffer.h"
#include "engine/audio/ClipStream.h"
#include "engine/core/Log.h"

namespace engine {
namespace {

constexpr float kMaxPitch = 4.0f;

float Clamped(float value, float low, float high) {
    if (!(value >= low)) return low;  // also NaN
    return std::min(value, high);
}

// The renderer's report is ours only once it has acted on our latest generation; until then
// the position is the one we asked for.
bool CurrentStatus(AudioEngine* engine, int voice, uint32_t generation, AudioMixer::VoiceStatus& status) {
    if (!engine || voice < 0) return false;
    // Filled in even when the generations differ, so callers may use status only on true. Just 16
    // bits are compared: generation 65537 matches a reported 1.
    status = engine->Mixer().ReadStatus(voice);
    return status.generation == uint16_t(generation & 0xFFFFu);
}

}  // namespace

AudioSource::AudioSource() : AudioSource(AudioEngine::Current()) {}

AudioSource::AudioSource(AudioEngine* engine) {
    Attach(engine);
}

AudioSource::~AudioSource() {
    Detach();
}

void AudioSource::Attach(AudioEngine* engine) {
    _engine = engine;
    if (!_engine) return;
    // Registered before asking for a voice, so a source that gets none is still synced, and
    // detached when the engine goes.
    _engine->Register(this);
    _voice = _engine->Mixer().AcquireVoice();
    if (_voice < 0)
        Log::Warning("audio: all " + std::to_string(_engine->Mixer().MaxVoices()) +
                     " voices are taken; a new source will not be heard");
    else
        _generation = _engine->Mixer().NextGeneration(_voice);
}

// Called by the engine's destructor and by the source's own; whichever comes second finds _engine
// null and does nothing.
void AudioSource::Detach() {
    if (!_engine) return;
    if (_voice >= 0) _engine->Mixer().ReleaseVoice(_voice);
    _engine->Unregister(this);
    _engine = nullptr;
    _voice = -1;
}

void AudioSource::Push() {
    float gain = mute ? 0.0f : Clamped(volume, 0.0f, 1.0f);
    float speed = Clamped(pitch, 0.0f, kMaxPitch);
    // Remembered even without a voice, or Sync would see the same change again every frame.
    _pushedLoop = loop;
    _pushedGain = gain;
    _pushedPitch = speed;
    if (!_engine || _voice < 0) return;
    AudioMixer::VoiceSettings settings;
    if (_stream)
        settings.clip = _stream->Buffer();
    else if (_appliedClip)
        settings.clip = _appliedClip->Buffer();
    settings.generation = _generation;
    int rate = _appliedClip ? _appliedClip->Frequency() : 0;
    // 1.5 s at 44100 Hz is frame 66150.
    settings.startFrame = _startSeconds * rate;
    settings.playing = _state == State::Playing;
    settings.loop = loop;
    settings.gain = gain;
    settings.pitch = speed;
    _engine->Mixer().SetVoice(_voice, settings);
}

// Callers set _state first, because Push sends it along with the new generation.
void AudioSource::NewGeneration(double startSeconds) {
    _generation = (_engine && _voice >= 0) ? _engine->Mixer().NextGeneration(_voice) : _generation + 1;
    _startSeconds = startSeconds;
    if (_stream) {
        _stream->Restart(int64_t(startSeconds * (_appliedClip ? _appliedClip->Frequency() : 0)));
        _streamRestartPending = true;
    }
    // Pushed before filling: with a render thread running, FillStream holds back until the mixer
    // reports this generation.
    Push();
    FillStream();
}

void AudioSource::HandOverToStream() {
    // The clip's download has ended and it keeps its bytes now: the ring is filled from where
    // the voice is before the mixer sees it, and the mixer plays on from there, in the same
    // generation, with no jump and no gap.
    _stream = std::make_unique<ClipStream>(*_appliedClip);
    // A voice that has not yet acted on this generation has no usable frame, so the ring is filled
    // from the requested start.
    AudioMixer::VoiceStatus status;
    const int rate = _appliedClip->Frequency();
    const int64_t at =
        CurrentStatus(_engine, _voice, _generation, status) ? status.frame : int64_t(_startSeconds * rate);
    _stream->Restart(at);
    _stream->Fill(at, loop);
    _streamRestartPending = false;
    Push();
}

void AudioSource::FillStream() {
    if (!_stream || !_engine || _voice < 0) return;
    AudioMixer::VoiceStatus status;
    const bool current = CurrentStatus(_engine, _voice, _generation, status);
    // Without a render thread the mixer renders on this thread, between frames: nothing reads
    // the ring while it is written, and a jump can be filled at once.
    if (_streamRestartPending && !current && _engine->Mixer().RenderThreadActive()) return;
    _streamRestartPending = false;
    const int64_t playedTo =
        current ? status.frame : int64_t(_startSeconds * (_appliedClip ? _appliedClip->Frequency() : 0));
    _stream->Fill(playedTo, loop);
}

int64_t AudioSource::StreamBytes() const {
    return _stream && _stream->Buffer() ? _stream->Buffer()->SampleBytes() : 0;
}

void AudioSource::Sync() {
    if (clip != _appliedClip) {
        _appliedClip = clip;
        // The mixer shares ownership of the buffer it was given, so dropping the stream does not
        // free samples still being rendered.
        _stream.reset();
        if (_appliedClip && _appliedClip->IsStreamed()) _stream = std::make_unique<ClipStream>(*_appliedClip);
        _state = State::Stopped;
        NewGeneration(0);
        return;
    }
    if (_appliedClip && _appliedClip->IsStreamed() && !_stream) HandOverToStream();
    AudioMixer::VoiceStatus status;
    // Without the generation check, the ended flag of a finished run could stop a Play that has
    // only just begun.
    if (_state != State::Stopped && CurrentStatus(_engine, _voice, _generation, status) && status.ended) {
        _state = State::Stopped;
        _startSeconds = 0;
    }
    // Compared after clamping: volume going from 1.5 to 2 stays at 1 and needs no push, and NaN
    // becomes 0 instead of differing from itself every frame.
    float gain = mute ? 0.0f : Clamped(volume, 0.0f, 1.0f);
    if (loop != _pushedLoop || gain != _pushedGain || Clamped(pitch, 0.0f, kMaxPitch) != _pushedPitch) Push();
    FillStream();
}

void AudioSource::Play() {
    Sync();
    if (!_appliedClip) return;
    switch (_state) {
        case State::Paused:
            _state = State::Playing;
            Push();
            break;
        case State::Playing:
            NewGeneration(0);
            break;
        case State::Stopped:
            _state = State::Playing;
            // Usually 0, but SetTime(2) on a stopped source leaves 2 here, and playback begins
            // there.
            NewGeneration(_startSeconds);
            break;
    }
}

void AudioSource::Pause() {
    Sync();
    // Sync has just run, so a clip found to have ended is already Stopped and does not become
    // Paused.
    if (_state != State::Playing) return;
    _state = State::Paused;
    Push();
}

void AudioSource::UnPause() {
    Sync();
    if (_state != State::Paused) return;
    _state = State::Playing;
    Push();
}

void AudioSource::Stop() {
    Sync();
    // A stopped source that was given a seek position still needs rewinding.
    if (_state == State::Stopped && _startSeconds == 0) return;
    _state = State::Stopped;
    NewGeneration(0);
}

float AudioSource::GetTime() {
    Sync();
    if (!_appliedClip) return 0.0f;
    AudioMixer::VoiceStatus status;
    int rate = _appliedClip->Frequency();
    if (rate > 0 && CurrentStatus(_engine, _voice, _generation, status)) return float(double(status.frame) / rate);
    return float(_startSeconds);
}

void AudioSource::SetTime(float seconds) {
    Sync();
    if (!_appliedClip) return;
    NewGeneration(double(Clamped(seconds, 0.0f, _appliedClip->Length())));
}

bool AudioSource::IsPlaying() {
    Sync();
    return _state == State::Playing;
}

bool AudioSource::IsPaused() {
    Sync();
    return _state == State::Paused;
}

bool AudioSource::IsStarved() {
    Sync();
    AudioMixer::VoiceStatus status;
    return _state == State::Playing && CurrentStatus(_engine, _voice, _generation, status) && status.starved;
}

float AudioSource::GetLength() const {
    // Reads clip, not _appliedClip, so a newly assigned clip gives its length before any Sync.
    return clip ? clip->Length() : 0.0f;
}

}  // namespace engine
