#include "app/assets/AAManager.h"

#include <unordered_map>

#include "app/assets/AssetKeys.h"
#include "app/main/ViewSettings.h"
#include "engine/assets/Assets.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/StorageUrl.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Assets;
using engine::Log;

namespace {
// Borrowed, not owned. Whoever registers an overlay must clear it before destroying it, because a
// running model load calls through this pointer every frame.
IModelLoadingOverlay* g_overlay = nullptr;

// Reply limits from the audio storage. A lyric file is a few hundred bytes of timed lines; 1 MB
// is far past any narration's. A narration is minutes of MPEG audio, a few MB; 32 MB is half an
// hour at a high bit rate, and a larger declared length is refused before its first byte.
constexpr int64_t kLyricMaxBytes = int64_t(1) << 20;
constexpr int64_t kAudioMaxBytes = int64_t(32) << 20;

// Blocks until the text asset is in, then decodes it; T follows from the decoder passed in. The
// order around Release matters: the error is copied off the handle first, and `decode` gets only a
// view of the text, so it runs while the handle is still held. A load failure reads like
// "get3DList: " plus the catalog's error.
template <class T>
DecodeResult<T> FromPackaged(const char* key, DecodeResult<T> (*decode)(std::string_view)) {
    auto h = Assets::LoadAsync<engine::TextAsset>(key);
    auto text = h.WaitForCompletion();
    if (!text) {
        std::string error = h.Error();
        h.Release();
        return DecodeResult<T>::Failure(std::string(key) + ": " + error);
    }
    DecodeResult<T> result = decode(text->text);
    h.Release();
    return result;
}
}  // namespace

AAManager::AAManager() : p(ViewSettings::Current().audioBase) {}

void AAManager::Awake() {
    Lyric::SetDefaultFetcher(this);
}

void AAManager::OnDestroy() {
    // Clears only its own registration: if another fetcher has been set since Awake, that one
    // stays.
    if (Lyric::DefaultFetcher() == this) Lyric::SetDefaultFetcher(nullptr);
}

void AAManager::SetLoadingOverlay(IModelLoadingOverlay* overlay) {
    g_overlay = overlay;
}
IModelLoadingOverlay* AAManager::LoadingOverlay() {
    return g_overlay;
}

// ---- configuration texts ----

DecodeResult<Entities::Root> AAManager::GetKNConfig(std::string_view s) {
    // The leading `::` picks the free decoder. Without it the name would find this class's own
    // overload and call itself without end.
    return ::GetKNConfig(s);
}
DecodeResult<Entities::Root> AAManager::GetSCConfig(std::string_view s) {
    return ::GetSCConfig(s);
}
DecodeResult<Entities::Moon> AAManager::GetMoonConfig(std::string_view s) {
    return ::GetMoonConfig(s);
}
DecodeResult<Entities::_3D::Root> AAManager::Get3DConfig(std::string_view s) {
    return ::Get3DConfig(s);
}
DecodeResult<Entities::Line::Root> AAManager::GetLineConfig(std::string_view s) {
    return ::GetLineConfig(s);
}

DecodeResult<Entities::Root> AAManager::GetKNConfig() {
    return FromPackaged(AssetKeys::getExploreContent_KN, &::GetKNConfig);
}
DecodeResult<Entities::Root> AAManager::GetSCConfig() {
    return FromPackaged(AssetKeys::getExploreContent_SC, &::GetSCConfig);
}
DecodeResult<Entities::Moon> AAManager::GetMoonConfig() {
    return FromPackaged(AssetKeys::getExploreContent_MOON, &::GetMoonConfig);
}
DecodeResult<Entities::_3D::Root> AAManager::Get3DConfig() {
    return FromPackaged(AssetKeys::get3DList, &::Get3DConfig);
}

// ---- audio storage ----

bool AAManager::StorageUrl(const std::string& name, std::string& url) const {
    // An empty name still asks for the folder itself: it cannot lead anywhere else.
    if (name.empty()) {
        url = p + "/";
        return true;
    }
    return engine::SafeJoinStorageUrl(p, name, url);
}

// A plain join with no test of the name. When `p` is set, GetAudioLyric recognises the prefix,
// takes it off again and runs the name through StorageUrl there.
std::string AAManager::GetAudioLyricPath(const std::string& s) const {
    return p + "/" + s;
}

void AAManager::GetAudioClip(const std::string& s, ClipCallback onSuccess, std::function<void()> onFailed,
                             float delay) {
    std::string url;
    // A refused name reports failure at once, without waiting for `delay` and without starting a
    // routine.
    if (!StorageUrl(s, url)) {
        if (onFailed) onFailed();
        return;
    }
    StartRoutine(AudioClipRoutine(std::move(url), std::move(onSuccess), std::move(onFailed), delay));
}

// The parameters are taken by value because the routine goes on after GetAudioClip has returned;
// references to the caller's objects would dangle after the first co_await.
engine::Routine AAManager::AudioClipRoutine(std::string url, ClipCallback onSuccess, std::function<void()> onFailed,
                                            float delay) {
    co_await engine::Wait(delay);
    // The clip is named after the last part of the address: ".../a/b.mp3" gives "b.mp3". Without a
    // slash, rfind returns npos, npos + 1 wraps to 0 and the whole address becomes the name.
    auto clip = engine::AudioClip::CreateStream(url.substr(url.rfind('/') + 1));
    // The clip decodes while the bytes arrive; a stream the decoder gives up on ends the
    // download rather than fetching the rest for nothing.
    auto request = engine::WebRequest::GetAudio(url, [clip](std::span<const uint8_t> chunk, std::string& error) {
        if (clip->Feed(chunk)) return true;
        error = clip->Error();
        return false;
    });
    request->SetMaxBytes(kAudioMaxBytes);
    request->Send();
    // The clip is handed over as soon as its first samples are decoded, so narration starts
    // while the rest is still arriving; the source waits if it catches up with the download.
    bool delivered = false;
    // Polls once a frame instead of awaiting the request, since the hand-over has to happen in the
    // middle of the download. `delivered` keeps onSuccess to a single call.
    while (!request->IsDone()) {
        if (!delivered && clip->Samples() > 0) {
            delivered = true;
            if (onSuccess) onSuccess(clip);
        }
        co_await engine::NextFrame();
    }
    // onFailed is reserved for a connection error before anything was handed over. If the
    // connection breaks after delivery, the receiver already holds the clip, so the stream is just
    // ended below and the error logged.
    if (!delivered && request->result() == engine::WebResult::ConnectionError) {
        // Nothing arrived: a clip nobody can play is dropped.
        Log::Error(Log::Outside(url + ": " + request->error()));
        if (onFailed) onFailed();
        co_return;
    }
    // Comes before the late hand-over, so a clip first delivered below is already marked as
    // complete. That happens when the request finishes before the loop has seen a sample, for
    // example with a very short file. Results other than success are logged but do not stop the
    // delivery.
    clip->EndOfStream();
    if (request->result() != engine::WebResult::Success) Log::Error(Log::Outside(url + ": " + request->error()));
    if (!delivered && onSuccess) onSuccess(clip);
}

void AAManager::GetAudioClipAA(const std::string& s, ClipCallback onSuccess, std::function<void()> onFailed, float) {
    auto h = Assets::LoadAsync<engine::AudioClip>(s);
    h.Completed([onSuccess = std::move(onSuccess), onFailed = std::move(onFailed)](const auto& done) {
        // A null result means the load failed. One branch or the other is taken, so the two
        // callbacks never both run.
        if (auto clip = done.Result()) {
            if (onSuccess) onSuccess(clip);
        } else if (onFailed) {
            onFailed();
        }
    });
}

void AAManager::GetAudioLyric(const std::string& path, std::function<void(std::string)> onSuccess) {
    std::string url = path;
    // Addresses in the storage folder carry a name from a content record: check it.
    std::string prefix = p + "/";
    // With `p` = "x/audio", the path "x/audio/a.lrc" leaves the name "a.lrc", which StorageUrl
    // tests and joins into `url` again. A refused name ends here without a callback. When `p` is
    // empty or the path starts differently, the && chain stops early and `url` stays equal to
    // `path`.
    if (!p.empty() && path.compare(0, prefix.size(), prefix) == 0 && !StorageUrl(path.substr(prefix.size()), url))
        return;
    StartRoutine(LyricRoutine(std::move(url), std::move(onSuccess)));
}

engine::Routine AAManager::LyricRoutine(std::string url, std::function<void(std::string)> onSuccess) {
    auto request = engine::WebRequest::Get(url);
    request->SetMaxBytes(kLyricMaxBytes);
    request->Send();
    co_await request;
    // Only a connection error ends the routine without a callback. Any other unsuccessful result
    // is logged and the text that arrived is still handed on.
    if (request->result() == engine::WebResult::ConnectionError) {
        Log::Error(Log::Outside(url + ": " + request->error()));
        co_return;
    }
    if (request->result() != engine::WebResult::Success) Log::Error(Log::Outside(url + ": " + request->error()));
    if (onSuccess) onSuccess(request->text());
}

// ---- close-up models ----

engine::Vector3 AAManager::Get3DModelPos(std::string_view s) {
    static const std::unordered_map<std::string_view, float> y = {
        {"MG_DGDS", -6},
        {"YDNXY_WBHG", -5},
        {"JT_XBYDFC", -4},
        {"BX_LYRNLJDX", -3},
        {"ZW_ZLL", -3},
        {"FG_AFETT", -4},
        {"MG_HSDJNB", -5},
        {"DG_BLDST", -8},
        {"MG_TKZT", -8},
        {"RB_MGWC", -3},
        {"HN_SSASFCC", -3},
        {"MLG_MLKSLC", -3},
        {"DB_HLFT", -7},
        {"XBY_SJT", -5},
        {"AM_LYT", -2},
        {"TEQ_GLMLTBWG", -3},
        {"FL_FLB", -5},
        {"AEL_SPTLKDJT", -4},
        {"MD_YGDJT", -3},
        {"HG_SET", -4},
        {"XJP_YSWGY", -5},
        // The two models of items with a 3D button stand on y = 0 like the landmarks: lowered by
        // half their height, so the model view's orbit centres on them.
        {"CZHJ", -3.5f},
        {"RQQ", -4},
    };
    auto it = y.find(s);
    return {0, it == y.end() ? 0.0f : it->second, 0};
}

void AAManager::ReplaceModel(const std::string& key, engine::Transform* parent) {
    try {
        // A placement still running belongs to an older request: only the newest may place.
        if (_placement.IsRunning()) StopRoutine(_placement);
        // The old instance goes before the handle it was loaded through, and both go before
        // StartLoad overwrites `handle`. Clearing the reference makes GetTemp3DModel return null
        // until the new model is placed.
        if (engine::SceneObject* old = _temp3DModel.get()) {
            engine::Destroy(old);
            _temp3DModel = nullptr;
        }
        handle.Release();
        _placement = StartRoutine(StartLoad(key, parent));
    } catch (const std::exception& e) {
        Log::Error(Log::Outside(e.what()));
    }
}

void AAManager::Load3Dmodel(const Entities::_3D::Content& c, engine::Transform* parent) {
    ReplaceModel(c.modelUrl.value_or(""), parent);
}

void AAManager::Load3Dmodel(const Entities::AllData& c, engine::Transform* parent) {
    const std::string key = c.modelUrl.value_or("");
    engine::SceneObject* current = _temp3DModel.get();
    // Relies on StartLoad naming the instance after its key. While a load is still running
    // `_temp3DModel` is null, so asking for the same key again restarts the load rather than
    // reusing it.
    if (current && current->name == key) {
        current->SetActive(true);
        if (g_overlay) g_overlay->Show(false);
        return;
    }
    ReplaceModel(key, parent);
}

// `parent` is held as a Ref because it may be destroyed while the load runs; it then reads as null
// and the model is instantiated without a parent.
engine::Routine AAManager::StartLoad(std::string s, engine::Ref<engine::Transform> parent) {
    Log::Info("StartLoad");
    // Stored in the member so that ReplaceModel and ReleaseHandle can release it. The loop polls a
    // local copy, which a later assignment to the member does not redirect.
    handle = Assets::LoadAsync<engine::SceneObject>(s);
    engine::Handle<engine::SceneObject> load = handle;
    while (!load.IsDone()) {
        if (g_overlay) g_overlay->SetProgress(load.PercentComplete());
        co_await engine::EndOfFrame();
    }
    // The overlay is closed before the result is looked at, so it also disappears when the load
    // failed.
    if (g_overlay) {
        g_overlay->SetProgress(1);
        g_overlay->Show(false);
    }
    std::shared_ptr<engine::SceneObject> model = load.Result();
    if (!model) co_return;  // the catalog has logged why
    engine::SceneObject* instance = engine::Instantiate(*model, parent ? parent->gameObject() : nullptr);
    if (!instance) co_return;
    instance->transform().localPosition = Get3DModelPos(s);
    instance->name = s;
    instance->SetActive(true);
    _temp3DModel = instance;
}

// Blocks on each model in turn; a failed key is skipped and the rest still load. The handle is
// released right after instantiation, so only the hidden instances remain, each named after its
// key. Failed keys are collected as "a,b," and logged in one line at the end, which is empty when
// none failed.
void AAManager::Load3DModels(const Entities::_3D::Root& _3droot, engine::Transform* parent) {
    std::string failures;
    if (_3droot.content) {
        for (const Entities::_3D::Content& c : *_3droot.content) {
            const std::string key = c.modelUrl.value_or("");
            auto h = Assets::LoadAsync<engine::SceneObject>(key);
            auto model = h.WaitForCompletion();
            if (!model) {
                failures += key + ",";
                Log::Error(Log::Outside(h.Error()));
                h.Release();
                continue;
            }
            engine::SceneObject* instance = engine::Instantiate(*model, parent ? parent->gameObject() : nullptr);
            h.Release();
            if (!instance) continue;
            instance->transform().localPosition = {0, 0, 0};
            instance->name = key;
            instance->SetActive(false);
        }
    }
    Log::Info(Log::Outside(failures));
}

// ---- textures ----

std::shared_ptr<engine::Texture> AAManager::GetCountryBlockTex(const std::string& name) {
    // Released before the next load, so at most one country texture handle is held. The new one
    // stays in the member after the return, until the next call or ReleaseHandle.
    if (esHandle.IsValid()) {
        Log::Info("释放资源");
        esHandle.Release();
    }
    esHandle = Assets::LoadAsync<engine::Texture>(name);
    return esHandle.WaitForCompletion();
}

std::shared_ptr<engine::Texture> AAManager::GetTex(const std::string& name) {
    auto h = Assets::LoadAsync<engine::Texture>(name);
    return h.WaitForCompletion();
}

void AAManager::GetTex(const std::string& name, TextureCallback success, int num) {
    if (auto it = disTex.find(num); it != disTex.end()) it->second.Release();
    auto h = Assets::LoadAsync<engine::Texture>(name);
    // Stored before the callback is attached, so a callback that runs at once already finds the
    // slot holding the new handle.
    disTex[num] = h;
    h.Completed([success = std::move(success)](const auto& done) {
        if (success) success(done.Result());
    });
}

void AAManager::ReleaseHandle() {
    Log::Info("释放资源");
    esHandle.Release();
    handle.Release();
    // The entries stay in the map after their release. A second call here, or a later GetTex on
    // the same slot, runs Release on them again and relies on that doing nothing.
    for (auto& [num, h] : disTex) h.Release();
}

// `p` is a deployment setting, never a scene value.
GLOBE_COMPONENT(AAManager);
