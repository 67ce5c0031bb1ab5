/*
 * Drives the mixer in one of two ways: by frame counts worked out from elapsed time on the calling
 * thread, or from SDL's callback. The SDL path opens paused, flags the mixer as rendered
 * elsewhere, then unpauses; closing undoes this in reverse. Both paths end in the mixer's Render,
 * which fills interleaved float frames.
 */
#include "engine/audio/AudioDevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioMixer.h"

namespace engine {

NullAudioDevice::NullAudioDevice(AudioMixer& mixer) : _mixer(mixer) {
    _scratch.resize(size_t(1024) * AudioMixer::kOutputChannels);
}

void NullAudioDevice::Advance(float seconds) {
    // Written as a negation so that NaN is refused too; infinity would overflow the cast below.
    if (!(seconds > 0.0f) || !std::isfinite(seconds)) return;
    _carry += double(seconds) * _mixer.OutputRate();
    // At 44100 Hz, 1/64 s is 689.0625 frames: 689 are rendered and 0.0625 is kept, so every
    // sixteenth such call renders 690.
    auto frames = int64_t(_carry);
    _carry -= double(frames);
    RenderFrames(frames);
}

void NullAudioDevice::RenderFrames(int64_t frames) {
    const int block = int(_scratch.size()) / AudioMixer::kOutputChannels;
    while (frames > 0) {
        // 2500 frames go out as 1024, 1024 and 452.
        int n = int(std::min<int64_t>(frames, block));
        _mixer.Render(_scratch.data(), n);
        if (_capture)
            _captured.insert(_captured.end(), _scratch.begin(), _scratch.begin() + n * AudioMixer::kOutputChannels);
        frames -= n;
        _framesRendered += n;
    }
}

SdlAudioDevice::SdlAudioDevice(AudioMixer& mixer) : _mixer(mixer) {}

SdlAudioDevice::~SdlAudioDevice() {
    Close();
}

bool SdlAudioDevice::Open(std::string& error) {
    if (!OpenPaused(error)) return false;
    Start();
    return true;
}

void SdlAudioDevice::Start() {
    if (_device == 0) return;
    // From here the mixer is rendered on SDL's audio thread.
    _mixer.SetRenderThreadActive(true);
    // Unpaused last, so the callback cannot run before the mixer knows of it.
    SDL_PauseAudioDevice(_device, 0);
}

void SdlAudioDevice::EndThread() {
    SDL_TLSCleanup();
}

bool SdlAudioDevice::OpenPaused(std::string& error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL audio could not start: ") + SDL_GetError();
        return false;
    }
    _subsystemStarted = true;
    SDL_AudioSpec want{};
    want.freq = _mixer.OutputRate();
    want.format = AUDIO_F32SYS;
    want.channels = AudioMixer::kOutputChannels;
    want.samples = 1024;
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes, and the mixer keeps one format.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        // The text is taken before Close, whose SDL calls could replace it.
        error = std::string("no audio output could be opened: ") + SDL_GetError();
        Close();
        return false;
    }
    _device = device;
    return true;
}

void SdlAudioDevice::Close() {
    if (_device != 0) {
        // Returns once the callback has finished its last buffer.
        SDL_CloseAudioDevice(_device);
        _device = 0;
        _mixer.SetRenderThreadActive(false);  // (a device opened paused never set it)
    }
    // Tracked apart from the device, since opening can fail after the subsystem has started.
    if (_subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        _subsystemStarted = false;
    }
}

void SdlAudioDevice::Callback(void* user, uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    // The length is in bytes: 8192 make 1024 stereo frames.
    int frames = length / int(sizeof(float) * AudioMixer::kOutputChannels);
    self->_mixer.Render(reinterpret_cast<float*>(stream), frames);
}

}  // namespace engine
