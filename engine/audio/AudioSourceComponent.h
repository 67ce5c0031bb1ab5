#pragma once
// The scene face of an audio source: a component that scene files set up under the type name
// "AudioSource", with the fields `clip`, `loop`, `volume`, `playOnAwake` and `mute`.
//
//   { "type": "AudioSource", "clip": "audio/bgm.mp3", "loop": true, "volume": 0.6 }
//
// `clip` names a packaged file, relative to the packaged data folder, or an asset key
// ("@asset:key") that the asset catalog resolves once it has installed its loader. The fields
// are the set-up: they are taken up when the source is made (on first use, at the latest in
// Awake), and from then on the source itself is what playback code reads and changes.
// A component that says nothing stays silent: `playOnAwake` is off unless the file asks.
#include <functional>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSourceComponent : public Behaviour {
public:
    AudioSourceComponent() = default;
    // A copy (Instantiate) takes the set-up and the clip, not the playback state.
    AudioSourceComponent(const AudioSourceComponent& other);
    ~AudioSourceComponent() override;

    std::string clip;
    bool loop = false;
    float volume = 1.0f;
    bool playOnAwake = false;
    bool mute = false;

    // Made on first use with the set-up above, joining the current audio engine.
    AudioSource& source();
    bool HasSource() const { return _source != nullptr; }

    void Awake() override;
    void OnEnable() override;
    // A disabled source is silent: it stops, like one whose object went away.
    void OnDisable() override;

    // Loads the clip a `clip` field names. Logs why when it cannot and returns null; a file that
    // decoded only in part is kept, with a warning, so that what is there still plays.
    static std::shared_ptr<AudioClip> LoadClip(const std::string& name);

    // Resolves "@asset:key" clip names; installed by the asset catalog. Returns null with
    // `error` set when the key does not load.
    using AssetClipLoader = std::function<std::shared_ptr<AudioClip>(const std::string& key, std::string& error)>;
    static void SetAssetClipLoader(AssetClipLoader loader);

private:
    std::unique_ptr<AudioSource> _source;
    std::shared_ptr<AudioClip> _copiedClip;  // the original's clip, for a copy made before use
};

// Makes sure the "AudioSource" type is known to the scene loader.
void GlobeRegister_AudioSource();

}  // namespace engine
