/*
 * Turns one search result into a cell that can be tapped. Awake finds the child text and picture,
 * SetInfo fills them and keeps the place with its marker, and a tap hands both to UIContro. Awake
 * has to run before SetInfo, because the label and the cover are skipped while their references
 * are empty.
 */
#include "app/browser/Attractions_Item.h"

#include <vector>

#include "app/assets/ResourceManager.h"
#include "app/browser/CategoryCells.h"
#include "app/browser/UIContro.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

void Attractions_Item::Awake() {
    if (engine::SceneObject* o = gameObject()->FindChild("Text")) descTex = o->GetComponent<engine::Text>();
    if (engine::SceneObject* o = gameObject()->FindChild("Image")) iconImg = o->GetComponent<engine::UIImage>();
}

void Attractions_Item::SetInfo(const EarthExplainListItem& place, const engine::TemplateRef& marker, int id, int) {
    item = place;
    listID = id;
    _marker = marker;
    // Four characters or fewer stay whole; a name of five shows its first four and "...".
    if (descTex) descTex->SetText(ShortName(item.name, 4, 4));
    if (iconImg && ResourceManager::Instance)
        iconImg->SetSprite(ResourceManager::Instance->GetCoverImg(StemOf(item.coverImg)));
    auto* b = gameObject()->GetComponent<engine::Button>();
    if (!b) b = gameObject()->AddComponent<engine::Button>();
    // The listener holds a Ref and tests it, so a click that outlives the cell does nothing.
    engine::Ref<Attractions_Item> self = this;
    b->onClick.AddListener([self] {
        if (self) self->OnClick();
    });
}

void Attractions_Item::OnClick() {
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    ui->PlayClick();
    // A place found by name is not a country: no country stays lit under it.
    if (engine::SceneObject* gjxq = ui->Earth ? ui->Earth->FindChildOptional("Gjxq") : nullptr) {
        std::vector<engine::MeshRenderer*> shapes;
        gjxq->GetComponentsInChildren<engine::MeshRenderer>(shapes, true);
        for (auto* r : shapes) r->SetEnabled(false);
    }
    ui->PlaceHighlight(item, 99, _marker);
}

GLOBE_COMPONENT(Attractions_Item, FIELD(listID));
