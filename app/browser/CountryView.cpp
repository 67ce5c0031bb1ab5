/*
 * Builds the scrolling country list from the country file and reacts to taps in it. DoThing reads
 * and decodes the file, Build makes a title per group with rows of cells below it, and SetInfo
 * gives each cell its texts, picture and click listener. A tapped cell lights the shape named by
 * its modelUrl, moves the camera there and, from the move's callback, has ClickShowOrHide open the
 * pop-up. The groups are kept in countries, from which OnCountryBtn takes the total, so that total
 * is 0 until Build has run.
 */
#include "app/browser/CountryView.h"

#include "app/assets/AssetMgr.h"
#include "app/assets/ResourceManager.h"
#include "app/browser/CategoryCells.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/ExplainPanel.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/ui/Country_Title.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

using engine::Log;

engine::Ref<CountryView> CountryView::_instance;

// Caches the view once found. While UIContro, its panel or the child is missing it returns null
// and searches again on the next call, so callers must test the result.
CountryView* CountryView::Instance() {
    if (!_instance && UIContro::Instance && UIContro::Instance->ExplainPanel)
        if (engine::SceneObject* o = UIContro::Instance->ExplainPanel->FindChild("Lists/CountryScroll View"))
            _instance = o->GetComponent<CountryView>();
    return _instance.get();
}

void CountryView::OnDestroy() {
    if (_instance.get() == this) _instance = nullptr;
}

void CountryView::DoThing() {
    const std::string file = UIContro::CategoryFile(1);
    engine::Ref<CountryView> self = this;
    AssetMgr::Instance()->GetText(
        file,
        [self, file](std::string text) {
            if (!self) return;
            std::string error;
            std::optional<RootCountry> root = DecodeRootCountry(text, &error);
            if (!root) {
                Log::Error(file + ": " + error);
                return;
            }
            self->Build(*root);
        },
        [file](std::string error) { Log::Error(file + ": " + Log::Outside(error)); });
}

namespace {
engine::Vector2 SizeOf(engine::SceneObject* o) {
    auto* rt = o ? o->GetComponent<engine::RectTransform>() : nullptr;
    // Zero stands for no size, which Build also reads as not yet measured.
    return rt ? rt->sizeDelta() : engine::Vector2{0, 0};
}
}  // namespace

// Expects ParentTran to be empty, because it only adds children while the counts restart at zero.
// The groups are stored before the templates are checked, so the total works even if no cells can
// be made.
void CountryView::Build(const RootCountry& root) {
    titleNum = itemNum = 0;
    titleSize = itemSize = {0, 0};
    countries = root.content.Countrys;
    engine::SceneObject* parent = ParentTran ? ParentTran->gameObject() : nullptr;
    if (!parent || !TitlePrb || !ItemPrb || !CountryPrb) {
        Log::Error("CountryView: its templates or content are missing");
        return;
    }
    for (const CountrysData& group : countries) {
        engine::SceneObject* title = engine::Instantiate(*TitlePrb.get(), parent, false);
        // Taken from the first title made; all titles share one template, so one measurement
        // serves for the height.
        if (titleSize.x == 0 && titleSize.y == 0) titleSize = SizeOf(title);
        ++titleNum;
        if (auto* t = title->GetComponent<Country_Title>()) t->SetText(group.countryCategory);
        // Reset for each group, so a group never continues the previous one's last row. With three
        // cells per row, seven countries give rows of 3, 3 and 1; an empty group gets only its
        // title.
        engine::SceneObject* row = nullptr;
        int inRow = 0;
        for (const CountryList& c : group.countryList) {
            if (!row || inRow == itemContentValue) {
                row = engine::Instantiate(*ItemPrb.get(), parent, false);
                if (itemSize.x == 0 && itemSize.y == 0) itemSize = SizeOf(row);
                ++itemNum;
                inRow = 0;
            }
            engine::SceneObject* cell = engine::Instantiate(*CountryPrb.get(), row, false);
            if (auto* item = cell->GetComponent<Country_Item>())
                item->SetInfo(c.name, "coverImg/" + FileNameOf(c.coverImg), c.modelUrl, 0);
            ++inRow;
        }
    }
    if (ContentRectTran) {
        engine::Vector2 size = ContentRectTran->sizeDelta();
        // Example: 2 titles of height 60 and 5 rows of height 200 give 120 + 1000 = 1120. No
        // spacing between children is included.
        size.y = titleSize.y * float(titleNum) + itemSize.y * float(itemNum);
        ContentRectTran->SetSizeDelta(size);
    }
    // Done after the resize, since a normalized position depends on the content's height.
    if (ScrollRect) ScrollRect->SetVerticalNormalizedPosition(1);
}

void CountryView::OnCountryBtn() {
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    ui->SelectTitle(1);
    ui->PlayClick();
    ui->ShowOnly(1);
    int count = 0;
    for (const CountrysData& g : countries) count += int(g.countryList.size());
    if (ExplainPanel::Instance) ExplainPanel::Instance->SetCountText(count);
}

// Call once per cell, because every call adds another click listener. References already set are
// kept; the children "Text" and "Image" are searched only when they are empty. A cell without a
// Button is given one.
void Country_Item::SetInfo(const std::string& desc, const std::string& imgPath, const std::string& url, int) {
    modelUrl = url;
    if (!descTex)
        if (engine::SceneObject* o = gameObject()->FindChild("Text")) descTex = o->GetComponent<engine::Text>();
    if (!iconImg)
        if (engine::SceneObject* o = gameObject()->FindChild("Image")) iconImg = o->GetComponent<engine::UIImage>();
    if (descTex) descTex->SetText(ShortName(desc, 4, 4));
    if (iconImg && ResourceManager::Instance)
        iconImg->SetSprite(ResourceManager::Instance->GetCoverImg(StemOf(imgPath)));
    auto* b = gameObject()->GetComponent<engine::Button>();
    if (!b) b = gameObject()->AddComponent<engine::Button>();
    engine::Ref<Country_Item> self = this;
    b->onClick.AddListener([self] {
        if (self) self->OnClick();
    });
}

void Country_Item::OnClick() {
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    ui->PlayClick();
    Log::Info(modelUrl);
    engine::SceneObject* gjxq = ui->Earth ? ui->Earth->FindChild("Gjxq") : nullptr;
    if (gjxq) {
        // All shapes go dark first, so that only the chosen country ends up lit.
        std::vector<engine::MeshRenderer*> shapes;
        gjxq->GetComponentsInChildren<engine::MeshRenderer>(shapes, true);
        for (auto* r : shapes) r->SetEnabled(false);
    }
    ui->SetClickToDefault();
    engine::SceneObject* shape = gjxq ? gjxq->FindChildOptional(modelUrl) : nullptr;
    // With no shape of that name the tap ends here: nothing is lit and the camera stays.
    if (!shape) return;
    if (auto* r = shape->GetComponentInChildren<engine::MeshRenderer>(true)) r->SetEnabled(true);
    // The name is copied into the callback, which therefore does not depend on the shape object
    // still existing. Without a CamOp the shape is lit but no pop-up opens.
    if (CamOp::Intance)
        CamOp::Intance->Move(shape->transform().localPosition, [name = shape->name] {
            if (ClickShowOrHide::Instance) ClickShowOrHide::Instance->SwitchModel(name);
        });
}

GLOBE_COMPONENT(CountryView, FIELD(TitlePrb), FIELD(ItemPrb), FIELD(CountryPrb), FIELD(ScrollRect), FIELD(ParentTran),
                FIELD(ContentRectTran), FIELD(itemContentValue), FIELD(CountryScrollView));
GLOBE_COMPONENT(Country_Item, FIELD(descTex), FIELD(iconImg));
