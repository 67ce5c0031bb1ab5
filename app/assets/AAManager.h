#pragma once
// The globe scene's loader of everything fetched by a name: configuration texts decoded into
// content records, close-up models, country and route textures from the asset catalog, and
// narration audio and lyric files from the audio storage address.
//
// It keeps one handle per thing it shows: the close-up model, the country highlight and one
// texture per slot. Each is released when replaced and by ReleaseHandle, never twice.
//
// Names from content records are appended to the storage address unchanged; a name that would
// leave the storage folder (a ".." segment, a scheme, a leading slash) is refused with an
// error line and nothing is requested.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/audio/Lyric.h"
#include "app/content/ContentDecoder.h"
#include "app/content/Entities.h"
#include "engine/assets/Handle.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace engine {
class AudioClip;
class Texture;
}  // namespace engine

// The model view's loading overlay as the loader drives it. The 3D panel's overlay registers
// itself with SetLoadingOverlay when it is created and clears it when it goes.
class IModelLoadingOverlay {
public:
    virtual ~IModelLoadingOverlay() = default;
    virtual void Show(bool b) = 0;
    virtual void SetProgress(float p) = 0;
};

class AAManager : public engine::Behaviour, public ILyricFetcher {
public:
    using ClipCallback = std::function<void(std::shared_ptr<engine::AudioClip>)>;
    using TextureCallback = std::function<void(std::shared_ptr<engine::Texture>)>;

    // The audio storage address ("…/audioAndlrc", no trailing slash): the view setting,
    // read when the component is made.
    std::string p;
    // Handle of the last model load.
    engine::Handle<engine::SceneObject> handle;
    // Handle of the current country highlight texture.
    engine::Handle<engine::Texture> esHandle;
    // One texture handle per slot: 1 the route overlay, 2 the route globe texture.
    std::map<int, engine::Handle<engine::Texture>> disTex;

    AAManager();

    // Becomes the lyric component's fetcher while it lives.
    void Awake() override;
    void OnDestroy() override;

    // The configuration parsers: the whole document text in, the records out.
    static DecodeResult<Entities::Root> GetKNConfig(std::string_view s);
    static DecodeResult<Entities::Root> GetSCConfig(std::string_view s);
    static DecodeResult<Entities::Moon> GetMoonConfig(std::string_view s);
    static DecodeResult<Entities::_3D::Root> Get3DConfig(std::string_view s);
    static DecodeResult<Entities::Line::Root> GetLineConfig(std::string_view s);
    // The same from the packaged configuration texts, loaded synchronously.
    static DecodeResult<Entities::Root> GetKNConfig();
    static DecodeResult<Entities::Root> GetSCConfig();
    static DecodeResult<Entities::Moon> GetMoonConfig();
    static DecodeResult<Entities::_3D::Root> Get3DConfig();

    // Streams the MPEG file `s` from the storage after `delay` seconds. A connection error is
    // logged and calls onFailed (when given); any other completion hands the decoded clip on.
    void GetAudioClip(const std::string& s, ClipCallback onSuccess, std::function<void()> onFailed = {},
                      float delay = 0);
    // A clip from the catalog by key; `delay` is ignored and the handle is not kept.
    void GetAudioClipAA(const std::string& s, ClipCallback onSuccess, std::function<void()> onFailed = {},
                        float delay = 0);
    std::string GetAudioLyricPath(const std::string& s) const;
    // The lyric text at `path`; a connection error is logged and nothing is called.
    void GetAudioLyric(const std::string& path, std::function<void(std::string)> onSuccess) override;

    // Replaces the close-up model by the record's, even when it has the same key.
    void Load3Dmodel(const Entities::_3D::Content& c, engine::Transform* parent);
    // Shows the record's close-up model, reusing the current one when it has the same key.
    void Load3Dmodel(const Entities::AllData& c, engine::Transform* parent);
    // Every model of the list, loaded synchronously and kept hidden under `parent`.
    void Load3DModels(const Entities::_3D::Root& _3droot, engine::Transform* parent);
    // Local position of a placed model by its key; (0, 0, 0) for keys not in the table.
    static engine::Vector3 Get3DModelPos(std::string_view s);
    // The current close-up model instance, or null. Its name is the key it was loaded from.
    engine::SceneObject* GetTemp3DModel() const { return _temp3DModel.get(); }

    // Synchronous; replaces the previous country texture. Null when the load failed.
    std::shared_ptr<engine::Texture> GetCountryBlockTex(const std::string& name);
    // Synchronous; the handle is not kept. Null when the load failed.
    std::shared_ptr<engine::Texture> GetTex(const std::string& name);
    // Into slot `num`, replacing the slot's previous texture; `success` gets null on failure.
    void GetTex(const std::string& name, TextureCallback success, int num);

    // Releases the model handle, the country texture handle and every slot's handle; a
    // second call releases nothing. The model instance stays.
    void ReleaseHandle();

    static void SetLoadingOverlay(IModelLoadingOverlay* overlay);
    static IModelLoadingOverlay* LoadingOverlay();

private:
    // The storage address of a content file name; false (with an error line) for a name that
    // leaves the storage folder.
    bool StorageUrl(const std::string& name, std::string& url) const;
    void ReplaceModel(const std::string& key, engine::Transform* parent);
    engine::Routine StartLoad(std::string s, engine::Ref<engine::Transform> parent);
    engine::Routine AudioClipRoutine(std::string url, ClipCallback onSuccess, std::function<void()> onFailed,
                                     float delay);
    engine::Routine LyricRoutine(std::string url, std::function<void(std::string)> onSuccess);

    engine::Ref<engine::SceneObject> _temp3DModel;
    engine::RoutineHandle _placement;
};
