#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

std::shared_ptr<AudioEngine> InstallAudio(World& world, bool nullDevice) {
    GlobeRegister_AudioSource();
    auto audio = std::make_shared<AudioEngine>();
    // A real output opens on a thread of its own, so that the first frame does not wait for it.
    if (nullDevice)
        audio->Init(true);
    else
        audio->InitInBackground();
    // Real seconds: a paused game clock does not stop the music.
    world.AddPhaseHook(
        FramePhase::Render, [audio] { audio->Update(Time::unscaledDeltaTime); },
        [audio] { return audio->SecondsUntilRefill(); });
    return audio;
}

}  // namespace engine
