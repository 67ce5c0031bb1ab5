#pragma once
// A player of one clip at a time, mixed by the audio engine it belongs to.
//
// Play starts the clip (from the start when it is already playing, from the paused position
// when paused); Pause keeps the position and UnPause resumes it; Stop rewinds. A clip that
// plays to its end, not looping, leaves the source stopped with its time back at 0. A stream
// clip that runs dry before its download ends keeps the source playing, silent, until more
// arrives.
//
// A streamed clip (AudioClip::IsStreamed) is decoded by the source as it plays, into a ring
// it keeps ahead of the voice in Sync; the engine's Update calls Sync every frame.
//
// `loop`, `volume`, `mute` and `pitch` are plain fields, taken up by the next call on the
// source or by the engine's next Update. Changing `clip` stops the source. All of it belongs
// to the main thread.
#include <cstdint>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/Property.h"

namespace engine {

class AudioEngine;
class ClipStream;

class AudioSource {
public:
    // Joins the engine given, or the current one (AudioEngine::Current). A source with no
    // engine, or created when every voice is taken, keeps its state but is not heard.
    AudioSource();
    explicit AudioSource(AudioEngine* engine);
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    void Play();
    void Pause();
    void UnPause();
    void Stop();

    // Position in seconds. Writing seeks, keeping the playing or paused state; it is held to
    // [0, length].
    float GetTime();
    void SetTime(float seconds);
    bool IsPlaying();
    bool IsPaused();
    // Playing, but waiting for a stream that has not caught up.
    bool IsStarved();
    float GetLength() const;

    std::shared_ptr<AudioClip> clip;
    bool loop = false;
    float volume = 1.0f;  // 0..1
    bool mute = false;
    float pitch = 1.0f;  // playback speed; 0..4

    Property<AudioSource, float, &AudioSource::GetTime, &AudioSource::SetTime> time{this};
    ReadOnlyProperty<AudioSource, bool, &AudioSource::IsPlaying> isPlaying{this};
    ReadOnlyProperty<AudioSource, float, &AudioSource::GetLength> length{this};

    // Takes up field changes and the end of playback, and decodes ahead for a streamed clip;
    // the engine calls it every frame.
    void Sync();
    // The decoded samples this source holds for a streamed clip (its ring); 0 otherwise.
    int64_t StreamBytes() const;
    // Playing a streamed clip, so its ring needs refilling while it plays.
    bool PlaysStream() const { return _stream != nullptr && _state == State::Playing; }

private:
    friend class AudioEngine;
    enum class State { Stopped, Playing, Paused };

    void Attach(AudioEngine* engine);
    void Detach();
    void Push();
    void NewGeneration(double startSeconds);
    void FillStream();
    void HandOverToStream();

    AudioEngine* _engine = nullptr;
    int _voice = -1;
    std::shared_ptr<AudioClip> _appliedClip;
    std::unique_ptr<ClipStream> _stream;  // for a streamed clip
    // The ring refills only once the mixer plays this generation: before that it may still
    // be reading the slots of the old position.
    bool _streamRestartPending = false;
    State _state = State::Stopped;
    uint32_t _generation = 0;
    double _startSeconds = 0;
    // What was last handed to the mixer, to notice field changes.
    bool _pushedLoop = false;
    float _pushedGain = 1.0f;
    float _pushedPitch = 1.0f;
};

}  // namespace engine
