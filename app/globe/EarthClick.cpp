#include "app/globe/EarthClick.h"

#include <charconv>
#include <string>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/content/SpriteID.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthLine.h"
#include "app/globe/LineManager.h"
#include "app/globe/MarkerDeclutter.h"
#include "app/main/MainManager.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/UI3D.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Gestures.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/EventSystem.h"

using namespace engine;

namespace {

constexpr float kPulseScale = 1.5f;
constexpr float kPulseDuration = 0.5f;

// A stop object is named by its record id in decimal digits (an optional sign and surrounding
// blanks are read as well); false for anything else.
bool ParseStopId(std::string_view s, int32_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

// The list panel slid in by a stop: its fold button shows, its unfold button hides.
void ShowListButtons(const Ref<SceneObject>& list) {
    if (!list) return;
    if (SceneObject* hide = list->FindChild("bg/btnHidePanelList")) hide->SetActive(true);
    if (SceneObject* show = list->FindChild("btnShowPanelList")) show->SetActive(false);
}

}  // namespace

void EarthClick::Start() {
    mm = MainManager::Instance;
    tapGesture = std::make_shared<TapGestureRecognizer>();
    tapGesture->stateUpdated = [this](GestureRecognizer& g) { TapGestureCallback(g); };
    Gestures::AddGesture(tapGesture);
}

void EarthClick::OnDestroy() {
    if (tapGesture) Gestures::RemoveGesture(tapGesture.get());
    tapGesture.reset();
}

void EarthClick::TapGestureCallback(GestureRecognizer& gesture) {
    if (gesture.state() != GestureRecognizerState::Ended) return;
    if (!isActiveAndEnabled()) return;
    OnTap(gesture.focus());
}

bool EarthClick::Is3DOpen() const {
    if (mm && mm->uI3D && mm->uI3D->gameObject()->activeSelf()) return true;
    UIMain* ui = UIMain::Instance;
    return ui && ui->panel3D && ui->panel3D->activeSelf();
}

bool EarthClick::IsOnUI(Vector2 screenPoint) const {
    // The guard of the panels over the globe saw the press start on one of them (the globe
    // camera ignores such a press for the same reason).
    if (CamOp::Intance && CamOp::Intance->StopEarthOp) return true;
    // Any other control under the finger (a toolbar button, a list) takes the tap itself.
    std::vector<RaycastResult> ui;
    EventSystem::RaycastAll(World::Current(), screenPoint, ui);
    return !ui.empty();
}

void EarthClick::OnTap(Vector2 screenPoint) {
    if (Is3DOpen()) return;
    if (IsOnUI(screenPoint)) return;
    UIMain* ui = UIMain::Instance;
    Camera* cam = Camera::main();
    if (!ui || !cam) return;

    hit = {};
    if (!Physics::Raycast(cam->ScreenPointToRay(screenPoint), hit)) {
        // With the routes topic the list stays: it holds the route the child is following.
        if (ui->IsPanelExpand() && ui->GetCurIndex(1) != 2) ui->btnHidePanelListClick(true);
        return;
    }
    SceneObject* go = hit.gameObject();
    if (!go) return;
    const std::string name = go->name;
    // Marker names come from the content documents.
    Log::Info(Log::Outside(name));

    if (name == "moon") {
        ui->LoadMoon();
        return;
    }
    if (name == "HuanYou") {
        OnStop(*go);
        return;
    }
    const int32_t topic = ui->GetCurIndex(1);
    // With a list open the first tap only makes room for the globe.
    if ((topic == 0 || topic == 1) && ui->IsPanelExpand()) {
        ui->btnHidePanelListClick(true);
        return;
    }
    if (auto* bubble = go->GetComponent<MarkerBubble>()) {
        // A group of crowded places: come nearer, where they stand apart.
        bubble->ZoomIn();
        return;
    }
    if (go->GetComponent<MeshRenderer>()) {
        if (topic == 2) return;
        if (name == "Earth") {
            if (ui->IsPanelExpand()) ui->btnHidePanelListClick(true);
            return;
        }
        OnCountryShape(name);
        return;
    }
    if (auto* country = go->GetComponent<SpriteIDEarth>()) {
        ui->isDetailOn(false);
        if (mm) {
            mm->SetEarthTex(name);
            if (country->c) mm->ShowPanelTop(*country->c);
            mm->ImgScale(go, kPulseScale, kPulseDuration);
        }
        ui->ResetMenu2();
        ui->SetCurIndex(0, 0);
        ui->IsClickFromEarth = true;
        return;
    }
    if (auto* item = go->GetComponent<SpriteID>()) {
        ui->isDetailOn(false);
        ui->SetCurIndex(item->index1, item->index2);
        if (mm) {
            if (item->allData) mm->ShowPanelTop(*item->allData);
            mm->SetEarthTex("");
            mm->ImgScale(go, kPulseScale, kPulseDuration);
        }
        ui->ResetMenu2();
        ui->SetCurIndex(item->index1, item->index2);
        ui->IsClickFromEarth = true;
    }
}

void EarthClick::OnStop(SceneObject& picture) {
    if (LineManager::Instance && LineManager::Instance->IsLineAni()) {
        CanvasTip::Show("结束动画后可点击听讲解");
        return;
    }
    // The picture sits at <route>/explain/<stop id>/HuanYou: both ids are read before anything
    // changes, so a stop that cannot be named leaves everything as it was.
    SceneObject* stop = picture.parent();
    SceneObject* explain = stop ? stop->parent() : nullptr;
    SceneObject* route = explain ? explain->parent() : nullptr;
    EarthLine* line = route ? route->GetComponent<EarthLine>() : nullptr;
    int32_t stopId = 0;
    if (!line || !ParseStopId(stop->name, stopId)) {
        Log::Error("站点图片不在路线的 explain/<站点id>/HuanYou 下: " +
                   Log::Outside(stop ? stop->name : std::string()));
        return;
    }
    const Entities::Line::AllData* data = mm ? mm->GetLineData(line->id, stopId) : nullptr;
    UIMain* ui = UIMain::Instance;
    if (!data || !ui) return;
    ui->isDetailOn(true);
    mm->ImgScale(&picture, kPulseScale, kPulseDuration);
    ui->LoadDetail(*data, 0.1f, true);
    ui->ShowPanel(2);
    Ref<SceneObject> list = ui->panelList;
    ui->ShowPanelList(
        true, [list] { ShowListButtons(list); }, 0.3f);
    if (mm->audioManager) mm->audioManager->PlayBgm(false);
}

void EarthClick::OnCountryShape(std::string name) {
    UIMain* ui = UIMain::Instance;
    // Northern Ireland has a shape of its own but is told about as part of the United Kingdom.
    if (name == "beiaierlan") name = "yingguo";
    ui->isDetailOn(false);
    if (mm) {
        mm->SetEarthTex(name);
        if (const Entities::CountryList* c = EarthExtention::GetCountryList(name))
            mm->ShowPanelTop(*c);
        else
            Log::Error("没有国家 " + Log::Outside(name) + " 的资料");
        mm->ImgScale(mm->FindCountry(name), kPulseScale, kPulseDuration);
    }
    ui->ResetMenu2();
    ui->SetCurIndex(0, 0);
    ui->IsClickFromEarth = true;
}

GLOBE_COMPONENT(EarthClick);
