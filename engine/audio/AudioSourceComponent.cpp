/*
 * Holds the set-up fields of a scene component and turns them into an AudioSource the first time
 * one is asked for. The clip comes either from the original component, when this one is a copy, or
 * from LoadClip, which picks the asset loader or a packaged file by the name's prefix. Enable and
 * disable then drive that source. The asset loader is shared by all components through a service
 * of the current Engine.
 */
#include "engine/audio/AudioSourceComponent.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Paths.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {
namespace {

constexpr std::string_view kAssetPrefix = "@asset:";

// A type of its own, because Service is asked for by type.
struct AssetLoaderSlot {
    AudioSourceComponent::AssetClipLoader loader;
};

AudioSourceComponent::AssetClipLoader& AssetLoader() {
    return Engine::Current().Service<AssetLoaderSlot>().loader;
}

}  // namespace

// `_source` is left null, so the copy makes its own source on first use.
AudioSourceComponent::AudioSourceComponent(const AudioSourceComponent& other)
    : Behaviour(other),
      clip(other.clip),
      loop(other.loop),
      volume(other.volume),
      playOnAwake(other.playOnAwake),
      mute(other.mute),
      _copiedClip(other._copiedClip) {
    // A live original may have been changed since it was set up; the copy starts from that.
    if (other._source) {
        loop = other._source->loop;
        volume = other._source->volume;
        mute = other._source->mute;
        _copiedClip = other._source->clip;
    }
}

AudioSourceComponent::~AudioSourceComponent() = default;

AudioSource& AudioSourceComponent::source() {
    if (!_source) {
        _source = std::make_unique<AudioSource>();
        _source->loop = loop;
        _source->volume = volume;
        _source->mute = mute;
        // The copied clip wins over the name, which spares a second load. Moving it out leaves the
        // source as the holder of the clip.
        if (_copiedClip)
            _source->clip = std::move(_copiedClip);
        else if (!clip.empty())
            _source->clip = LoadClip(clip);
    }
    return *_source;
}

void AudioSourceComponent::Awake() {
    source();
}

void AudioSourceComponent::OnEnable() {
    if (playOnAwake) source().Play();
}

void AudioSourceComponent::OnDisable() {
    // Tests `_source` directly, since calling source() here would create one, and perhaps load a
    // clip, only to stop it.
    if (_source) _source->Stop();
}

std::shared_ptr<AudioClip> AudioSourceComponent::LoadClip(const std::string& name) {
    if (name.starts_with(kAssetPrefix)) {
        // "@asset:theme" becomes the key "theme".
        std::string key = name.substr(kAssetPrefix.size());
        if (!AssetLoader()) {
            Log::Error("audio: the clip \"" + name + "\" needs the asset catalog, which is not installed");
            return nullptr;
        }
        std::string error;
        auto result = AssetLoader()(key, error);
        if (!result) Log::Error("audio: the clip \"" + name + "\" did not load: " + error);
        return result;
    }
    std::string path = Paths::Packaged(name).string();
    AudioClipResult result = AudioClip::FromFile(path);
    // A null clip may come without an error text, so the message supplies its own reason. A clip
    // together with an error is a partial decode and is kept below.
    if (!result.clip) {
        Log::Error("audio: the clip \"" + name +
                   "\" did not load: " + (result.error.empty() ? std::string("no sound in it") : result.error));
        return nullptr;
    }
    if (!result.error.empty()) Log::Warning("audio: the clip \"" + name + "\" decoded only in part: " + result.error);
    return result.clip;
}

void AudioSourceComponent::SetAssetClipLoader(AssetClipLoader loader) {
    AssetLoader() = std::move(loader);
}

// Registered under the name scene files use; the C++ name says that this is the component.
void GlobeRegister_AudioSource() {
    using Self = AudioSourceComponent;
    ComponentRegistry::Register<Self>("AudioSource",
                                      {FIELD(clip), FIELD(loop), FIELD(volume), FIELD(playOnAwake), FIELD(mute)});
}
// The comma expression runs the registration during static initialisation and yields true for the
// constant.
[[maybe_unused]] static const bool globe_registered_AudioSource = (GlobeRegister_AudioSource(), true);

}  // namespace engine
