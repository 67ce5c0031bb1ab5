/*
 * Draws the cells of the browser's lists and carries out a tap on them. ScrollCellIndex shows one
 * entry of the record set that Source picks and rebinds the button, whose handler reads the set
 * again and calls OnClick. The common tap notes the choice in ClickShowOrHide and highlights the
 * place, JingXuan moves the camera to it, and Model3DItem swaps the globe for the model view.
 * UIContro must exist before Source or OnClick runs, since they use it unchecked.
 */
#include "app/browser/CategoryCells.h"

#include "app/assets/ResourceManager.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/SpriteListID.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using engine::Log;

std::string ShortName(const std::string& name, int limit, int keep) {
    // Counted in characters, not bytes: a Chinese character is three bytes.
    std::vector<size_t> starts;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (int(starts.size()) <= limit) return name;
    // With limit 9 and keep 8, nine characters stay whole and ten become the first eight plus
    // "...". A `keep` beyond the last character takes the whole name instead of reading past
    // `starts`.
    return name.substr(0, keep < int(starts.size()) ? starts[size_t(keep)] : name.size()) + "...";
}

void CategoryCell::Awake() {
    if (!txt)
        if (engine::SceneObject* o = gameObject()->FindChild("Text")) txt = o->GetComponent<engine::Text>();
    if (!img)
        if (engine::SceneObject* o = gameObject()->FindChild("Image")) img = o->GetComponent<engine::UIImage>();
}

const RootModel& CategoryCell::Source() const {
    return UIContro::Instance->RootModelOf(ListId());
}

void CategoryCell::ScrollCellIndex(int idx) {
    if (!UIContro::Instance) return;
    const auto& items = Source().content.EarthExplainList;
    // An index outside the list leaves the cell's text, picture and click handler as they were.
    if (idx < 0 || idx >= int(items.size())) return;
    const EarthExplainList& item = items[size_t(idx)];
    if (txt) txt->SetText(ShortName(item.name, 9, 8));
    if (img && ResourceManager::Instance) img->SetSprite(ResourceManager::Instance->GetCoverImg(StemOf(item.coverImg)));
    if (auto* b = gameObject()->GetComponent<engine::Button>()) {
        // The same cell can be given another index later; without this, a tap would also open the
        // entries it showed before.
        b->onClick.RemoveAllListeners();
        engine::Ref<CategoryCell> self = this;
        b->onClick.AddListener([self, idx] {
            if (!self || !UIContro::Instance) return;
            // The list is looked up again at the tap, as it may have been replaced or shortened
            // since; `idx` is already known not to be negative.
            const auto& list = self->Source().content.EarthExplainList;
            if (idx < int(list.size())) self->OnClick(list[size_t(idx)], idx);
        });
    }
}

void CategoryCell::OnClick(const EarthExplainList& item, int idx) {
    UIContro::Instance->PlayClick();
    if (ClickShowOrHide* sel = ClickShowOrHide::Instance) {
        sel->listID = ListId();
        sel->index = idx;
    }
    UIContro::Instance->Highlight(item, ListId());
}

void JingXuan::OnClick(const EarthExplainList& item, int) {
    UIContro* ui = UIContro::Instance;
    ui->PlayClick();
    Log::Info("点击：" + item.name);
    std::optional<float> lng = Degrees(item.lng), lat = Degrees(item.lat);
    ui->SetClickToDefault();
    // The reset above has already run by now, so a place with unreadable coordinates still gets
    // it, but no camera move and no marker punch.
    if (!lng || !lat) {
        Log::Error(item.name + ": lat/lng is not a number");
        return;
    }
    engine::Vector3 p = EarthExtention::Conversion({*lng, *lat});
    // The callback takes its own copy of the name, so it depends neither on this cell nor on the
    // list entry when it runs.
    if (CamOp::Intance)
        CamOp::Intance->Move(p, [name = item.name] {
            if (ClickShowOrHide::Instance) ClickShowOrHide::Instance->OnSpriteShowBtn(name, 0);
        });
    engine::SceneObject* marker = ui->Earth ? ui->Earth->FindChildOptional("Img/" + item.name) : nullptr;
    ui->StartPunch(marker);
}

const RootModel& Model3DItem::Source() const {
    return UIContro::Instance->ModelRootModel;
}

void Model3DItem::OnClick(const EarthExplainList& item, int) {
    UIContro* ui = UIContro::Instance;
    ui->SetClickToDefault();
    ui->PlayClick();
    // The flags mean visible: the close-up copy is shown and the small one hidden.
    if (ResourceManager::Instance) ResourceManager::Instance->LoadModel(item.modelUrl, true, false);
    if (ui->Earth) ui->Earth->SetActive(false);
    if (ui->EarthPanel) ui->EarthPanel->SetActive(false);
    if (ui->ModelPanel) ui->ModelPanel->SetActive(true);
    // Models placed earlier stay under "Model", so every child is switched by name and only the
    // chosen one remains active.
    if (engine::SceneObject* model = engine::SceneObject::Find("Model"))
        for (const auto& child : model->children()) child->SetActive(child->name == item.modelUrl);
    ui->CamToModel();
}

GLOBE_COMPONENT(JingXuan);
GLOBE_COMPONENT(ParkItem);
GLOBE_COMPONENT(AnimalItem);
GLOBE_COMPONENT(MuseumItem);
GLOBE_COMPONENT(MonumentItem);
GLOBE_COMPONENT(ReligioustItem);
GLOBE_COMPONENT(VacationItem);
GLOBE_COMPONENT(FilmItem);
GLOBE_COMPONENT(MemorialItem);
GLOBE_COMPONENT(RedItem);
GLOBE_COMPONENT(NaturalItem);
GLOBE_COMPONENT(Model3DItem);
GLOBE_COMPONENT(SpriteListID, FIELD(ListID));
