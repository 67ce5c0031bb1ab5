// The loading pipeline of the globe scene and the content update that may run before it.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/assets/AssetKeys.h"
#include "app/assets/CanvasDownload.h"
#include "app/content/SpriteID.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/startup/CrossPlatform.h"
#include "app/ui/SpriteGif.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/Network.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

using engine::Log;
using engine::SceneObject;

namespace {

// The file name without folder and extension: how pictures are named in the atlases.
std::string BaseName(const Entities::Text& path) {
    // Null text gives an empty name. Otherwise everything up to the last slash of either kind
    // goes, then everything from the last dot on: "a/b/flag.png" becomes "flag" and "x.y.png"
    // becomes "x.y". A dot in first place is kept, so ".png" stays ".png" instead of turning into
    // an empty name.
    if (!path) return {};
    std::string_view s = *path;
    size_t slash = s.find_last_of("/\\");
    if (slash != std::string_view::npos) s = s.substr(slash + 1);
    size_t dot = s.rfind('.');
    if (dot != std::string_view::npos && dot > 0) s = s.substr(0, dot);
    return std::string(s);
}

// A decimal-degree text as a 32-bit float; spaces around the number are allowed.
bool ParseDegrees(const Entities::Text& text, float& out) {
    if (!text) return false;
    const std::string& s = *text;
    // The text is trimmed at both ends because the check below demands that strtof stops exactly
    // at the end of t. Text that is blank throughout fails here.
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    size_t e = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(b, e - b + 1);
    char* end = nullptr;
    // strtof sets errno on a range error but does not reset it on success, so a value left by an
    // earlier call would otherwise reject a good number.
    errno = 0;
    float v = std::strtof(t.c_str(), &end);
    // Trailing characters ("12.5N"), out-of-range values and the words "nan" and "inf", which
    // strtof accepts, all fail. The caller's out keeps its old value on every failing path.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The quotes let a log line tell an empty or blank coordinate ("") from one that is missing
// (null).
std::string Shown(const Entities::Text& t) {
    return t ? "\"" + *t + "\"" : "null";
}

// True when the key's bytes still have to come over the network.
bool NeedsNetwork(const std::string& key) {
    const engine::Catalog& c = engine::Assets::CurrentCatalog();
    auto k = c.keys.find(key);
    // A key the catalog doesn't know, or one in a bundle that is not remote, counts as not needing
    // the network. Being offline then doesn't end the wait in WaitTracked; the handle's own
    // outcome does.
    if (k == c.keys.end()) return false;
    auto b = c.bundles.find(k->second.bundle);
    if (b == c.bundles.end() || !b->second.remote) return false;
    std::error_code ec;
    // The cached file is named by the bundle's hash, so a bundle with another hash is looked for
    // under another name and counts as still to fetch. The error_code overload reports a missing
    // folder as false instead of throwing.
    return !std::filesystem::is_regular_file(engine::Assets::CacheFolder() / (b->second.sha256 + ".bundle"), ec);
}

engine::MeshRenderer* RendererOf(const engine::Ref<SceneObject>& o) {
    return o ? o->GetComponent<engine::MeshRenderer>() : nullptr;
}

void Place(SceneObject& marker, engine::Vector3 p, float h) {
    // The marker is pushed outwards along its own direction from the parent's origin: p = (0, 0,
    // 2) with h = 0.06 ends at (0, 0, 2.06). A point practically at the origin has no direction,
    // so it stays at zero instead of being divided by a tiny length.
    float len = p.magnitude();
    engine::Vector3 d = len > 0.00001f ? p / len : engine::Vector3{0, 0, 0};
    marker.transform().localPosition = d * (len + h);
}

void AddFittedCollider(SceneObject& marker) {
    // The box takes its size from the sprite, so the sprite must be assigned before this is
    // called; without one the box gets default bounds. The sprite is flat, hence the fixed thin
    // depth. Sizes are in local units, and the marker's scale applies on top.
    auto* sr = marker.GetComponent<engine::SpriteRenderer>();
    engine::Bounds b = sr && sr->sprite ? sr->sprite->localBounds() : engine::Bounds{};
    auto* box = marker.AddComponent<engine::BoxCollider>();
    box->center = b.center;
    box->size = {b.size().x, b.size().y, 0.02f};
}

}  // namespace

void MainManager::BindScene() {
    // Instance is used unchecked here; Load tests it before calling.
    EarthPoints* ep = EarthPoints::Instance;
    SceneObject* globe = ep->gameObject();
    earth = globe;
    globe->transform().SetLocalEulerAngles({0, -180, 0});
    highlightEffect = globe->GetComponent<engine::HighlightEffect>();
    earthRenderer = globe->GetComponent<engine::MeshRenderer>();
    auto child = [globe](const char* path) -> SceneObject* {
        SceneObject* o = globe->FindChild(path);
        // A missing child is logged and yields null, and the callers below then skip what depends
        // on it, so an incomplete globe does not stop the binding.
        if (!o) Log::Error(std::string("地球下没有 ") + path);
        return o;
    };
    if (SceneObject* o = child("Trees")) transEarthTrees = &o->transform();
    if (SceneObject* o = child("Text")) transDaYangText = &o->transform();
    if (SceneObject* o = child("Text (1)/Others")) transXiaoYangText = &o->transform();
    earthOther = child("EarthOther");
    if (SceneObject* img = child("Img")) ep->Parent = &img->transform();
    ep->SpriteTemplate = spriteTemplate;
    // Emptied first so that binding again does not append the countries a second time.
    ep->transCountries.clear();
    SceneObject* gjxq = child("Gjxq");
    if (gjxq)
        for (int i = 0; i < gjxq->childCount(); ++i) ep->transCountries.emplace_back(&gjxq->GetChild(i)->transform());
    earthNight = child("EarthNight");
    earthLine = child("EarthLine");
    if (CamOp* cam = CamOp::Intance) {
        cam->_transEarth = &globe->transform();
        if (gjxq) cam->gjxq = &gjxq->transform();
    }
}

// The outcome comes back through ok, a reference into the caller's frame, so the caller must stay
// suspended on this routine until it ends, as Load does by awaiting it. The key is taken by value
// so that the text lives in this routine's own frame across the waits.
engine::Routine MainManager::WaitTracked(engine::Handle<void> h, std::string key, int step, bool& ok) {
    ok = false;
    loadStep = step;
    for (;;) {
        // Completion is tested before the network, so a load that has just finished succeeds even
        // if the connection has dropped since. A finished handle without a result leaves the loop
        // and is treated as a failure.
        if (h.IsDone()) {
            if (h.Result()) {
                ok = true;
                co_return;
            }
            break;
        }
        // Reachability is asked again on each pass. Being offline ends the wait only while the
        // bundle is still to be fetched; one already in the cache goes on loading.
        const bool reachable = engine::Network::Reachability() != engine::NetworkReachability::NotReachable;
        if (h.Failed() || (!reachable && NeedsNetwork(key))) break;
        if (CanvasDownload* cd = CanvasDownload::Instance) {
            engine::DownloadStatus ds = h.GetDownloadStatus();
            cd->UpdateProgress(ds, step, 5);
            // The download display stays as it is until a total above zero is known.
            if (ds.totalBytes > 0) cd->ShowDownload(true);
        }
        co_await engine::EndOfFrame();
    }
    // When the wait was given up for lack of a connection the handle may hold no error text, so
    // the message falls back to naming the network.
    Log::Error(key + " 加载失败: " + (h.Error().empty() ? std::string("没有网络") : h.Error()));
    loadFailed = true;
    if (CanvasDownload* cd = CanvasDownload::Instance) cd->DownloadFailed();
}

// Unlike WaitTracked, a failure is only logged: loadFailed stays untouched and the caller carries
// on with whatever Result gives.
engine::Routine MainManager::WaitUntracked(engine::Handle<void> h) {
    while (!h.IsDone()) {
        co_await engine::NextFrame();
        // Asked again after the frame, since the load may have finished in the meantime and its
        // progress is then no longer of interest.
        if (!h.IsDone()) Log::Info("加载进度: " + std::to_string(h.PercentComplete()));
    }
    if (!h.Result()) Log::Error("加载失败: " + h.Error());
}

void MainManager::CreateCountryMarkers(SceneObject* parent) {
    // This resets both marker groups, so it has to run before CreateItemMarkers, which fills the
    // remaining slots of group 0 without sizing that group itself.
    earthSprites.assign(2, {});
    const size_t knCount = knRoot.content ? knRoot.content->size() : 0;
    earthSprites[0].assign(knCount, {});
    earthSpritesEnabled[0].assign(knCount, true);
    // The slots and flags are sized before this exit, so lookups by category keep valid ranges
    // even when no country marker can be made. The count is tested first because front() on an
    // empty list is undefined.
    if (!knCount || !knRoot.content->front().allCountryData || !parent || !spriteCountryTemplate) return;
    // All countries share slot [0][0], the one slot that OnPathChanged scales with
    // spritesCountryScale.
    auto& slot = earthSprites[0][0];
    for (const Entities::AllCountryData& group : *knRoot.content->front().allCountryData) {
        if (!group.countryList) continue;
        for (const Entities::CountryList& country : *group.countryList) {
            float lng = 0, lat = 0;
            if (!ParseDegrees(country.lng, lng) || !ParseDegrees(country.lat, lat)) {
                Log::Error("国家 " + country.name.value_or("") + " 的坐标无效: " + Shown(country.lng) + "," +
                           Shown(country.lat));
                // A skipped country leaves no gap: with three countries and a bad second one, the
                // slot holds two markers. Positions in this slot therefore don't match positions
                // in the list.
                continue;
            }
            SceneObject* m = engine::Instantiate(*spriteCountryTemplate.get(), parent);
            Place(*m, EarthExtention::Conversion({lng, lat}), 0.06f);
            if (auto* sr = m->GetComponent<engine::SpriteRenderer>())
                sr->sprite = saCountry ? saCountry->GetSprite(BaseName(country.coverImg)) : nullptr;
            // The same form as in OnPathChanged, with a negative x and the factor k at scaleMax,
            // so the marker has a valid size before the first zoom change.
            m->transform().localScale = {-spritesCountryScale * scaleMax, spritesCountryScale * scaleMax, 1};
            // FindCountry looks markers up by this object name under Img/KN, so callers have to
            // pass the modelUrl text, not the country's name.
            m->name = country.modelUrl.value_or("");
            AddFittedCollider(*m);
            // The tag owns a copy of the record, so it does not depend on knRoot staying
            // unchanged.
            m->AddComponent<SpriteIDEarth>()->c = std::make_shared<const Entities::CountryList>(country);
            slot.emplace_back(m);
        }
    }
}

void MainManager::CreateItemMarkers(int group, const Entities::Root& root, int firstCategory, SceneObject* parent) {
    const size_t count = root.content ? root.content->size() : 0;
    // Only group 1 is sized here. Group 0 was sized by CreateCountryMarkers, and assigning it
    // again would drop the country markers in its first slot.
    if (group == 1) {
        earthSprites[1].assign(count, {});
        earthSpritesEnabled[1].assign(count, true);
    }
    if (!parent) return;
    // The tags share the decoded document, so each record keeps its identity.
    auto doc = std::make_shared<const Entities::Root>(root);
    // With firstCategory 1 the country slot is passed over. Null content gives a count of 0, so
    // the dereference inside the loop is not reached.
    for (size_t n = size_t(firstCategory); n < count; ++n) {
        const Entities::Content& cat = (*doc->content)[n];
        const size_t items = cat.allData ? cat.allData->size() : 0;
        auto& slot = earthSprites[size_t(group)][n];
        // Every item gets an entry, made or not, so position i in the slot stays equal to the
        // item's position in the data. Items skipped below leave a null, which is why loops over
        // the markers test each one.
        slot.assign(items, {});
        for (size_t i = 0; i < items; ++i) {
            const Entities::AllData& item = (*cat.allData)[i];
            const std::string name = item.name.value_or("");
            float lng = 0, lat = 0;
            if (!ParseDegrees(item.lng, lng) || !ParseDegrees(item.lat, lat)) {
                // A marker at a wrong place is worse than none.
                if (group == 0)
                    Log::Error(name + " 的坐标无法解析: lng=" + Shown(item.lng) + " lat=" + Shown(item.lat));
                else
                    Log::Warning(name + " 的坐标无法解析，未放置标记");
                continue;
            }
            const engine::Vector3 p = EarthExtention::Conversion({lng, lat});
            // Height grows linearly with altitude: hightOffset at 0, plus hightFactor for each
            // unit.
            const float h = hightOffset + hightFactor * float(item.altitude);
            const engine::Vector3 scale{-spritesScale * scaleMax, spritesScale * scaleMax, 1};
            SceneObject* m = nullptr;
            if (item.isDynamicDiagram != 0) {
                if (!spriteGifTemplate) continue;
                m = engine::Instantiate(*spriteGifTemplate.get(), parent);
                Place(*m, p, h);
                m->transform().localScale = scale;
                m->name = name;
                // A failure in here costs the marker its animation but not its existence: it is
                // still tagged and registered below. Group 1 logs the reason, group 0 does not.
                try {
                    int32_t speedOf = 5;
                    // In group 0 a name without a speed entry goes on to load its frames; in group
                    // 1 it throws before the atlas is requested.
                    if (!TryGetSpeed(name, speedOf) && group == 1)
                        throw std::out_of_range("The given key '" + name + "' was not present in the dictionary.");
                    auto handle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::FrameAtlas(item.earthShowImg.value_or("")));
                    // The handle is stored before the wait, so it is kept even when the load
                    // fails.
                    saHandles.push_back(handle);
                    // This blocks until the atlas is there instead of yielding, so the whole
                    // method runs within one step of Load.
                    auto atlas = handle.WaitForCompletion();
                    if (!atlas) throw std::runtime_error(handle.Error());
                    auto* gif = m->GetComponent<SpriteGif>();
                    if (!gif) throw std::runtime_error("spriteGifTemplate has no SpriteGif");
                    gif->Play(atlas, speedOf);
                } catch (const std::exception& e) {
                    if (group == 1) Log::Error(e.what());
                }
            } else {
                if (!spriteTemplate) continue;
                m = engine::Instantiate(*spriteTemplate.get(), parent);
                if (auto* sr = m->GetComponent<engine::SpriteRenderer>())
                    sr->sprite = saEarthCommon ? saEarthCommon->GetSprite(BaseName(item.earthShowImg)) : nullptr;
                Place(*m, p, h);
                m->transform().localScale = scale;
                m->name = name;
                // Comes after the sprite is set, since the box is measured from it.
                AddFittedCollider(*m);
            }
            auto* tag = m->AddComponent<SpriteID>();
            // The pointer aims at this one item but shares ownership of doc, so the whole document
            // lives for as long as any tag refers to it.
            tag->allData = std::shared_ptr<const Entities::AllData>(doc, &item);
            tag->index1 = group;
            tag->index2 = int32_t(n);
            tag->index3 = int32_t(i);
            slot[i] = m;
            // A repeated explainId overwrites the earlier entry. Group 1 is built after group 0,
            // so where both use the same id FindSprite returns the group 1 marker.
            dicEartSprite[item.explainId] = m;
        }
    }
}

void MainManager::LoadRoutes() {
    if (!lineRoot.content) return;
    for (const Entities::Line::Content& route : *lineRoot.content) {
        if (route.state != 1) continue;
        auto handle = engine::Assets::LoadAsync<SceneObject>(AssetKeys::Line(route.id));
        goHandles.push_back(handle);
        // Routes load one after another, each blocking until it is done. A route that fails is
        // logged and the rest still load.
        auto tmpl = handle.WaitForCompletion();
        if (!tmpl) {
            Log::Error(AssetKeys::Line(route.id) + " 加载失败: " + handle.Error());
            continue;
        }
        if (LineManager::Instance)
            LineManager::Instance->AddLine(*tmpl);
        else
            Log::Error("LineManager 为空！");
    }
}

engine::Routine MainManager::Load() {
    // State is reset at the start, so a failure recorded by an earlier run does not carry over
    // into this one.
    loadStep = 0;
    loadFailed = loadDone = false;
    // 1. The globe and its scene contract.
    if (!EarthPoints::Instance) {
        Log::Error("EarthPoints 为空！地球不存在");
        loadFailed = true;
        if (CanvasDownload::Instance) CanvasDownload::Instance->DownloadFailed();
        co_return;
    }
    BindScene();
    co_await engine::NextFrame();

    // 2. The host hears that the view is up before anything heavy loads.
    if (CrossPlatform::Instance)
        CrossPlatform::Instance->LoadSuccess();
    else
        Log::Error("CrossPlatform 为空！");
    bool ok = false;
    earthMainTexHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthMainTex);
    co_await WaitTracked(earthMainTexHandle.As<void>(), AssetKeys::EarthMainTex, 1, ok);
    // WaitTracked has already logged the failure and told the download screen, so Load just ends
    // here and at the later checks, with loadDone still false.
    if (!ok) co_return;
    std::shared_ptr<engine::Material> globeMat = earthRenderer ? earthRenderer->sharedMaterial() : nullptr;
    if (globeMat) globeMat->SetTexture("_MainTex", earthMainTexHandle.Result());

    // 3. The untracked surface textures.
    earthSecondTexHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthSecondTex);
    co_await WaitUntracked(earthSecondTexHandle.As<void>());
    if (globeMat) globeMat->SetTexture("_SecondTex", earthSecondTexHandle.Result());
    earthMaskMapHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthMaskMap);
    co_await WaitUntracked(earthMaskMapHandle.As<void>());
    if (globeMat) globeMat->SetTexture("_MaskMap", earthMaskMapHandle.Result());
    earthEarthNightHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthNight);
    co_await WaitUntracked(earthEarthNightHandle.As<void>());
    if (auto* night = RendererOf(earthNight); night && night->sharedMaterial())
        night->sharedMaterial()->SetTexture("_BaseMap", earthEarthNightHandle.Result());

    // 4, 5. Flags, then the country lists.
    saCountryHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saCountry);
    co_await WaitTracked(saCountryHandle.As<void>(), AssetKeys::saCountry, 2, ok);
    if (!ok) co_return;
    // Must be set before the country markers are made: they take their sprite from it once, at
    // creation, and would stay without a picture otherwise.
    saCountry = saCountryHandle.Result();
    if (UIMain* ui = UIMain::Instance) {
        ui->LoadCountryList();
        ui->LoadCountryLargeList();
    }

    // 6. Countries.
    SceneObject* kn = earth ? earth->FindChild("Img/KN") : nullptr;
    SceneObject* sc = earth ? earth->FindChild("Img/SC") : nullptr;
    CreateCountryMarkers(kn);

    // 7. Item pictures.
    saCommonHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saCommon);
    co_await WaitTracked(saCommonHandle.As<void>(), AssetKeys::saCommon, 3, ok);
    if (!ok) co_return;
    saCommon = saCommonHandle.Result();
    saEarthCommonHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saEarthCommon);
    co_await WaitTracked(saEarthCommonHandle.As<void>(), AssetKeys::saEarthCommon, 4, ok);
    if (!ok) co_return;
    // The item markers take their pictures from this atlas while they are built, so this step
    // cannot move below them.
    saEarthCommon = saEarthCommonHandle.Result();

    // 8, 9. Knowledge items from the second category on; every scenic category.
    CreateItemMarkers(0, knRoot, 1, kn);
    CreateItemMarkers(1, scRoot, 0, sc);

    // 10, 11. Route pictures, then the routes.
    saLineHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saLine);
    co_await WaitTracked(saLineHandle.As<void>(), AssetKeys::saLine, 5, ok);
    if (!ok) co_return;
    saLine = saLineHandle.Result();
    LoadRoutes();

    // 12. The 3D list.
    sa3DHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::sa3D);
    co_await WaitUntracked(sa3DHandle.As<void>());
    // Set before the 3D list is loaded, because Get3DSprite returns null until then.
    sa3D = sa3DHandle.Result();
    if (UIMain* ui = UIMain::Instance) ui->Load3DList(_3dRoot);

    // 13. The ocean and sea label materials, shown as the cross-fade stands.
    auto labelMaterial = [](const engine::Ref<engine::Transform>& root, const char* path) {
        engine::Transform* t = root ? root->Find(path) : nullptr;
        auto* text = t ? t->gameObject()->GetComponent<engine::TextMesh>() : nullptr;
        return text ? text->sharedMaterial() : nullptr;
    };
    // Update does nothing while mDaYang is null, so this assignment is also what lets the label
    // cross-fade begin.
    mDaYang = labelMaterial(transDaYangText, "beibingyang/Text (LBL)");
    mXiaoYang = labelMaterial(transXiaoYangText, "baimuda/Text (LBL)");
    if (mDaYang) mDaYang->SetColor("_FaceColor", {1, 1, 1, fC1});
    if (mXiaoYang) mXiaoYang->SetColor("_FaceColor", {1, 1, 1, fC2});

    // 14 - 17. Alive: the globe turns, the menus exist, the switches follow, the screen goes.
    if (CamOp::Intance) CamOp::Intance->IsModleContinuousRotate = true;
    if (UIMain* ui = UIMain::Instance) ui->Init();
    // The main UI's start makes the stored switches the live ones and starts the music they allow.
    if (audioManager) {
        audioManager->LoadStoredSwitches();
        audioManager->PlayBgm(audioManager->Bgm);
    }
    // The request goes out a second later, and its answer then replaces the stored switches
    // applied just above.
    Invoke([this] { AudioRequest(); }, 1.0f, "AudioRequest");
    if (CanvasDownload* cd = CanvasDownload::Instance) cd->gameObject()->SetActive(false);
    // Reached only when every tracked load succeeded; the untracked ones may have failed.
    loadDone = true;
    Log::Info("加载完成");
}

void MainManager::CheckUpdate() {
    try {
        auto text = [](const char* key) {
            auto h = engine::Assets::LoadAsync<engine::TextAsset>(key);
            auto t = h.WaitForCompletion();
            if (!t) throw std::runtime_error(std::string(key) + ": " + h.Error());
            // The text is copied out because the asset is released before the string is used.
            std::string s = t->text;
            h.Release();
            return s;
        };
        // Turns a failed result into an exception, so the first bad document ends the sequence.
        // Documents decoded before it have already replaced their members, and those after it keep
        // their previous content.
        auto take = [](auto result) {
            if (!result) throw std::runtime_error(result.Error());
            return std::move(result).Value();
        };
        _3dRoot = take(AAManager::Get3DConfig(text(AssetKeys::get3DList)));
        knRoot = take(AAManager::GetKNConfig(text(AssetKeys::getExploreContent_KN)));
        scRoot = take(AAManager::GetSCConfig(text(AssetKeys::getExploreContent_SC)));
        moon = take(AAManager::GetMoonConfig(text(AssetKeys::getExploreContent_MOON)));
        updateList.clear();
        std::string list = text(AssetKeys::CheckUpdate);
        size_t start = 0;
        // Empty pieces are dropped: "a,,b" gives "a" at 0, nothing at 2 and "b" at 3, then start
        // becomes 5, past the size of 4, and the loop ends.
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos) comma = list.size();
            if (comma > start) updateList.push_back(list.substr(start, comma - start));
            start = comma + 1;
        }
    } catch (const std::exception& e) {
        Log::Error(e.what());
        if (CanvasDownload::Instance) CanvasDownload::Instance->DownloadFailed();
    }
    // The documents above are read synchronously, so they are in place before this routine can
    // start Load, which builds the markers from them.
    StartRoutine(DoUpdate());
}

engine::Routine MainManager::DoUpdate() {
    updateSizeList.clear();
    // The index moves on only when a key is kept, because erasing shifts the next key into the
    // same position. Afterwards updateSizeList[i] is the size for updateList[i].
    for (size_t i = 0; i < updateList.size();) {
        auto size = engine::Assets::GetDownloadSizeAsync({updateList[i]});
        co_await size;
        auto bytes = size.Result();
        // A size that could not be obtained is handled like a size of zero: the key leaves the
        // list and is not downloaded here.
        if (!bytes || *bytes <= 0) {
            updateList.erase(updateList.begin() + long(i));
        } else {
            updateSizeList.push_back(*bytes);
            ++i;
        }
        size.Release();
    }
    std::string joined;
    for (size_t i = 0; i < updateList.size(); ++i) joined += (i ? "," : "") + updateList[i];
    Log::Info(joined);
    if (updateList.empty()) {
        Log::Info("没有更新");
        StartRoutine(Load());
        co_return;
    }
    for (const std::string& key : updateList) {
        auto op = engine::Assets::DownloadDependenciesAsync({key});
        while (!op.IsDone()) {
            Log::Info(key + "已下载: " + std::to_string(op.PercentComplete()));
            co_await engine::NextFrame();
        }
        if (op.Failed()) {
            Log::Error(key + " DownloadDependenciesAsync Error：" + op.Error() + op.Error());
            op.Release();
            co_return;
        }
        op.Release();
        Log::Info(key + "下载完毕!");
    }
    // The globe starts loading only after the last key has been downloaded, since the loop above
    // waits for each one in turn.
    StartRoutine(Load());
}
