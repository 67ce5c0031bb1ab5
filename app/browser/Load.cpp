/*
 * Starts the category browser as one routine, Sequence, whose steps depend on each other. It waits
 * for the host's folder, gives ResourceManager its bundle paths, loads the globe bundle, and has
 * BuildEarth set up the globe and pass it to the camera, marker and controller singletons. The
 * remaining bundles and the browser's data follow, and Done reports to the host at the end. A
 * missing ResourceManager or globe ends the routine early with the loading panel still up.
 */
#include "app/browser/Load.h"

#include <chrono>
#include <ctime>

#include "app/assets/AssetMgr.h"
#include "app/assets/ResourceManager.h"
#include "app/browser/AndroidTestBtn.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/CountryView.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "app/globe/EarthPoints.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Controls.h"

using engine::Log;

namespace {

// The globe's surface textures, packed beside it in its bundle under the keys the catalog uses.
struct SurfaceTexture {
    const char* child;  // "" for the globe itself
    const char* property;
    const char* key;
};
constexpr SurfaceTexture kSurface[] = {
    {"", "_MainTex", "20231025-114027"},
    {"", "_SecondTex", "Earth_Map01(3)"},
    {"", "_MaskMap", "Earth_Map03"},
    {"EarthNight", "_BaseMap", "EarthNight"},
};

// The text is 19 characters plus the terminator for a four-digit year, so the 32 bytes hold it.
std::string Now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
    return text;
}

}  // namespace

void Load::Awake() {
    engine::Application::targetFrameRate = 60;
}

void Load::Start() {
    // A slider set in the scene wins; the child named "Slider" is the fallback. With neither, the
    // sequence runs without a progress bar.
    if (!slider) {
        if (engine::SceneObject* s = loadingPanel ? loadingPanel->FindChild("Slider") : nullptr)
            slider = s->GetComponent<engine::Slider>();
    }
    StartRoutine(Sequence());
    Log::Info("Load" + Now());
}

engine::Routine Load::Sequence() {
    // 1. The host tells the packaged data folder; nothing can be read before it.
    while (!AndroidTestBtn::Instance || AndroidTestBtn::Instance->fileRoot.empty()) co_await wait;
    const std::string root = AndroidTestBtn::Instance->fileRoot;

    // 2.
    // The queued loader reads addresses; a folder of this machine is a "file://" one.
    AssetMgr::Instance()->InitRoot(AndroidTestBtn::Instance->FolderAddress());
    ResourceManager* rm = ResourceManager::Instance;
    if (!rm) {
        Log::Error("Load: no ResourceManager in the scene");
        co_return;
    }
    // These are plain paths under the root, unlike the address given to AssetMgr above. They are
    // set before the first bundle load further down.
    rm->_3dModelPath = root + "/models/3dmodel.ab";
    rm->earthModelPath = root + "/models/earth.ab";
    rm->_earthShowImgPath = root + "/textures/earthshowimg.ab";
    rm->_modelImgUrlPath = root + "/textures/modelimgurl.ab";
    rm->_coverImgPath = root + "/textures/coverimg.ab";
    if (slider) {
        engine::Ref<engine::Slider> s = slider;
        // The bar moves evenly to 1 over three seconds whatever the loads do. The lambdas hold a
        // Ref to the slider and test it, since the tween may outlast it.
        t = engine::Tweens::To([s] { return s ? s->value() : 0.0f; },
                               [s](float v) {
                                   if (s) s->SetValue(v);
                               },
                               1.0f, 3.0f)
                .SetEase(engine::Ease::Linear);
    }
    co_await wait;

    // 3, 4.
    co_await rm->LoadEarthModelAb();
    // The markers, the country shapes and the controller's globe all come from BuildEarth, so a
    // failure ends the sequence here.
    if (!BuildEarth()) co_return;

    // 5, 6.
    co_await rm->LoadEarthShowImgAb();
    // BuildEarth has just added the EarthPoints component, so the featured places are loaded after
    // it and not before.
    if (EarthPoints::Instance) co_await EarthPoints::Instance->LoadJingXuan();

    // 7, 8.
    co_await rm->LoadModelImgUrlAb();
    co_await rm->LoadCoverImgAb();
    Log::Info("3D模型加载");
    co_await rm->Load3DModelAb();

    // 9, 10.
    co_await engine::Wait(0.5f);
    Log::Info("其它加载");
    if (UIContro::Instance) UIContro::Instance->LoadData();
    if (CountryView* cv = CountryView::Instance()) cv->DoThing();
    if (ClickShowOrHide::Instance) ClickShowOrHide::Instance->LoadData();
    // The first tween may still be running, and two tweens would write the same slider. If the bar
    // started at 0 and the loads took 1.5 seconds, it stands near 0.5 here and the next tween
    // covers the rest in 0.1 seconds.
    t.Kill();
    if (slider) {
        engine::Ref<engine::Slider> s = slider;
        t = engine::Tweens::To([s] { return s ? s->value() : 0.0f; },
                               [s](float v) {
                                   if (s) s->SetValue(v);
                               },
                               1.0f, 0.1f);
    }
    co_await engine::Wait(0.1f);

    // 11.
    Invoke([this] { Done(); }, 0.05f, "Done");
    // Hidden in the same step that schedules Done, so the panel is already gone when the host is
    // told 0.05 seconds later.
    if (loadingPanel) loadingPanel->SetActive(false);
}

// Creates the globe from the loaded bundle, dresses it and hands it out. Sequence has already
// checked that ResourceManager exists and must have awaited the globe bundle; false means the
// bundle or its "Earth" is missing.
bool Load::BuildEarth() {
    ResourceManager* rm = ResourceManager::Instance;
    std::shared_ptr<engine::SceneObject> model =
        rm->earthModelAb ? rm->earthModelAb->LoadAsset<engine::SceneObject>("Earth") : nullptr;
    if (!model) {
        // Without a globe nothing else can stand: the loading screen stays.
        Log::Error("Load: the globe bundle has no \"Earth\"");
        return false;
    }
    engine::SceneObject* earth = engine::Instantiate(*model, earthParent ? earthParent->gameObject() : nullptr, false);
    earth->name = "Earth";
    if (CamOp::Intance) CamOp::Intance->_transEarth = &earth->transform();

    auto* renderer = earth->GetComponent<engine::Renderer>();
    std::shared_ptr<engine::Material> material = renderer ? renderer->sharedMaterial() : nullptr;
    // An empty child name means the globe itself. An entry whose child, renderer, material or
    // texture is absent is skipped, and that material keeps the texture it had. The bundle needs
    // no test here, since the model came out of it.
    for (const SurfaceTexture& s : kSurface) {
        engine::SceneObject* target = *s.child ? earth->FindChild(s.child) : earth;
        auto* r = target ? target->GetComponent<engine::Renderer>() : nullptr;
        if (!r || !r->sharedMaterial()) continue;
        std::string error;
        if (auto tex = rm->earthModelAb->LoadAsset<engine::Texture>(s.key, error))
            r->sharedMaterial()->SetTexture(s.property, tex);
    }
    // Only a globe whose shader name contains "RimLight" is changed. The rim values are set after
    // the swap, and also when rimShader is not found and the old shader stays.
    if (material && material->shader() && material->shader()->name().find("RimLight") != std::string::npos) {
        if (auto shader = engine::Shader::Find(rimShader)) material->SetShader(shader);
        material->SetColor("_RimColor", engine::Color(0.3681915f, 0.6736513f, 0.990566f, 1));
        material->SetFloat("_RimPower", 5.67f);
    }

    // The component is added in code, so its template and parent are filled in here rather than in
    // the scene.
    auto* points = earth->AddComponent<EarthPoints>();
    points->SpriteTemplate = spriteTemplate;
    if (engine::SceneObject* img = earth->FindChild("Img")) points->Parent = &img->transform();

    if (UIContro* ui = UIContro::Instance) ui->Earth = earth;
    if (CamRotateControl::Instance) CamRotateControl::Instance->target = &earth->transform();

    if (rimLightTemplate && UIContro::Instance)
        UIContro::Instance->goRimLight = engine::Instantiate(*rimLightTemplate.get(), nullptr, false);

    if (gjxqTemplate) {
        engine::SceneObject* gjxq = engine::Instantiate(*gjxqTemplate.get(), earth, false);
        gjxq->name = "Gjxq";
        if (CamOp::Intance) CamOp::Intance->gjxq = &gjxq->transform();
        // The list is rebuilt from the new object's children, so its order is their order in the
        // template.
        points->transCountries.clear();
        for (const auto& child : gjxq->children()) points->transCountries.push_back(&child->transform());
    }
    Log::Info("图片加载");
    return true;
}

void Load::Done() {
    done = true;
    if (AndroidTestBtn::Instance) AndroidTestBtn::Instance->LoadSuccess();
}

GLOBE_COMPONENT(Load, FIELD(spriteTemplate), FIELD(rimLightTemplate), FIELD(gjxqTemplate), FIELD(slider),
                FIELD(loadingPanel), FIELD(earthParent), FIELD(rimShader));
