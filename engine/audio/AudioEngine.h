#pragma once
// The engine's audio: one mixer, one output device, and the sources that play through them.
//
//   AudioEngine audio;
//   audio.Init(/*useNullDevice=*/false);   // falls back to the null device when no output opens
//   auto source = audio.CreateSource();
//   source->clip = clip; source->Play();
//   ... every frame: audio.Update(Time::unscaledDeltaTime);
//   audio.Shutdown();
//
// With the null device, Update renders exactly the frame's time of audio, so positions follow
// the frame clock. With the SDL device, audio runs on SDL's thread and Update only hands over
// field changes and frees clips the mixer has let go of.
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"

namespace engine {

class AudioEngine {
public:
    static constexpr int kOutputRate = 48000;
    static constexpr int kMaxVoices = 64;

    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Opens the output and makes this the current engine. Returns false only when a real
    // device was asked for and the null device stands in.
    bool Init(bool useNullDevice);
    // The same for a real device, opened on a thread of its own: finding and opening an output
    // takes about a tenth of a second, often more where there is none. Until it is open the
    // null device stands in without advancing, so what starts playing meanwhile starts from its
    // beginning once the output is there (or on the null device, with an error line, when
    // none opens). The frame that finds it open starts it.
    void InitInBackground();
    bool opening() const { return _opening != nullptr; }
    void Update(float unscaledDeltaTime);
    void Shutdown();
    // For the idle loop, asked just after a frame refilled the rings: seconds until a playing
    // stream's ring wants refilling again (infinity while no streamed clip plays). The loop may
    // sleep for up to a second on a still globe, longer than a ring lasts; this wakes it with
    // a third of the ring still ahead, sooner for a source played faster.
    static constexpr double kRefillSeconds = 0.4;
    double SecondsUntilRefill() const;

    bool IsInitialized() const { return _device != nullptr; }
    bool IsNullDevice() const { return _device && _device->IsNull(); }
    // The null device when it is the output, else null.
    NullAudioDevice* GetNullDevice() { return IsNullDevice() ? static_cast<NullAudioDevice*>(_device.get()) : nullptr; }
    AudioMixer& Mixer() { return _mixer; }

    std::unique_ptr<AudioSource> CreateSource();

    void SetMasterVolume(float volume) { _mixer.SetMasterVolume(volume); }
    float GetMasterVolume() const { return _mixer.MasterVolume(); }

    // The engine most recently initialised and not yet shut down; null when there is none.
    static AudioEngine* Current();

private:
    friend class AudioSource;
    void Register(AudioSource* source);
    void Unregister(AudioSource* source);

    struct Opening;
    // Takes the opened (or failed) device from the opening thread; waits for it with `wait`.
    void FinishOpening(bool wait);

    AudioMixer _mixer;
    std::unique_ptr<AudioDevice> _device;
    std::unique_ptr<Opening> _opening;
    std::vector<AudioSource*> _sources;
};

}  // namespace engine
