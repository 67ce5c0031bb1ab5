#pragma once
// The globe scene's central object. It owns the five content documents, the sprite atlases and
// every asset handle for the life of the scene, and every other component reaches it through
// its static instance. Creation sets the frame rate and fills the animation-speed table; the
// start routine obtains the documents (InitConfig) before the loading pipeline runs.
#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/assets/AAManager.h"
#include "app/audio/AudioManager.h"
#include "app/content/EarthWebRequest.h"
#include "app/content/Entities.h"
#include "app/ui/UI3D.h"
#include "engine/assets/Handle.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Effects.h"
#include "engine/render/Renderer.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"
#include "engine/tween/Tween.h"

namespace engine {
class Camera;
class Material;
class MeshRenderer;
class Sprite;
class SpriteAtlas;
class Texture;
struct TextAsset;
}  // namespace engine

class MainManager : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy, so a reloaded scene never sees a stale one.
    static MainManager* Instance;

    // Scene references.
    engine::Ref<AAManager> aAManager;
    engine::Ref<EarthWebRequest> earthWebRequest;
    engine::Ref<AudioManager> audioManager;
    engine::Ref<UI3D> uI3D;  // the 3D mode panel

    // The five documents, each written once per run: by the service, or by its fallback text.
    Entities::Root knRoot;  // knowledge document with the countries
    Entities::Root scRoot;  // scenic spots
    Entities::Moon moon;
    engine::Ref<engine::SceneObject> goMoon;
    Entities::_3D::Root _3dRoot;
    Entities::Line::Root lineRoot;

    engine::Ref<engine::Transform> modelParent;
    engine::TemplateRef spriteTemplate;
    engine::TemplateRef spriteCountryTemplate;
    engine::TemplateRef spriteGifTemplate;

    std::shared_ptr<engine::SpriteAtlas> saCountry, saCommon, sa3D, saEarthCommon, saLine;

    engine::Ref<engine::SceneObject> earth;
    engine::Ref<engine::MeshRenderer> earthRenderer;  // the globe's own renderer: its material takes the textures
    engine::Ref<engine::SceneObject> earthOther;
    engine::Ref<engine::HighlightEffect> highlightEffect;
    engine::Ref<engine::Transform> transEarthTrees;
    engine::Ref<engine::Transform> transDaYangText;
    engine::Ref<engine::Transform> transXiaoYangText;

    std::vector<std::string> updateList;
    std::vector<int64_t> updateSizeList;
    // Animation speed of an animated marker by item name, in the order InitDicSpeed adds them.
    std::vector<std::pair<std::string, int32_t>> dicSpeed;
    // Markers by group (0 knowledge, 1 scenic spots), category and item; slot (0, 0) holds the
    // country markers. An item whose coordinates do not read has an empty place.
    std::vector<std::vector<std::vector<engine::Ref<engine::SceneObject>>>> earthSprites;
    // Item markers by the item's explainId; a later item with the same id replaces an earlier one.
    std::map<int32_t, engine::Ref<engine::SceneObject>> dicEartSprite;
    // One visibility bit per category, per group (0 knowledge, 1 scenic spots).
    std::vector<bool> earthSpritesEnabled[2];

    float hightFactor = 0.3f;
    float hightOffset = 0.08f;
    float spritesScale = 0.06f;
    float spritesCountryScale = 0.015f;
    float scaleMin = 1.0f;
    float scaleMax = 3.0f;

    engine::Ref<engine::SceneObject> modelLight;
    engine::Ref<engine::SceneObject> earthLight;
    engine::Ref<engine::SceneObject> earthNight;
    engine::Ref<engine::SceneObject> earthLine;
    engine::Ref<engine::SceneObject> postProcessing;

    float earth1 = 3.0f;
    float earth2 = 6.0f;
    float ssEarthPath = 8.5f;
    bool bSsExpand = false;
    engine::TweenHandle tSs;
    float hyPath = 3.0f;
    bool bHyExpand = false;
    std::shared_ptr<engine::Material> mDaYang;
    std::shared_ptr<engine::Material> mXiaoYang;
    float fC1 = 1.0f;
    float fC2 = 0.0f;
    float speed = 0.03f;
    int32_t tick = 0;

    // The configuration texts, when a document fell back to one.
    engine::Handle<engine::TextAsset> txt3DHandle, txtKNHandle, txtSCHandle, txtMoonHandle, txtLineHandle;
    engine::Handle<engine::Texture> earthMainTexHandle, earthSecondTexHandle, earthMaskMapHandle, earthEarthNightHandle;
    engine::Handle<engine::SpriteAtlas> saCountryHandle, saCommonHandle, saEarthCommonHandle, saLineHandle, sa3DHandle;
    std::vector<engine::Handle<engine::SpriteAtlas>> saHandles;
    std::vector<engine::Handle<engine::SceneObject>> goHandles;
    engine::Sequence sequence;
    engine::RoutineHandle routineEnAudio;

    void Awake() override;
    void OnEnable() override {}
    void Start() override;
    void Update() override;  // the label cross-fade
    void OnDestroy() override;

    // Runs the loading pipeline (LoadingPipeline.h): globe textures, atlases, every marker, the
    // routes, the lists, then the globe comes alive and the download screen goes. Ends early
    // with the download screen's failure view when a tracked load fails.
    engine::Routine Load();
    // Reads the configuration texts and the update list, then starts DoUpdate.
    void CheckUpdate();
    // Downloads the changed bundles of updateList, then runs Load.
    engine::Routine DoUpdate();

    // Where the pipeline stands: the last progress step reached (1..5), and how it ended.
    int32_t loadStep = 0;
    bool loadFailed = false;
    bool loadDone = false;

    // The globe camera's path position changed (old, new): glow, marker scale, surface blend,
    // trees, and the side the label cross-fade runs to.
    void OnPathChanged(float oldPos, float newPos);

    // The country marker "Img/KN/<name>", or null (logged).
    engine::SceneObject* FindCountry(const std::string& name);
    // The item marker of an explainId, or null.
    engine::SceneObject* FindSprite(int32_t explainId);
    // Groups: 0 knowledge, 1 scenic spots, 2 routes (always shown).
    bool GetEarthSpritesEnabled(int idx1, int idx2) const;
    void SetEarthSpritesEnabled(int idx1, int idx2, bool b);
    void SetAllEarthSpritesEnabled();
    void ShowEarthImage(bool kn, bool sc);
    // Lays the country's highlight texture over the globe; an empty name clears it.
    void SetEarthTex(const std::string& name);
    // The sound switches from the service override the stored ones.
    void AudioRequest();
    // Back to the resting globe, in this order: the globe's parent and then the globe
    // unrotated; the self-spin on and the camera at path position 0; the topic reset and the
    // top card hidden; the narration paused and the item music stopped; the country overlay
    // cleared; a marker pulse killed where it stands.
    void ReturnEarthDefault();

    // ---- what the main UI asks of the globe scene (MainManagerUI.cpp) ----
    // The sprite of that name in its atlas; null when the atlas or the name is missing.
    std::shared_ptr<engine::Sprite> GetCountrySprite(const std::string& name) const;
    std::shared_ptr<engine::Sprite> GetCommonSprite(const std::string& name) const;
    std::shared_ptr<engine::Sprite> Get3DSprite(const std::string& name) const;
    std::shared_ptr<engine::Sprite> GetLineSprite(const std::string& name) const;
    std::shared_ptr<engine::Sprite> GetEarthCommonSprite(const std::string& name) const;
    // The asset loader's streamed clip, after `delay` seconds.
    void GetAudioClip(const std::string& s, AAManager::ClipCallback onSuccess, std::function<void()> onFailed = {},
                      float delay = 0);
    // Pulses a marker (scale by `scale` and back, `duration` each way) until the next pulse or
    // StopImgScale; a killed pulse puts the marker back as it was.
    void ImgScale(engine::SceneObject* go, float scale, float duration);
    void StopImgScale();
    // The pulse and the country overlay both end.
    void StopEarthHint();
    // The model view of a record in place of the globe: the main camera orbits modelParent
    // under the rotate control, the model loads there, and the 3D panel replaces the main UI.
    // From the 3D list the camera swings in from 60 to 29; from a detail it starts at 35.
    void Show3DModel(const Entities::_3D::Content& c);
    void Show3DModel(const Entities::AllData& c);
    // The view of a model already under modelParent, by its key; nothing is loaded and the
    // lights and post-processing stay as they are.
    void Show3DModel(const std::string& modelurl);
    // Back to the globe: puts back exactly what opening the model view changed, and hides the
    // model on show.
    void Hide3DModel();
    // The asset loader's model load under modelParent.
    void Load3DModel(const Entities::_3D::Content& c);
    void Load3DModel(const Entities::AllData& c);
    // The 3D panel's data for the record.
    void Load3DData(const Entities::_3D::Content& c);
    void Load3DData(const Entities::AllData& c);
    // The renderer's ambient occlusion (its second feature) on or off.
    void SetSSAO(bool b);
    // The main UI's sprite of that name; null without the main UI or the name.
    std::shared_ptr<engine::Sprite> GetUISprite(const std::string& name) const;
    // The narration language of the main UI: 0 Chinese, 1 English.
    int GetLang() const;

    // ---- what globe picking asks of the main controller (MainManagerPicking.cpp) ----
    // The stop `id2` of the route `id1` in the route document; null (logged) when the pair is
    // not there.
    const Entities::Line::AllData* GetLineData(int32_t id1, int32_t id2) const;
    // Turns the sky by `f` degrees: adds it to the skybox material's "_Rotation".
    void RotateSkybox(float f);

    // ---- what the detail view asks of the main controller (MainManagerUI.cpp) ----
    std::string GetAudioLyricPath(const std::string& s) const;
    // Seconds into the narration on the item channel; 0 without the audio manager.
    float GetAudioItemPos() const;
    // The stop `id` on the current route (the main UI's route position), or null.
    engine::SceneObject* FineLineSprite(int32_t id);
    // The 3D panel's lyric, on the progress tick.
    void Update3DLyric();
    // The spoken English name: `path` is fetched `dur` seconds from now and played on the item
    // name channel. Only one is pending: a newer call or StopEnAudio drops it, also while its
    // clip is still on the way; a name already speaking goes on.
    void PlayEnAudio(const std::string& path, float dur);
    void StopEnAudio();
    // A marker picked on the globe: the narration pauses and the main UI shows its top card.
    void ShowPanelTop(const Entities::CountryList& c);
    void ShowPanelTop(const Entities::AllData& c);

    // The 75 speeds, in their fixed order. Runs once, at creation.
    void InitDicSpeed();
    // The speed for an item name; false when the name is not in the table.
    bool TryGetSpeed(const std::string& name, int32_t& speed) const;

    // Obtains the five documents from the content service, all asked for at once and all due
    // within ViewSettings::configDeadline; each that fails or is not in by then falls back to
    // its configuration text from the asset catalog. Taken, logged and fallen back row by row.
    engine::Routine InitConfig();

    // Releases every handle the scene holds, then the asset loader's own. Runs once, when the
    // user leaves for the host; the handles stay (released) in their fields.
    void ReleaseHandle();

    // ---- services of the main controller (MainManagerServices.cpp) ----
    // Longitude, then latitude, in degrees.
    using LocationCallback = std::function<void(float lng, float lat)>;
    // The device's position, as a routine of this object (StartRoutine it): the location
    // service gets up to 10 s to initialise; `onSuccess` runs only with a real fix. A timeout,
    // a failed service or a fix at exactly 0 each end in the tip that no position was found.
    engine::Routine GetLocation(LocationCallback onSuccess);
    // Draws `camera` once into a target the size of `rect`, keeps its pixels as an opaque RGB
    // texture and writes them to "Screenshot.png" in the writable data folder. Null (logged)
    // without GL or when the rectangle is empty.
    std::shared_ptr<engine::Texture> CaptureCamera(engine::Camera& camera, engine::Rect rect);
    // The asset loader's country overlay texture and texture loads.
    std::shared_ptr<engine::Texture> GetCountryBlockTex(const std::string& name);
    std::shared_ptr<engine::Texture> GetTex(const std::string& name);
    void GetTex(const std::string& name, AAManager::TextureCallback success, int num);
    // A clip from the asset catalog by key.
    void GetAudioClipAA(const std::string& s, AAManager::ClipCallback onSuccess, std::function<void()> onFailed = {},
                        float delay = 0);
    // The main UI's second-level menu, topic and entry.
    void ResetMenu2();
    void SetCurIndex(int32_t idx1, int32_t idx2);
    int32_t GetCurIndex(int32_t index) const;
    // The globe turns about its axis by itself until the next touch.
    void EarthContinuousMove(bool b);
    void ShowEarthLight(bool show);
    // The globe's outline glow.
    void ShowHighlight(bool show);
    void ShowMyLog(const std::string& s);

private:
    // What opening the model view changes, as it was in the globe view, for Hide3DModel to put
    // back. Starts as the globe view's own set-up, so a Hide3DModel without a Show3DModel
    // leaves the globe view as it should be.
    struct GlobeViewState {
        int clearFlags = 1;  // engine::CameraClearFlags::Skybox
        bool director = true, rotateControl = false;
        bool globeCamera = true, globe = true, mainUI = true, moon = true, panel = false;
        bool modelLight = false, postProcessing = true, routeOverlay = true;
    };
    // Remembers the globe view (once per visit) and makes the camera switch of every form.
    void EnterModelView(float distance, float pitch);
    // Hides the globe's objects and shows the 3D panel's, for the two forms that load a model.
    void ShowModelScene();
    GlobeViewState _globeView;
    bool _inModelView = false;
    engine::TweenHandle _tModelDistance;

    engine::Routine StartRoutineOfScene();
    engine::Routine EnAudio(std::string path, float dur);
    int _pathSubscription = 0;
};
