/*
 * Brings the globe view up in a fixed order and leaves what it loads in the MainManager held as
 * _mm. Run drives it as a coroutine: it binds the scene objects, starts the main loads together,
 * then takes their results one by one, placing countries, items and routes as the pictures they
 * need arrive, and ends in ComeAlive. Tracked waits stop the run when they fail; untracked ones
 * log the failure and let it go on. Run reads the decoded documents already in _mm; ReadUpdateList
 * is what fills them, and DownloadUpdates works through the key list that ReadUpdateList leaves.
 */
#include "app/main/LoadingPipeline.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "app/assets/AAManager.h"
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
    // An absent text gives an empty name. Both kinds of slash count as folder marks, and just the
    // last extension goes: "a/b.c.png" gives "b.c". A dot in first place is kept, so ".png" stays
    // ".png" instead of becoming empty.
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
    // `out` is written on success alone, so a caller's default survives a bad text.
    if (!text) return false;
    const std::string& s = *text;
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    size_t e = s.find_last_not_of(" \t\r\n");
    std::string t = s.substr(b, e - b + 1);
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it, so an older error would otherwise
    // reject a good number.
    errno = 0;
    float v = std::strtof(t.c_str(), &end);
    // The number must fill the whole trimmed text: " 12.5 " gives 12.5, while "12.5N" stops at the
    // N and is refused. The words "nan" and "inf" parse to their end, which is why the finite test
    // is needed as well.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// The missing quotes tell an absent text (null) from an empty one ("") in the log.
std::string Shown(const Entities::Text& t) {
    // Document text, so it is escaped for the log line it goes into.
    return t ? "\"" + Log::Outside(*t) + "\"" : "null";
}

// True when the key's bytes still have to come over the network.
bool NeedsNetwork(const std::string& key) {
    // Follows the key to its bundle and looks for that bundle's file in the cache. A key or bundle
    // the catalog does not know gives false, so the caller keeps waiting for the load's own
    // verdict instead of blaming the network.
    const engine::Catalog& c = engine::Assets::CurrentCatalog();
    auto k = c.keys.find(key);
    if (k == c.keys.end()) return false;
    auto b = c.bundles.find(k->second.bundle);
    if (b == c.bundles.end() || !b->second.remote) return false;
    std::error_code ec;
    // The cached file is named by the content hash, so a bundle whose content has changed does not
    // match its older copy. The error_code form does not throw; a path that cannot be examined
    // counts as not cached.
    return !std::filesystem::is_regular_file(engine::Assets::CacheFolder() / (b->second.sha256 + ".bundle"), ec);
}

engine::MeshRenderer* RendererOf(const engine::Ref<SceneObject>& o) {
    return o ? o->GetComponent<engine::MeshRenderer>() : nullptr;
}

void Place(SceneObject& marker, engine::Vector3 p, float h) {
    float len = p.magnitude();
    engine::Vector3 d = len > 0.00001f ? p / len : engine::Vector3{0, 0, 0};
    marker.transform().localPosition = d * (len + h);
}

// A still marker's tap area is its picture: the template's box is fitted to the picture it
// shows (flags differ in width). Without a picture the template's size stays. (An animated
// marker gets its box from its first frame.)
void AddFittedCollider(SceneObject& marker) {
    // Call this after the sprite is set, since the box is measured once from the picture present
    // now. A box the template already carries is reused, so the marker does not get a second one.
    auto* box = marker.GetComponent<engine::BoxCollider>();
    if (!box) box = marker.AddComponent<engine::BoxCollider>();
    auto* sr = marker.GetComponent<engine::SpriteRenderer>();
    if (!sr || !sr->sprite) return;
    const engine::Bounds b = sr->sprite->localBounds();
    box->center = b.center;
    box->size = {b.size().x, b.size().y, 0.02f};
}

// The text of a configuration key, released again once read; false with the reason.
bool ReadText(const char* key, std::string& text, std::string& error) {
    // Blocks until the asset is there. The text is copied out before the handle is released, so
    // the caller's string does not depend on the asset staying loaded.
    auto h = engine::Assets::LoadAsync<engine::TextAsset>(key);
    auto t = h.WaitForCompletion();
    if (!t) {
        error = std::string(key) + ": " + h.Error();
        return false;
    }
    text = t->text;
    h.Release();
    return true;
}

// The decoded document into its field; false with the decoder's reason.
template <class T>
bool Take(T& field, DecodeResult<T> result, std::string& error) {
    // The field is replaced only when decoding succeeded, so a bad document leaves the former
    // content in place.
    if (!result) {
        error = result.Error();
        return false;
    }
    field = std::move(result).Value();
    return true;
}

}  // namespace

// Only a missing EarthPoints stops the load. A missing child is logged and the run goes on, so the
// code that uses these references later has to test them. For Trees and the two Text roots the old
// value stays; earthOther, earthNight and earthLine become null.
bool LoadingPipeline::BindScene() {
    EarthPoints* ep = EarthPoints::Instance;
    if (!ep) {
        Log::Error("EarthPoints 为空！地球不存在");
        _mm.loadFailed = true;
        if (CanvasDownload::Instance) CanvasDownload::Instance->DownloadFailed();
        return false;
    }
    SceneObject* globe = ep->gameObject();
    _mm.earth = globe;
    globe->transform().SetLocalEulerAngles({0, -180, 0});
    _mm.highlightEffect = globe->GetComponent<engine::HighlightEffect>();
    _mm.earthRenderer = globe->GetComponent<engine::MeshRenderer>();
    auto child = [globe](const char* path) -> SceneObject* {
        SceneObject* o = globe->FindChild(path);
        if (!o) Log::Error(std::string("地球下没有 ") + path);
        return o;
    };
    if (SceneObject* o = child("Trees")) _mm.transEarthTrees = &o->transform();
    if (SceneObject* o = child("Text")) _mm.transDaYangText = &o->transform();
    if (SceneObject* o = child("Text (1)/Others")) _mm.transXiaoYangText = &o->transform();
    _mm.earthOther = child("EarthOther");
    if (SceneObject* img = child("Img")) ep->Parent = &img->transform();
    ep->SpriteTemplate = _mm.spriteTemplate;
    // Emptied first, so a second run does not list the countries twice.
    ep->transCountries.clear();
    SceneObject* gjxq = child("Gjxq");
    if (gjxq)
        for (int i = 0; i < gjxq->childCount(); ++i) ep->transCountries.emplace_back(&gjxq->GetChild(i)->transform());
    _mm.earthNight = child("EarthNight");
    _mm.earthLine = child("EarthLine");
    if (CamOp* cam = CamOp::Intance) {
        cam->_transEarth = &globe->transform();
        if (gjxq) cam->gjxq = &gjxq->transform();
    }
    return true;
}

// A routine has no return value here, so the outcome goes out through `ok`. It is written after
// suspensions, which means the caller's variable must live until the routine ends; Run keeps it in
// its own coroutine frame. The handle and key are taken by value for the same reason.
engine::Routine LoadingPipeline::WaitTracked(engine::Handle<void> h, std::string key, int step, bool& ok) {
    ok = false;
    _mm.loadStep = step;
    for (;;) {
        // Completion is tested before the network, so a load that has finished still counts when
        // the connection has gone since. Finished without a result is a failure.
        if (h.IsDone()) {
            if (h.Result()) {
                ok = true;
                co_return;
            }
            break;
        }
        const bool reachable = engine::Network::Reachability() != engine::NetworkReachability::NotReachable;
        // Being offline ends the wait only when the key's bundle is remote and not in the cache; a
        // cached or local one may finish without a network.
        if (h.Failed() || (!reachable && NeedsNetwork(key))) break;
        if (CanvasDownload* cd = CanvasDownload::Instance) {
            engine::DownloadStatus ds = h.GetDownloadStatus();
            cd->UpdateProgress(ds, step, 5);
            // The download screen is asked for once there is a byte total, so a load that reports
            // nothing to fetch does not bring it up.
            if (ds.totalBytes > 0) cd->ShowDownload(true);
        }
        co_await engine::EndOfFrame();
    }
    // The "no network" text stands in when the handle has no error of its own, as when the wait
    // was given up before the load itself had failed.
    Log::Error(key + " 加载失败: " + (h.Error().empty() ? std::string("没有网络") : h.Error()));
    _mm.loadFailed = true;
    if (CanvasDownload* cd = CanvasDownload::Instance) cd->DownloadFailed();
}

// A failure is logged and not passed on; the caller continues with whatever the handle's Result()
// gives.
engine::Routine LoadingPipeline::WaitUntracked(engine::Handle<void> h) {
    while (!h.IsDone()) {
        co_await engine::NextFrame();
        // Asked again because the load may have finished during the frame just waited.
        if (!h.IsDone()) Log::Info("加载进度: " + std::to_string(h.PercentComplete()));
    }
    if (!h.Result()) Log::Error("加载失败: " + h.Error());
}

// Countries take the place of knowledge category 0, so they go into earthSprites[0][0]. The tables
// are sized before the early return because CreateItemMarkers indexes earthSprites[0] for the
// other knowledge categories without sizing it, even when no country could be placed.
void LoadingPipeline::CreateCountryMarkers(SceneObject* parent) {
    MainManager& mm = _mm;
    mm.earthSprites.assign(2, {});
    const size_t knCount = mm.knRoot.content ? mm.knRoot.content->size() : 0;
    mm.earthSprites[0].assign(knCount, {});
    mm.earthSpritesEnabled[0].assign(knCount, true);
    if (!knCount || !mm.knRoot.content->front().allCountryData || !parent || !mm.spriteCountryTemplate) return;
    auto& slot = mm.earthSprites[0][0];
    // The groups are flattened into one list. A country with bad coordinates leaves no gap, so a
    // position in `slot` is not the country's position in the document.
    for (const Entities::AllCountryData& group : *mm.knRoot.content->front().allCountryData) {
        if (!group.countryList) continue;
        for (const Entities::CountryList& country : *group.countryList) {
            float lng = 0, lat = 0;
            if (!ParseDegrees(country.lng, lng) || !ParseDegrees(country.lat, lat)) {
                Log::Error("国家 " + Log::Outside(country.name.value_or("")) + " 的坐标无效: " + Shown(country.lng) +
                           "," + Shown(country.lat));
                continue;
            }
            SceneObject* m = engine::Instantiate(*mm.spriteCountryTemplate.get(), parent);
            Place(*m, EarthExtention::Conversion({lng, lat}), 0.06f);
            if (auto* sr = m->GetComponent<engine::SpriteRenderer>())
                sr->sprite = mm.saCountry ? mm.saCountry->GetSprite(BaseName(country.coverImg)) : nullptr;
            m->transform().localScale = {-mm.spritesCountryScale * mm.scaleMax, mm.spritesCountryScale * mm.scaleMax,
                                         1};
            m->name = country.modelUrl.value_or("");
            AddFittedCollider(*m);
            // The tag gets its own copy of the record, so it does not depend on knRoot staying
            // unchanged.
            m->AddComponent<SpriteIDEarth>()->c = std::make_shared<const Entities::CountryList>(country);
            slot.emplace_back(m);
        }
    }
}

// Returns an empty string on success, else the reason; the caller decides whether the reason is
// worth a log line.
std::string LoadingPipeline::Animate(SceneObject& m, const Entities::AllData& item, int group) {
    const std::string name = item.name.value_or("");
    // Knowledge items missing from the speed table run at the default speed.
    int32_t speedOf = 5;
    // The lookup stands first in the condition so that it runs for both groups; testing the group
    // first would leave knowledge items without their speed from the table. A scenic spot missing
    // from the table stops here, before its atlas is loaded.
    if (!_mm.TryGetSpeed(name, speedOf) && group == 1)
        return "The given key '" + name + "' was not present in the dictionary.";
    auto handle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::FrameAtlas(item.earthShowImg.value_or("")));
    // Kept before the wait, so the handle is on the list whether or not the load succeeds.
    _mm.saHandles.push_back(handle);
    // Blocks until the atlas is in, once for each animated marker.
    auto atlas = handle.WaitForCompletion();
    if (!atlas) return handle.Error();
    // The markers share a few pages, packaged at the size a marker shows them. A page is decoded
    // when the first of its markers comes into view (MarkerHorizon), on the decode workers.
    auto* gif = m.GetComponent<SpriteGif>();
    if (!gif) return "spriteGifTemplate has no SpriteGif";
    gif->Play(atlas, speedOf);
    return {};
}

// Group 0 is knowledge, group 1 scenic spots. Group 1 gets its tables here, while those of group 0
// must already have been sized by CreateCountryMarkers. Categories before firstCategory are left
// alone: knowledge starts at 1 because 0 holds the countries.
void LoadingPipeline::CreateItemMarkers(int group, const Entities::Root& root, int firstCategory, SceneObject* parent) {
    MainManager& mm = _mm;
    const size_t count = root.content ? root.content->size() : 0;
    if (group == 1) {
        mm.earthSprites[1].assign(count, {});
        mm.earthSpritesEnabled[1].assign(count, true);
    }
    if (!parent) return;
    // The tags share the decoded document, so each record keeps its identity.
    auto doc = std::make_shared<const Entities::Root>(root);
    for (size_t n = size_t(firstCategory); n < count; ++n) {
        const Entities::Content& cat = (*doc->content)[n];
        const size_t items = cat.allData ? cat.allData->size() : 0;
        auto& slot = mm.earthSprites[size_t(group)][n];
        // One null entry for each item, so a skipped item leaves a null in its place and position
        // i still means item i. Readers of the table must expect nulls.
        slot.assign(items, {});
        for (size_t i = 0; i < items; ++i) {
            const Entities::AllData& item = (*cat.allData)[i];
            const std::string name = item.name.value_or("");
            float lng = 0, lat = 0;
            if (!ParseDegrees(item.lng, lng) || !ParseDegrees(item.lat, lat)) {
                // A marker at a wrong place is worse than none.
                if (group == 0)
                    Log::Error(Log::Outside(name) + " 的坐标无法解析: lng=" + Shown(item.lng) +
                               " lat=" + Shown(item.lat));
                else
                    Log::Warning(Log::Outside(name) + " 的坐标无法解析，未放置标记");
                continue;
            }
            const engine::Vector3 p = EarthExtention::Conversion({lng, lat});
            // The height grows linearly with the altitude: an offset of 0.1, a factor of 0.01 and
            // an altitude of 50, for example, would give 0.1 + 0.5 = 0.6 above the point.
            const float h = mm.hightOffset + mm.hightFactor * float(item.altitude);
            const engine::Vector3 scale{-mm.spritesScale * mm.scaleMax, mm.spritesScale * mm.scaleMax, 1};
            SceneObject* m = nullptr;
            if (item.isDynamicDiagram != 0) {
                if (!mm.spriteGifTemplate) continue;
                m = engine::Instantiate(*mm.spriteGifTemplate.get(), parent);
                // Placed, scaled and named before the animation is tried, so a marker whose frames
                // cannot be loaded still stands in its place and gets its tag below.
                Place(*m, p, h);
                m->transform().localScale = scale;
                m->name = name;
                // A still knowledge marker is left without a word; a still scenic spot is reported.
                if (std::string error = Animate(*m, item, group); !error.empty() && group == 1) Log::Error(error);
            } else {
                if (!mm.spriteTemplate) continue;
                m = engine::Instantiate(*mm.spriteTemplate.get(), parent);
                if (auto* sr = m->GetComponent<engine::SpriteRenderer>())
                    sr->sprite = mm.saEarthCommon ? mm.saEarthCommon->GetSprite(BaseName(item.earthShowImg)) : nullptr;
                Place(*m, p, h);
                m->transform().localScale = scale;
                m->name = name;
                AddFittedCollider(*m);
            }
            auto* tag = m->AddComponent<SpriteID>();
            // This shared_ptr points at the one item but shares ownership of the whole document
            // copy, so the record stays valid as long as a tag refers to it, without a copy for
            // each marker.
            tag->allData = std::shared_ptr<const Entities::AllData>(doc, &item);
            // The three indices are the marker's address: earthSprites[index1][index2][index3].
            tag->index1 = group;
            tag->index2 = int32_t(n);
            tag->index3 = int32_t(i);
            slot[i] = m;
            // Both groups write to this one map by explainId. When an id comes up again, the later
            // marker takes the entry and the earlier one is still found through its slot.
            mm.dicEartSprite[item.explainId] = m;
        }
    }
}

// Routes whose state is not 1 are passed over. The others load one after another, each blocking,
// in document order; a route that fails is logged and the next one is tried.
void LoadingPipeline::LoadRoutes() {
    if (!_mm.lineRoot.content) return;
    for (const Entities::Line::Content& route : *_mm.lineRoot.content) {
        if (route.state != 1) continue;
        auto handle = engine::Assets::LoadAsync<SceneObject>(AssetKeys::Line(route.id));
        // Kept on the list before the wait, so a failed route's handle is there too.
        _mm.goHandles.push_back(handle);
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

void LoadingPipeline::ComeAlive() {
    MainManager& mm = _mm;
    if (CamOp::Intance) CamOp::Intance->IsModleContinuousRotate = true;
    if (UIMain* ui = UIMain::Instance) ui->Init();
    // The main UI's start makes the stored switches the live ones and starts the music they allow.
    if (mm.audioManager) {
        // The stored switches must be live before the music is asked for, or PlayBgm would go by
        // the values from before.
        mm.audioManager->LoadStoredSwitches();
        mm.audioManager->PlayBgm(mm.audioManager->Bgm);
    }
    // The lambda holds a reference to the manager, not to this pipeline, and is queued on that
    // same manager.
    mm.Invoke([&mm] { mm.AudioRequest(); }, 1.0f, "AudioRequest");
    if (CanvasDownload* cd = CanvasDownload::Instance) cd->gameObject()->SetActive(false);
    // Set last, so whoever sees loadDone finds the menus, the music and the closed download screen
    // already dealt with.
    mm.loadDone = true;
    Log::Info("加载完成");
}

// Each early co_return leaves loadDone false, with loadFailed set by BindScene or WaitTracked. The
// flags are reset here so that a new run does not start with an old failure.
engine::Routine LoadingPipeline::Run() {
    MainManager& mm = _mm;
    mm.loadStep = 0;
    mm.loadFailed = mm.loadDone = false;
    // 1. The globe and its scene contract.
    if (!BindScene()) co_return;
    co_await engine::NextFrame();

    // 2. The host hears that the view is up before anything heavy loads.
    if (CrossPlatform::Instance)
        CrossPlatform::Instance->LoadSuccess();
    else
        Log::Error("CrossPlatform 为空！");
    // Every load starts now and the steps below take them in their order: the local bundles
    // then finish in one pump, instead of one frame (a whole redraw) per step; the order the
    // steps are shown and fail in stays the same.
    mm.earthMainTexHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthMainTex);
    mm.earthSecondTexHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthSecondTex);
    mm.earthMaskMapHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthMaskMap);
    mm.earthEarthNightHandle = engine::Assets::LoadAsync<engine::Texture>(AssetKeys::EarthNight);
    mm.saCountryHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saCountry);
    // The flags are drawn as soon as the countries are placed: their page decodes on the decode
    // workers from the moment it is loaded (nothing when the splash already started it).
    mm.saCountryHandle.Completed([](const engine::Handle<engine::SpriteAtlas>& h) {
        if (auto atlas = h.Result(); atlas && atlas->texture()) atlas->texture()->DecodeInBackground();
    });
    mm.saCommonHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saCommon);
    mm.saEarthCommonHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saEarthCommon);
    mm.saLineHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::saLine);
    mm.sa3DHandle = engine::Assets::LoadAsync<engine::SpriteAtlas>(AssetKeys::sa3D);
    // One flag serves the tracked waits in turn; WaitTracked clears it on entry, so an earlier
    // success cannot carry over.
    bool ok = false;
    co_await WaitTracked(mm.earthMainTexHandle.As<void>(), AssetKeys::EarthMainTex, 1, ok);
    if (!ok) co_return;
    // The three surface textures go onto this one material. Without a renderer or material they
    // are skipped and the run still goes on.
    std::shared_ptr<engine::Material> globeMat = mm.earthRenderer ? mm.earthRenderer->sharedMaterial() : nullptr;
    if (globeMat) globeMat->SetTexture("_MainTex", mm.earthMainTexHandle.Result());

    // 3. The untracked surface textures.
    co_await WaitUntracked(mm.earthSecondTexHandle.As<void>());
    if (globeMat) globeMat->SetTexture("_SecondTex", mm.earthSecondTexHandle.Result());
    co_await WaitUntracked(mm.earthMaskMapHandle.As<void>());
    if (globeMat) globeMat->SetTexture("_MaskMap", mm.earthMaskMapHandle.Result());
    co_await WaitUntracked(mm.earthEarthNightHandle.As<void>());
    if (auto* night = RendererOf(mm.earthNight); night && night->sharedMaterial())
        night->sharedMaterial()->SetTexture("_BaseMap", mm.earthEarthNightHandle.Result());

    // 4, 5. Flags, then the country lists.
    co_await WaitTracked(mm.saCountryHandle.As<void>(), AssetKeys::saCountry, 2, ok);
    if (!ok) co_return;
    // Set before the lists and markers are built: CreateCountryMarkers takes its flags from
    // saCountry and would give the markers no picture while it is null.
    mm.saCountry = mm.saCountryHandle.Result();
    if (UIMain* ui = UIMain::Instance) {
        ui->LoadCountryList();
        ui->LoadCountryLargeList();
    }

    // 6. Countries.
    SceneObject* kn = mm.earth ? mm.earth->FindChild("Img/KN") : nullptr;
    SceneObject* sc = mm.earth ? mm.earth->FindChild("Img/SC") : nullptr;
    // Has to come before the item markers, as it resets the marker tables of both groups. A null
    // parent is allowed: the tables are still sized, but nothing is placed.
    CreateCountryMarkers(kn);

    // 7. Item pictures.
    co_await WaitTracked(mm.saCommonHandle.As<void>(), AssetKeys::saCommon, 3, ok);
    if (!ok) co_return;
    mm.saCommon = mm.saCommonHandle.Result();
    co_await WaitTracked(mm.saEarthCommonHandle.As<void>(), AssetKeys::saEarthCommon, 4, ok);
    if (!ok) co_return;
    // The still markers below look their pictures up in this atlas, so it must be in place before
    // CreateItemMarkers runs.
    mm.saEarthCommon = mm.saEarthCommonHandle.Result();
    // Still markers only: 128 px pictures shown at a few dozen pixels on the globe.
    if (mm.saEarthCommon && mm.saEarthCommon->texture()) mm.saEarthCommon->texture()->droppedLevels = 1;

    // 8, 9. Knowledge items from the second category on; every scenic category.
    CreateItemMarkers(0, mm.knRoot, 1, kn);
    CreateItemMarkers(1, mm.scRoot, 0, sc);

    // 10, 11. Route pictures, then the routes.
    co_await WaitTracked(mm.saLineHandle.As<void>(), AssetKeys::saLine, 5, ok);
    if (!ok) co_return;
    mm.saLine = mm.saLineHandle.Result();
    LoadRoutes();

    // 12. The 3D list.
    co_await WaitUntracked(mm.sa3DHandle.As<void>());
    mm.sa3D = mm.sa3DHandle.Result();
    if (UIMain* ui = UIMain::Instance) ui->Load3DList(mm._3dRoot);

    // 13. The ocean and sea label materials, shown as the cross-fade stands.
    auto labelMaterial = [](const engine::Ref<engine::Transform>& root, const char* path) {
        // Gives null when the root, the child or its text is missing. It returns the shared
        // material, so a colour set on it reaches each label using that material, not just the one
        // named by the path.
        engine::Transform* t = root ? root->Find(path) : nullptr;
        auto* text = t ? t->gameObject()->GetComponent<engine::TextMesh>() : nullptr;
        return text ? text->sharedMaterial() : nullptr;
    };
    mm.mDaYang = labelMaterial(mm.transDaYangText, "beibingyang/Text (LBL)");
    mm.mXiaoYang = labelMaterial(mm.transXiaoYangText, "baimuda/Text (LBL)");
    // Only the alpha varies: fC1 for the oceans, fC2 for the seas, so the labels start at the
    // cross-fade's present state and not fully opaque.
    if (mm.mDaYang) mm.mDaYang->SetColor("_FaceColor", {1, 1, 1, mm.fC1});
    if (mm.mXiaoYang) mm.mXiaoYang->SetColor("_FaceColor", {1, 1, 1, mm.fC2});

    // 14 - 17. Alive: the globe turns, the menus exist, the switches follow, the screen goes.
    ComeAlive();
}

// The chain stops at the first document that cannot be read or decoded, so `error` holds that
// one's reason. Documents decoded before it have already replaced their fields. `text` is reused
// from one step to the next, so each read must be followed directly by its decode.
bool LoadingPipeline::ReadUpdateList() {
    MainManager& mm = _mm;
    std::string text, error;
    const bool read = ReadText(AssetKeys::get3DList, text, error) &&
                      Take(mm._3dRoot, AAManager::Get3DConfig(text), error) &&
                      ReadText(AssetKeys::getExploreContent_KN, text, error) &&
                      Take(mm.knRoot, AAManager::GetKNConfig(text), error) &&
                      ReadText(AssetKeys::getExploreContent_SC, text, error) &&
                      Take(mm.scRoot, AAManager::GetSCConfig(text), error) &&
                      ReadText(AssetKeys::getExploreContent_MOON, text, error) &&
                      Take(mm.moon, AAManager::GetMoonConfig(text), error);
    if (!read) {
        Log::Error(error);
        return false;
    }
    mm.updateList.clear();
    if (!ReadText(AssetKeys::CheckUpdate, text, error)) {
        Log::Error(error);
        return false;
    }
    size_t start = 0;
    // Splits at commas and drops empty pieces: "a,,b," gives "a" and "b". The `<=` lets the last
    // piece through when no comma follows it; the step to comma + 1 then passes the end and stops
    // the loop, also for an empty text.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) mm.updateList.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return true;
}

// Works in two passes: the first cuts updateList down to the keys that have bytes to fetch, the
// second downloads those. `ok` is written after suspensions, so it must outlive the routine.
engine::Routine LoadingPipeline::DownloadUpdates(bool& ok) {
    MainManager& mm = _mm;
    ok = false;
    mm.updateSizeList.clear();
    // The index moves on only when a key is kept, because erasing brings the next key to the same
    // position. updateSizeList stays parallel to updateList: keys a, b, c with sizes 0, 500, 0
    // leave [b] and [500]. A key whose size cannot be had is dropped like one with nothing to
    // fetch.
    for (size_t i = 0; i < mm.updateList.size();) {
        auto size = engine::Assets::GetDownloadSizeAsync({mm.updateList[i]});
        co_await size;
        auto bytes = size.Result();
        if (!bytes || *bytes <= 0) {
            mm.updateList.erase(mm.updateList.begin() + long(i));
        } else {
            mm.updateSizeList.push_back(*bytes);
            ++i;
        }
        size.Release();
    }
    std::string joined;
    for (size_t i = 0; i < mm.updateList.size(); ++i) joined += (i ? "," : "") + mm.updateList[i];
    Log::Info(Log::Outside(joined));
    if (mm.updateList.empty()) {
        Log::Info("没有更新");
        // Nothing to fetch counts as success.
        ok = true;
        co_return;
    }
    // `key` refers into updateList across the waits below, so the list must not be changed until
    // this routine has ended.
    for (const std::string& key : mm.updateList) {
        auto op = engine::Assets::DownloadDependenciesAsync({key});
        while (!op.IsDone()) {
            Log::Info(Log::Outside(key) + "已下载: " + std::to_string(op.PercentComplete()));
            co_await engine::NextFrame();
        }
        // The first failure ends the routine with `ok` still false; the keys after it are not
        // tried. The operation is released on this path as well as on the good one.
        if (op.Failed()) {
            Log::Error(Log::Outside(key) + " DownloadDependenciesAsync Error：" + op.Error() + op.Error());
            op.Release();
            co_return;
        }
        op.Release();
        Log::Info(Log::Outside(key) + "下载完毕!");
    }
    ok = true;
}
