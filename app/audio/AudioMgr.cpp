/*
 * Plays music and effects on two audio sources that sit on one scene object, made on the first
 * call of Instance. The play and stop methods go through three small helpers and do nothing when
 * their source is gone. The sources are held in static references that are filled again each time
 * the object is made.
 */
#include "app/audio/AudioMgr.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

using engine::AudioSource;
using engine::AudioSourceComponent;
using engine::Ref;

Ref<AudioSourceComponent> AudioMgr::BgSource;
Ref<AudioSourceComponent> AudioMgr::EffectSource;
Ref<AudioMgr> AudioMgr::_instance;

namespace {

void Play(AudioSource& source) {
    if (!source.IsPlaying()) source.Play();
}

// Unlike Play, this restarts the sound even when the same clip is already playing.
void Replace(AudioSource& source, std::shared_ptr<engine::AudioClip> clip) {
    if (source.IsPlaying()) source.Stop();
    source.clip = std::move(clip);
    source.Play();
}

void Stop(AudioSource& source) {
    if (source.IsPlaying()) source.Stop();
}

}  // namespace

AudioMgr* AudioMgr::Instance() {
    if (AudioMgr* existing = _instance.get()) return existing;
    engine::World* world = engine::World::Current();
    if (!world) {
        engine::Log::Error("AudioMgr: 没有场景，无法创建");
        return nullptr;
    }
    engine::SceneObject* obj = world->CreateObject("AudioMgr");
    AudioMgr* mgr = obj->AddComponent<AudioMgr>();
    // Both sources are of one type on one object, so these references are what tells music from
    // effects.
    BgSource = obj->AddComponent<AudioSourceComponent>();
    EffectSource = obj->AddComponent<AudioSourceComponent>();
    _instance = mgr;
    return mgr;
}

void AudioMgr::PlayBg() {
    if (BgSource) Play(BgSource->source());
}

void AudioMgr::PlayBg(std::shared_ptr<engine::AudioClip> clip) {
    if (BgSource) Replace(BgSource->source(), std::move(clip));
}

void AudioMgr::StopBg() {
    if (BgSource) Stop(BgSource->source());
}

void AudioMgr::PlayEffect() {
    if (EffectSource) Play(EffectSource->source());
}

void AudioMgr::PlayEffect(std::shared_ptr<engine::AudioClip> clip) {
    if (EffectSource) Replace(EffectSource->source(), std::move(clip));
}

void AudioMgr::StopEffect() {
    if (EffectSource) Stop(EffectSource->source());
}
