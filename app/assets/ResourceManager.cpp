/*
 * Loads the bundle files, hands out sprites from the atlases in them, places models in the scene
 * and runs the catalog update. The five public load routines share one coroutine, which fills a
 * bundle member and, for the picture bundles, its atlas. Sprite and model requests read those
 * members, so the matching load has to finish first. A model is placed twice, under two parents,
 * and a set of names decides whether a later request places it or only switches its visibility.
 * The catalog update works through engine::Assets alone and reports through two callbacks.
 */
#include "app/assets/ResourceManager.h"

#include <cstdio>
#include <filesystem>

#include "app/assets/AAManager.h"
#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Paths.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

ResourceManager* ResourceManager::Instance = nullptr;

namespace {

// A path is used as it stands only if it is absolute and exists; anything else is looked up in the
// packaged data. So "/models/earth.ab" goes to the packaged folder even where a leading slash
// makes a path absolute, unless that file really exists at the root. The error_code form of exists
// turns a failed check into "not there" instead of an exception.
std::string ResolveBundlePath(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::path(path).is_absolute() && std::filesystem::exists(path, ec)) return path;
    return engine::Paths::Packaged(path).string();
}

std::string Seconds(std::chrono::steady_clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", std::chrono::duration<double>(d).count());
    return text;
}

// Each direct child moves to `layer` and has every material drawn with `shader`.
void PrepareChildren(engine::SceneObject& instance, int layer, const std::shared_ptr<engine::Shader>& shader) {
    // The layer is set before the renderer test, so a child that draws nothing still moves. With a
    // null shader the materials keep the one they have. Grandchildren are not visited.
    for (const auto& child : instance.children()) {
        child->layer = layer;
        auto* renderer = child->GetComponent<engine::Renderer>();
        if (!renderer || !shader) continue;
        for (const auto& material : renderer->materials())
            if (material) material->SetShader(shader);
    }
}

}  // namespace

void ResourceManager::Awake() {
    Instance = this;
    _standardShader = engine::Shader::Find("Standard");
}

void ResourceManager::OnDestroy() {
    // If a second manager has already taken over Instance, the end of the older one must not clear
    // it.
    if (Instance == this) Instance = nullptr;
}

// `path` is taken by value because the coroutine goes on over several frames, after the caller's
// string may be gone. `bundle` and `atlas` point at members of this manager, which must therefore
// outlive the routine. The logged time includes the frames spent waiting and the atlas load.
engine::Routine ResourceManager::LoadBundle(std::string path, std::shared_ptr<engine::AssetBundle>& bundle,
                                            const char* atlasName, std::shared_ptr<engine::SpriteAtlas>* atlas,
                                            const char* message, bool logBundle) {
    auto started = std::chrono::steady_clock::now();
    auto load = engine::Assets::LoadBundleFromFileAsync(ResolveBundlePath(path));
    while (!load.IsDone()) co_await engine::NextFrame();
    bundle = load.Result();
    // Without a bundle the atlas member is left as it was, and later lookups report the sprites as
    // absent.
    if (atlasName && atlas && bundle) *atlas = bundle->LoadAsset<engine::SpriteAtlas>(atlasName);
    if (logBundle) Log::Info(bundle ? bundle->path() : "(none)");
    Log::Info(message + Seconds(std::chrono::steady_clock::now() - started));
}

engine::Routine ResourceManager::LoadEarthModelAb() {
    return LoadBundle(earthModelPath, earthModelAb, nullptr, nullptr, "earthModelAb加载时间：", true);
}
engine::Routine ResourceManager::Load3DModelAb() {
    return LoadBundle(_3dModelPath, _3dModelAb, nullptr, nullptr, "3dModel加载时间：", false);
}
engine::Routine ResourceManager::LoadEarthShowImgAb() {
    return LoadBundle(_earthShowImgPath, _earthShowImgAb, "earthShowImg_sa", &saEarthShowImg, "EarthShowImg加载时间：",
                      false);
}
engine::Routine ResourceManager::LoadModelImgUrlAb() {
    return LoadBundle(_modelImgUrlPath, _modelImgUrlAb, "modelImgUrl_sa", &saModelImgUrl, "modelImgUrl加载时间：",
                      false);
}
engine::Routine ResourceManager::LoadCoverImgAb() {
    return LoadBundle(_coverImgPath, _coverImgAb, "coverImg.sa", &saCoverImg, "coverImg加载时间：", false);
}

std::shared_ptr<engine::Sprite> ResourceManager::Lookup(const std::shared_ptr<engine::SpriteAtlas>& atlas,
                                                        const std::string& name) {
    // A null atlas, as before its bundle is loaded, ends in the same error line and null result as
    // an unknown name.
    std::shared_ptr<engine::Sprite> sprite = atlas ? atlas->GetSprite(name) : nullptr;
    if (!sprite) Log::Error(Log::Outside(name) + "不存在");
    return sprite;
}

std::shared_ptr<engine::Sprite> ResourceManager::GetEarthShowImg(const std::string& name) {
    return Lookup(saEarthShowImg, name);
}
std::shared_ptr<engine::Sprite> ResourceManager::GetModelImgUrl(const std::string& name) {
    return Lookup(saModelImgUrl, name);
}
std::shared_ptr<engine::Sprite> ResourceManager::GetCoverImg(const std::string& name) {
    return Lookup(saCoverImg, name);
}

// The first successful call loads the asset and makes both copies; later calls find the copies by
// name under their parents. Either parent may be unset, and the visibility of the other copy is
// still handled.
void ResourceManager::LoadModel(const std::string& name, bool hideModel, bool hideModelControl) {
    if (_3dModels.count(name)) {
        if (modelParent)
            if (engine::Transform* t = modelParent->Find(name)) t->gameObject()->SetActive(hideModel);
        engine::Transform* small = modelControlParent ? modelControlParent->Find(name) : nullptr;
        if (!small) return;
        small->gameObject()->SetActive(hideModelControl);
        return;
    }
    std::shared_ptr<engine::SceneObject> model =
        _3dModelAb ? _3dModelAb->LoadAsset<engine::SceneObject>(name) : nullptr;
    if (!model) {
        if (!_3dModelAb) Log::Error(Log::Outside(name) + "不存在");
        return;
    }
    // Recorded only once the asset is there, so a request made before the bundle was loaded can be
    // repeated later and still place the model.
    _3dModels.insert(name);

    engine::SceneObject* closeUp =
        engine::Instantiate(*model, modelParent ? modelParent->gameObject() : nullptr, false);
    if (closeUp) {
        PrepareChildren(*closeUp, layerModel, _standardShader);
        // The copy must carry the requested name, because later calls find it with Find(name)
        // under the parent.
        closeUp->name = name;
        closeUp->SetActive(hideModel);
    }
    engine::SceneObject* small =
        engine::Instantiate(*model, modelControlParent ? modelControlParent->gameObject() : nullptr, false);
    if (small) {
        // Here the copy's root takes the layer too, not only its children.
        small->layer = layerSmallModel;
        PrepareChildren(*small, layerSmallModel, _standardShader);
        small->name = name;
        small->SetActive(hideModelControl);
    }
}

// Each stage stops the run at its first failure, so a run that reaches its end calls just one of
// the two callbacks, once, if it is set. Locators finished before a failure stay downloaded; those
// after it are not tried.
engine::Routine ResourceManager::DoUpdateCatalogs(std::function<void()> onError, std::function<void()> onSucceed) {
    auto init = engine::Assets::InitializeAsync();
    co_await init;
    auto check = engine::Assets::CheckForCatalogUpdates();
    co_await check;
    if (check.Failed()) {
        if (onError) onError();
        Log::Error("CheckForCatalogUpdates Error\n" + Log::Outside(check.Error()));
        co_return;
    }
    std::vector<std::string> catalogs = *check.Result();
    if (catalogs.empty()) {
        Log::Info("无更新");
        if (onSucceed) onSucceed();
        co_return;
    }
    auto update = engine::Assets::UpdateCatalogs(catalogs);
    co_await update;
    if (update.Failed()) {
        if (onError) onError();
        Log::Error("UpdateCatalogs Error\n" + Log::Outside(update.Error()));
        co_return;
    }
    // Copied out before Release, since the loop below still needs the locators after the handle is
    // given up.
    std::vector<engine::ResourceLocator> locators = *update.Result();
    update.Release();
    for (const engine::ResourceLocator& locator : locators) {
        std::vector<std::string> keys = locator.Keys;
        auto size = engine::Assets::GetDownloadSizeAsync(keys);
        co_await size;
        if (size.Failed()) {
            if (onError) onError();
            Log::Error("GetDownloadSizeAsync Error\n" + Log::Outside(size.Error()));
            co_return;
        }
        int64_t bytes = *size.Result();
        Log::Info("download size : " + std::to_string(bytes));
        // Zero bytes means nothing is left to fetch for this locator, so the loop goes on to the
        // next.
        if (bytes <= 0) continue;
        auto download = engine::Assets::DownloadDependenciesAsync(keys);
        // Polled frame by frame instead of awaited, so that the progress can be logged on the way.
        while (!download.IsDone()) {
            char fraction[32];
            std::snprintf(fraction, sizeof fraction, "%.7G", double(download.PercentComplete()));
            Log::Info(std::string("已下载: ") + fraction);
            co_await engine::NextFrame();
        }
        if (download.Failed()) {
            if (onError) onError();
            Log::Error("DownloadDependenciesAsync Error\n" + Log::Outside(download.Error()));
            co_return;
        }
        Log::Info("下载完毕!");
        download.Release();
    }
    if (onSucceed) onSucceed();
}

// A decoding failure gives an empty Root, so callers can tell it from an empty configuration only
// by the error line.
Entities::Root ResourceManager::GetKNConfig() {
    DecodeResult<Entities::Root> r = AAManager::GetKNConfig();
    if (!r) {
        Log::Error("getExploreContent_KN: " + r.Error());
        return {};
    }
    return std::move(r).Value();
}

GLOBE_COMPONENT(ResourceManager, FIELD(modelParent), FIELD(modelControlParent), FIELD(layerSmallModel),
                FIELD(layerModel), FIELD(earthModelPath), FIELD(_3dModelPath), FIELD(_earthShowImgPath),
                FIELD(_modelImgUrlPath), FIELD(_coverImgPath));
