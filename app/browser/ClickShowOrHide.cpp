/*
 * Turns taps on the globe and in the lists into one current selection, shows it in the pop-up and
 * hands it on when a listen button is pressed. LoadData fills two maps by key; Update records
 * where a press began and acts on the release, sending a ray from the camera to a country shape or
 * a marker. Both paths leave curSelModel and listID behind, and for list entries index as well.
 * OnClickPlaySound later reads these three to find the record again, so a change to how one is set
 * must suit that lookup too.
 */
#include "app/browser/ClickShowOrHide.h"

#include <vector>

#include "app/assets/AssetMgr.h"
#include "app/assets/ResourceManager.h"
#include "app/browser/SearchBtn.h"
#include "app/browser/SpriteListID.h"
#include "app/browser/UIContro.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthPoints.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using engine::Log;
using engine::SceneObject;

ClickShowOrHide* ClickShowOrHide::Instance = nullptr;
std::function<void(const SidebarRequest&)> ClickShowOrHide::onOpenSidebar;

namespace {

// Joins the lines with nothing between them; spaces or breaks must already be in the text.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l;
    return out;
}

// Pixels a finger may move between press and release for a tap.
constexpr float kTapSlop = 12.0f;

// Is the pointer over a UI element inside `root`?
bool OverUi(engine::Vector2 p, SceneObject* root) {
    std::vector<engine::RaycastResult> hits;
    engine::EventSystem::RaycastAll(engine::World::Current(), p, hits);
    // With a null root, a hit on any UI element counts.
    if (!root) return !hits.empty();
    // Climbs from each hit object through its parents, so a label deep inside the panel counts as
    // the panel.
    for (const auto& h : hits)
        for (SceneObject* o = h.gameObject; o; o = o->parent())
            if (o == root) return true;
    return false;
}

}  // namespace

void ClickShowOrHide::Awake() {
    Instance = this;
}

void ClickShowOrHide::OnDestroy() {
    // Clears the pointer only if it still names this object; a newer one may have replaced it in
    // its own Awake.
    if (Instance == this) Instance = nullptr;
}

void ClickShowOrHide::Start() {
    engine::Ref<ClickShowOrHide> self = this;
    // A missing panel, child or Button skips that binding and leaves the others working.
    auto bind = [&](const char* path, std::function<void()> fn) {
        SceneObject* o = popPanel ? popPanel->FindChild(path) : nullptr;
        if (auto* b = o ? o->GetComponent<engine::Button>() : nullptr) b->onClick.AddListener(std::move(fn));
    };
    bind("CloseBtn", [self] {
        if (self) self->OnCloseBtn();
    });
    bind("ListenBtn", [self] {
        if (self) self->OnClickPlaySound(false);
    });
    bind("3DTipBtn", [self] {
        if (self) self->OnClickPlaySound(true);
    });
    if (popPanel) popPanel->SetActive(false);
}

// Starts two independent reads whose answers fill the maps. Until then lookups find nothing and
// the pop-up stays as it is. The callbacks hold a Ref because this object may be gone when an
// answer comes. With emplace, the first record under a repeated key stays.
void ClickShowOrHide::LoadData() {
    engine::Ref<ClickShowOrHide> self = this;
    const std::string countryFile = UIContro::CategoryFile(1), placeFile = UIContro::CategoryFile(0);
    AssetMgr::Instance()->GetText(
        countryFile,
        [self, countryFile](std::string text) {
            if (!self) return;
            // Set before decoding, so a file that arrives but cannot be decoded also counts as
            // answered.
            self->countriesAnswered = true;
            std::string error;
            std::optional<RootCountry> root = DecodeRootCountry(text, &error);
            if (!root) return Log::Error(countryFile + ": " + error);
            for (const CountrysData& g : root->content.Countrys)
                for (const CountryList& c : g.countryList)
                    if (!c.modelUrl.empty()) self->countryData.emplace(c.modelUrl, c);
        },
        [self, countryFile](std::string error) {
            if (self) self->countriesAnswered = true;
            Log::Error(countryFile + ": " + Log::Outside(error));
        });
    AssetMgr::Instance()->GetText(
        placeFile,
        [self, placeFile](std::string text) {
            if (!self) return;
            std::string error;
            std::optional<RootModel> root = DecodeRootModel(text, &error);
            if (!root) return Log::Error(placeFile + ": " + error);
            for (const EarthExplainList& p : root->content.EarthExplainList)
                if (!p.name.empty()) self->EarthData.emplace(p.name, p);
        },
        [placeFile](std::string error) { Log::Error(placeFile + ": " + Log::Outside(error)); });
}

SceneObject* ClickShowOrHide::Shapes() const {
    SceneObject* earth = EarthPoints::Instance ? EarthPoints::Instance->gameObject() : nullptr;
    return earth ? earth->FindChildOptional("Gjxq") : nullptr;
}

void ClickShowOrHide::Update() {
    UIContro* ui = UIContro::Instance;
    if (engine::Input::GetMouseButtonDown(0)) {
        // Reset at each press; if it is true again by the release, that release is not treated as
        // a tap.
        if (ui) ui->isMove = false;
        _pressAt = engine::Input::mousePosition();
        // A press on a panel or a button is theirs, not the globe's behind them, even when the
        // button's click has hidden it by the release.
        _pressOnUi = OverUi(_pressAt, nullptr);
        // A press on the pop-up belongs to its own buttons.
        if (popPanel && popPanel->activeInHierarchy() && !OverUi(engine::Input::mousePosition(), popPanel.get())) {
            // This press only dismisses the pop-up. The flag stays set so that the matching
            // release does not select whatever lies behind it.
            isPopActive = true;
            SwitchNull();
            return;
        }
        isPopActive = false;
    }
    if (!engine::Input::GetMouseButtonUp(0)) return;
    // Swallows exactly one release, then clears itself.
    if (isTouchEscape) {
        isTouchEscape = false;
        return;
    }
    if (isPopActive || (ui && ui->isMove) || _pressOnUi) return;
    const engine::Vector2 p = engine::Input::mousePosition();
    // The globe camera turns under a drag without telling anyone: a finger that moved is no tap.
    if ((p - _pressAt).magnitude() > kTapSlop) return;
    // The release is tested as well as the press, because a panel may have appeared under the
    // finger in between.
    if (OverUi(p, nullptr)) return;
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    engine::RaycastHit h;
    if (!engine::Physics::Raycast(cam->ScreenPointToRay(p), h) || !h.gameObject()) return;
    hit = h;
    OnGlobeHit();
}

void ClickShowOrHide::OnGlobeHit() {
    SceneObject* go = hit.gameObject();
    clickedModel = go;
    clickedTime = engine::Time::time;
    Log::Info(Log::Outside(go->name));
    UIContro* ui = UIContro::Instance;
    // The earlier marker's tween repeats without end, so it is ended here before the kind of hit
    // is known. A tap on a country or on the bare globe therefore stops the bouncing too.
    if (ui) ui->t.Kill(true);
    if (dynamic_cast<engine::MeshCollider*>(hit.collider.get())) {
        // A country's shape: the shape's object holds its renderer, the collider may sit below.
        SceneObject* shape = go;
        // Climbs until the parent is Gjxq, because the direct child's name is the key into
        // countryData. Without Gjxq the hit object itself is used.
        if (SceneObject* gjxq = Shapes())
            while (shape->parent() && shape->parent() != gjxq) shape = shape->parent();
        SelectShape(shape);
        return;
    }
    if (go->name == "Earth") return;
    if (ui) {
        // The tween loops forever and may outlast the marker, so both of its functions test this
        // Ref on every call.
        engine::Ref<engine::Transform> tr = &go->transform();
        // Read after the old tween has been ended. The punch is 0.3 of this scale: a marker at 0.1
        // gets a punch of 0.03.
        const engine::Vector3 scale = tr->localScale;
        ui->t = engine::Tweens::Punch([tr] { return tr ? tr->localScale : engine::Vector3{}; },
                                      [tr](engine::Vector3 v) {
                                          if (tr) tr->localScale = v;
                                      },
                                      scale * 0.3f, 1.0f, 1, 5.0f)
                    .SetLoops(-1);
    }
    // A marker without a SpriteListID is treated as list 0, the featured places, and looked up by
    // name.
    auto* tag = go->GetComponent<SpriteListID>();
    OnSpriteShowBtn(go->name, tag ? tag->ListID : 0);
}

// The key is a country's modelUrl, which is also its shape's name. An unknown key leaves the
// pop-up's name and picture unchanged.
void ClickShowOrHide::ShowCountry(const std::string& key) {
    auto it = countryData.find(key);
    if (it == countryData.end()) return;
    if (nameTex) nameTex->SetText(EarthExtention::ToOmitString(it->second.name, 10));
    if (image && ResourceManager::Instance)
        image->SetSprite(ResourceManager::Instance->GetCoverImg(StemOf(it->second.coverImg)));
}

// Selects a country tapped on the globe. The old shape is switched off before the new one is
// switched on; in the reverse order, tapping the lit country again would leave it dark.
void ClickShowOrHide::SelectShape(SceneObject* shape) {
    if (UIContro::Instance) UIContro::Instance->PlayClick();
    if (SceneObject* tip = popPanel ? popPanel->FindChild("3DTipBtn") : nullptr) tip->SetActive(false);
    curSelModel = shape->name;
    listID = 1;
    if (currentClick)
        if (auto* r = currentClick->GetComponentInChildren<engine::MeshRenderer>(true)) r->SetEnabled(false);
    if (auto* r = shape->GetComponentInChildren<engine::MeshRenderer>(true)) r->SetEnabled(true);
    currentClick = shape;
    ShowCountry(shape->name);
    ShowPopPanel();
}

// Selects a country by key without touching any renderer. Country_Item lights the shape itself and
// calls this from the camera move's callback.
void ClickShowOrHide::SwitchModel(const std::string& name) {
    if (SceneObject* tip = popPanel ? popPanel->FindChild("3DTipBtn") : nullptr) tip->SetActive(false);
    curSelModel = name;
    listID = 1;
    ShowCountry(name);
    ShowPopPanel();
}

void ClickShowOrHide::SwitchNull() {
    SceneObject* gjxq = Shapes();
    if (!gjxq) return;
    std::vector<engine::MeshRenderer*> shapes;
    // Includes inactive objects, so a shape hidden with its parent does not come back lit.
    gjxq->GetComponentsInChildren<engine::MeshRenderer>(shapes, true);
    for (auto* r : shapes) r->SetEnabled(false);
    if (popPanel) popPanel->SetActive(false);
    if (UIContro* ui = UIContro::Instance) {
        ui->t.Kill(true);
        if (ui->sprite) ui->sprite->SetActive(false);
    }
}

void ClickShowOrHide::ShowPopPanel() {
    if (popPanel) popPanel->SetActive(true);
}

void ClickShowOrHide::OnSpriteShowBtn(const std::string& name, int lid) {
    if (UIContro::Instance) UIContro::Instance->PlayClick();
    curSelModel = name;
    Log::Info(">>> curSelModel: " + Log::Outside(name));
    const EarthExplainList* found = RecordOf(name, lid);
    if (!found) return;
    // From here on the record is known; listID and the pop-up change only in that case.
    const EarthExplainList& r = *found;
    if (nameTex) nameTex->SetText(EarthExtention::ToOmitString(r.name, 10));
    listID = lid;
    SceneObject* tip = popPanel ? popPanel->FindChild("3DTipBtn") : nullptr;
    ResourceManager* rm = ResourceManager::Instance;
    // Only a featured place opens on its model in the sidebar: the others show their cover.
    if (r.modelUrl.empty() || lid != 0) {
        if (tip) tip->SetActive(false);
        if (image && rm) image->SetSprite(rm->GetCoverImg(StemOf(r.coverImg)));
    } else {
        if (tip) tip->SetActive(true);
        if (image && rm) image->SetSprite(rm->GetModelImgUrl(r.modelUrl));
    }
    ShowPopPanel();
}

// Lists 3 to 12 come from UIContro and 99 from the search results; any other number, or a missing
// owner, falls back to the featured map. The pointer leads into that container, so use it at once
// and do not store it.
const EarthExplainList* ClickShowOrHide::RecordOf(const std::string& name, int lid) {
    const std::vector<EarthExplainList>* items = nullptr;
    if (lid >= 3 && lid <= 12 && UIContro::Instance)
        items = &UIContro::Instance->RootModelOf(lid).content.EarthExplainList;
    else if (lid == 99 && SearchBtn::Instance)
        items = &SearchBtn::Instance->attractions;
    if (!items) {
        auto it = EarthData.find(name);
        return it == EarthData.end() ? nullptr : &it->second;
    }
    // The cell that was tapped set the position; a tap on the marker on the globe, or a list
    // stepped since, may name another entry: then the name finds it, and the position follows
    // so that listening takes this very place.
    if (index >= 0 && index < int(items->size()) && (*items)[size_t(index)].name == name)
        return &(*items)[size_t(index)];
    // Example: index is 4 but entry 4 has another name, and the wanted one is entry 1; index
    // becomes 1. With repeated names the first match wins.
    for (size_t i = 0; i < items->size(); ++i)
        if ((*items)[i].name == name) {
            index = int(i);
            return &(*items)[i];
        }
    return nullptr;
}

void ClickShowOrHide::OnCloseBtn() {
    if (UIContro::Instance) UIContro::Instance->PlayClick();
    SwitchNull();
}

void ClickShowOrHide::OnClickPlaySound(bool flag) {
    UIContro* ui = UIContro::Instance;
    if (ui) {
        ui->PlayClick();
        if (ui->ExplainPanel) ui->ExplainPanel->SetActive(false);
        if (ui->Model3DPanel) ui->Model3DPanel->SetActive(false);
    }
    Log::Info(">>> curSelModel: " + Log::Outside(curSelModel));
    if (curSelModel.empty()) return;
    SidebarRequest req;
    // Copies one record into the request and keeps its audioUrl and explainId on this object too.
    // With byCoverPath the cover key is formed from "coverImg/" plus the file name instead of the
    // stored address.
    auto fill = [&](const EarthExplainList& r, bool byCoverPath) {
        req.record = r;
        req.title = r.name;
        req.coverKey = StemOf(byCoverPath ? "coverImg/" + FileNameOf(r.coverImg) : r.coverImg);
        req.description = Joined(r.audioText);
        audioUrl = r.audioUrl;
        explainId = r.explainId;
    };
    if (listID == 0) {
        if (auto it = EarthData.find(curSelModel); it != EarthData.end()) fill(it->second, false);
    } else if (listID == 1) {
        if (auto it = countryData.find(curSelModel); it != countryData.end()) fill(it->second, false);
    } else if (listID >= 3 && listID <= 12 && ui) {
        const auto& items = ui->RootModelOf(listID).content.EarthExplainList;
        // The bounds are checked again because the list may have changed since the pop-up opened.
        if (index >= 0 && index < int(items.size())) fill(items[size_t(index)], true);
    } else if (listID == 99 && SearchBtn::Instance) {
        const auto& items = SearchBtn::Instance->attractions;
        if (index >= 0 && index < int(items.size())) fill(items[size_t(index)], true);
    }
    req.audioUrl = audioUrl;
    req.flag = flag;
    req.listID = listID;
    req.curSelModel = curSelModel;
    req.explainId = explainId;
    // Featured places and countries are found by name in maps, so they have no position for
    // previous and next.
    req.index = listID >= 3 ? index : -1;
    if (onOpenSidebar)
        onOpenSidebar(req);
    else
        Log::Info("sidebar: " + Log::Outside(req.title) + " (" + std::to_string(listID) +
                  ") would open here; no sidebar in this scene");
    // Comes after the hand-over and hides the highlight and pop-up; curSelModel and listID keep
    // their values.
    SwitchNull();
}

GLOBE_COMPONENT(ClickShowOrHide, FIELD(popPanel), FIELD(nameTex), FIELD(image));
