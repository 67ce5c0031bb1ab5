/*
 * Keeps a list of route copies and drives them through their EarthLine components. AddLine fills
 * the list, and playing, stopping and hiding walk it, passing over entries whose object is gone.
 * PlayLine picks a route by its EarthLine's id, whereas GetEarthLine and MoveToEnd go by position
 * in the list. Picture requests do not use the list; they are handed to MainManager.
 */
#include "app/globe/LineManager.h"

#include "app/assets/AssetKeys.h"
#include "app/globe/EarthLine.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LookAtCam.h"
#include "app/main/MainManager.h"
#include "app/ui/AutoHide.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialJson.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;
using engine::SceneObject;

LineManager* LineManager::Instance = nullptr;

void LineManager::Awake() {
    Instance = this;
}

void LineManager::OnDestroy() {
    // Another instance may have taken the pointer in its own Awake; destroying this one must not
    // clear it.
    if (Instance == this) Instance = nullptr;
}

void LineManager::Start() {
    // Keeps a container that is already set, which also makes repeated calls harmless.
    if (p) return;
    if (EarthPoints::Instance)
        if (SceneObject* line = EarthPoints::Instance->gameObject()->FindChild("Line")) p = &line->transform();
    if (!p) Log::Error("LineManager: 地球下没有 Line");
}

void LineManager::AddLine(const SceneObject& goLine) {
    // Routes can be added before Start has run, so the container is looked up here if needed. If
    // it is still missing, the copy is made with a null parent.
    if (!p) Start();
    SceneObject* parent = p ? p->gameObject() : nullptr;
    SceneObject* copy = engine::Instantiate(goLine, parent);
    if (!copy) return;
    copy->name = goLine.name;
    // A route shows only once it is chosen: the globe a child first sees carries no route.
    copy->SetActive(false);
    // Listed before the stops are looked at, so a route without "explain" still takes its position
    // and can be played.
    _lines.emplace_back(copy);
    SceneObject* explain = copy->FindChildOptional("explain");
    if (!explain) return;
    for (int i = 0; i < explain->childCount(); ++i) {
        SceneObject* c = explain->GetChild(i);
        if (SceneObject* icon = c->FindChildOptional("HuanYou")) {
            // Without a configured material the icon keeps its own.
            if (auto* sr = icon->GetComponent<engine::SpriteRenderer>(); sr && _spriteTopMat)
                sr->SetSharedMaterial(_spriteTopMat);
            icon->AddComponent<AutoHide>();
            icon->AddComponent<LookAtCam>()->alwaysWorldUp = true;
        }
        if (SceneObject* label = c->FindChildOptional("Text (LBL)")) {
            label->AddComponent<LookAtCam>()->alwaysWorldUp = true;
            label->AddComponent<AutoHide>();
        }
        Log::Info("Distance Field TOP");
    }
}

EarthLine* LineManager::GetEarthLine(int index) const {
    // The negative test comes before the cast to size_t, which would turn -1 into a huge index. A
    // null result covers both a bad index and an entry whose object is gone, so callers must check
    // it.
    if (index < 0 || index >= int(_lines.size()) || !_lines[size_t(index)]) return nullptr;
    return _lines[size_t(index)]->GetComponent<EarthLine>();
}

// The interface changes come first and do not depend on finding the route: an id that no route
// carries still shows the prompt, and leaves every route hidden.
void LineManager::PlayLine(int32_t id, const std::string& txt) {
    if (UIMain* ui = UIMain::Instance) {
        ui->ShowBtnEndAni(true);
        ui->ShowPanelList(false);
    }
    if (MainManager* mm = MainManager::Instance) mm->ShowHighlight(false);
    if (UIMain* ui = UIMain::Instance) ui->ShowLinePrompt(true, txt + "路线");
    for (const auto& line : _lines) {
        if (!line) continue;
        EarthLine* e = line->GetComponent<EarthLine>();
        if (e && e->id == id) {
            // AddLine leaves copies inactive, so the object is switched on before its animation
            // starts.
            line->SetActive(true);
            e->PlayLineAni();
        } else {
            // Also reached by an object that has no EarthLine.
            line->SetActive(false);
        }
    }
}

// Leaves the objects' active state alone here; hiding them is HideAllLine's job.
void LineManager::StopLine() {
    for (const auto& line : _lines)
        if (EarthLine* e = line ? line->GetComponent<EarthLine>() : nullptr) e->StopAni();
}

bool LineManager::IsLineAni() const {
    // Hidden routes are asked too, and one unfinished route is enough. An empty list gives false.
    for (const auto& line : _lines)
        if (line)
            if (EarthLine* e = line->GetComponent<EarthLine>(); e && !e->AllLineEnd()) return true;
    return false;
}

void LineManager::HideAllLine() {
    // The copies stay in the list, so PlayLine can show them again.
    for (const auto& line : _lines)
        if (line) line->SetActive(false);
}

void LineManager::MoveToEnd() {
    UIMain* ui = UIMain::Instance;
    // Acts only while the level 1 selection is 2. The level 2 selection then serves as a list
    // position, not a route id, so routes must be added in the order in which they are offered.
    if (!ui || ui->GetCurIndex(1) != 2) return;
    if (EarthLine* e = GetEarthLine(ui->GetCurIndex(2))) e->MoveToEnd(0);
}

void LineManager::GetEarthLineTexture(int32_t id, TextureCallback success) {
    // With no MainManager the callback gets its null at once, inside this call. An empty callback
    // is checked for first, since calling an empty std::function throws.
    if (MainManager* mm = MainManager::Instance)
        mm->GetTex(AssetKeys::LineEarth(id), std::move(success), 2);
    else if (success)
        success(nullptr);
}

void LineManager::GetOverlayTexture(int32_t id, TextureCallback success) {
    if (MainManager* mm = MainManager::Instance)
        mm->GetTex(AssetKeys::LineOverlay(id), std::move(success), 1);
    else if (success)
        success(nullptr);
}

std::shared_ptr<engine::Texture> LineManager::GetEarthLineTexture(int32_t id) {
    // This form takes no callback: the picture is the return value, null when there is no
    // MainManager.
    return MainManager::Instance ? MainManager::Instance->GetTex(AssetKeys::LineEarth(id)) : nullptr;
}

std::shared_ptr<engine::Texture> LineManager::GetOverlayTexture(int32_t id) {
    return MainManager::Instance ? MainManager::Instance->GetTex(AssetKeys::LineOverlay(id)) : nullptr;
}

namespace {

// "materials/Name" (a material file) or an inline description.
engine::FieldInfo SpriteTopMatField() {
    return engine::FieldInfo{"_spriteTopMat",
                             [](engine::Component& c, const engine::Json& v, engine::FieldContext&, std::string& err) {
                                 // An explicit null is accepted and leaves the current material as
                                 // it is.
                                 if (v.IsNull()) return true;
                                 std::shared_ptr<engine::Material> m;
                                 if (v.IsString()) {
                                     m = engine::Material::Load(v.AsString());
                                     if (!m) err = "material " + v.AsString() + " not found";
                                 } else {
                                     m = engine::MaterialFromJson(v, err);
                                 }
                                 // Assigned even when loading failed, so a failure replaces any
                                 // earlier material with null as well as returning false.
                                 static_cast<LineManager&>(c)._spriteTopMat = m;
                                 return m != nullptr;
                             }};
}

}  // namespace

GLOBE_COMPONENT(LineManager, FIELD(p), SpriteTopMatField());
