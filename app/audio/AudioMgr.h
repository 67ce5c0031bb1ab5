#pragma once
// The category browser's own two sound channels: music and effects. Made on first use of
// Instance, as a scene object "AudioMgr" with this component and two audio sources, and
// gone with the scene; the next use after that makes a new one.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class AudioMgr : public engine::Behaviour {
public:
    // Null only when there is no world to make it in.
    static AudioMgr* Instance();

    static engine::Ref<engine::AudioSourceComponent> BgSource;
    static engine::Ref<engine::AudioSourceComponent> EffectSource;

    // Starts the music unless it is playing.
    void PlayBg();
    // Replaces the music with `clip` and plays it.
    void PlayBg(std::shared_ptr<engine::AudioClip> clip);
    void StopBg();
    void PlayEffect();
    void PlayEffect(std::shared_ptr<engine::AudioClip> clip);
    void StopEffect();

private:
    static engine::Ref<AudioMgr> _instance;
};
