#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
// The audio engine the engine's sources play through: the last one initialised.
struct CurrentAudio {
    AudioEngine* engine = nullptr;
};

AudioEngine*& Slot() {
    return Engine::Current().Service<CurrentAudio>().engine;
}
}  // namespace

AudioEngine::AudioEngine() : _mixer(kOutputRate, kMaxVoices) {}

AudioEngine::~AudioEngine() {
    Shutdown();
    // Sources may outlive the engine; they go quiet instead of pointing at it.
    std::vector<AudioSource*> sources = std::move(_sources);
    _sources.clear();
    for (AudioSource* source : sources) source->Detach();
}

AudioEngine* AudioEngine::Current() {
    return Slot();
}

bool AudioEngine::Init(bool useNullDevice) {
    Shutdown();
    bool ok = true;
    if (!useNullDevice) {
        auto sdl = std::make_unique<SdlAudioDevice>(_mixer);
        std::string error;
        if (sdl->Open(error)) {
            Log::Info("audio: output opened (float stereo " + std::to_string(kOutputRate) + " Hz)");
            _device = std::move(sdl);
        } else {
            Log::Error("audio: " + error + "; playing on the null device");
            ok = false;
        }
    }
    if (!_device) _device = std::make_unique<NullAudioDevice>(_mixer);
    Slot() = this;
    return ok;
}

struct AudioEngine::Opening {
    std::unique_ptr<SdlAudioDevice> device;
    std::string error;
    bool ok = false;
    std::atomic<bool> done{false};
    std::thread thread;
};

void AudioEngine::InitInBackground() {
    Shutdown();
    _device = std::make_unique<NullAudioDevice>(_mixer);
    _opening = std::make_unique<Opening>();
    _opening->device = std::make_unique<SdlAudioDevice>(_mixer);
    Opening* o = _opening.get();
    _opening->thread = std::thread([o] {
        o->ok = o->device->OpenPaused(o->error);
        SdlAudioDevice::EndThread();
        o->done.store(true, std::memory_order_release);
    });
    Slot() = this;
}

void AudioEngine::FinishOpening(bool wait) {
    if (!_opening || (!wait && !_opening->done.load(std::memory_order_acquire))) return;
    std::unique_ptr<Opening> o = std::move(_opening);
    o->thread.join();
    if (wait) return;  // shutting down: an opened output closes with `o`, unused
    if (!o->ok) {
        Log::Error("audio: " + o->error + "; playing on the null device");
        return;
    }
    Log::Info("audio: output opened (float stereo " + std::to_string(kOutputRate) + " Hz)");
    o->device->Start();
    _device = std::move(o->device);
}

void AudioEngine::Update(float unscaledDeltaTime) {
    for (AudioSource* source : _sources) source->Sync();
    if (_opening) {
        FinishOpening(false);
        // Still opening: the stand-in holds every source where it is.
        if (_opening) {
            _mixer.CollectRetired();
            return;
        }
    }
    if (_device && IsNullDevice() && std::isfinite(unscaledDeltaTime)) {
        // A streamed clip is decoded only a fraction of a second ahead: a long step (a test
        // skipping to the end of a narration, a stalled frame) renders in parts, with the
        // sources refilled between them, so that positions still follow the clock.
        constexpr float kPart = 0.25f;
        float left = unscaledDeltaTime;
        while (left > kPart) {
            _device->Advance(kPart);
            left -= kPart;
            for (AudioSource* source : _sources) source->Sync();
        }
        _device->Advance(left);
    } else if (_device) {
        _device->Advance(unscaledDeltaTime);
    }
    _mixer.CollectRetired();
}

double AudioEngine::SecondsUntilRefill() const {
    // An opening output is looked for again soon, so that waiting sounds start.
    double due = _opening ? 0.05 : std::numeric_limits<double>::infinity();
    for (const AudioSource* source : _sources)
        if (source->PlaysStream()) due = std::min(due, kRefillSeconds / std::max(1.0, double(source->pitch)));
    return due;
}

void AudioEngine::Shutdown() {
    FinishOpening(true);  // an output still opening is closed unused
    // Closing the device waits for its callback, so nothing renders after this.
    _device.reset();
    _mixer.CollectRetired();
    // During the engine's teardown, ask only if the slot is still there.
    if (Engine* e = Engine::Live())
        if (CurrentAudio* c = e->FindService<CurrentAudio>(); c && c->engine == this) c->engine = nullptr;
}

std::unique_ptr<AudioSource> AudioEngine::CreateSource() {
    return std::make_unique<AudioSource>(this);
}

void AudioEngine::Register(AudioSource* source) {
    _sources.push_back(source);
}

void AudioEngine::Unregister(AudioSource* source) {
    _sources.erase(std::remove(_sources.begin(), _sources.end(), source), _sources.end());
}

}  // namespace engine
