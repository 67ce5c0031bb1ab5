/*
 * Fills a gallery with one card per park and opens and closes it. Start wires the two buttons and
 * starts Fill, which waits for the host's folder, asks AssetMgr for the park file and then for one
 * picture per record. Cards are made in the picture callbacks, so they gather whether or not the
 * gallery is open. The callbacks hold a Ref to this component and give up when it is gone.
 */
#include "app/browser/Park.h"

#include <memory>

#include "app/assets/AssetMgr.h"
#include "app/browser/AndroidTestBtn.h"
#include "app/browser/BrowserRecords.h"
#include "app/browser/UIContro.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using engine::Log;

namespace {
constexpr const char* kParkFile = "getExploreContentByCategoey_2.json";
}

void Park::Start() {
    // Without a scroll view or a "HideBtn" child carrying a Button, the gallery simply has no
    // closing button; the rest still works.
    if (ParkScrollView)
        if (engine::SceneObject* hide = ParkScrollView->FindChildOptional("HideBtn"))
            if (auto* b = hide->GetComponent<engine::Button>()) {
                engine::Ref<Park> self = this;
                b->onClick.AddListener([self] {
                    // Both are tested again at the click, because the listener can outlive the
                    // component or the view.
                    if (!self || !self->ParkScrollView) return;
                    if (UIContro::Instance) UIContro::Instance->PlayClick();
                    self->ParkScrollView->SetActive(false);
                });
            }
    if (ParkBtn) {
        engine::Ref<Park> self = this;
        ParkBtn->onClick.AddListener([self] {
            if (self) self->OnParkBtn();
        });
    }
    StartRoutine(Fill());
}

void Park::OnParkBtn() {
    if (UIContro::Instance) UIContro::Instance->PlayClick();
    if (ParkScrollView) ParkScrollView->SetActive(true);
}

engine::Routine Park::Fill() {
    // The folder is the host's to tell; the queued loader reads from it once it is known.
    while (!AndroidTestBtn::Instance || AndroidTestBtn::Instance->fileRoot.empty()) co_await engine::NextFrame();
    AssetMgr* loader = AssetMgr::Instance();
    if (!loader) co_return;
    // Load gives the shared loader the same folder address, so it does not matter which of the two
    // gets here first.
    loader->InitRoot(AndroidTestBtn::Instance->FolderAddress());
    engine::Ref<Park> self = this;
    loader->GetText(
        kParkFile,
        [self](std::string text) {
            if (!self) return;
            std::string error;
            // A file that does not decode leaves the gallery empty with one error line.
            std::optional<RootModel> root = DecodeRootModel(text, &error);
            if (!root) {
                Log::Error(std::string(kParkFile) + ": " + error);
                return;
            }
            for (const EarthExplainList& item : root->content.EarthExplainList) {
                AssetMgr::Instance()->GetSprite(
                    AndroidTestBtn::Instance->PictureAddress("coverImg/" + FileNameOf(item.coverImg)),
                    [self, name = item.name](std::shared_ptr<engine::Sprite> sprite) {
                        if (!self || !self->Parkperfab || !self->ParkParent) return;
                        engine::SceneObject* cell =
                            engine::Instantiate(*self->Parkperfab.get(), self->ParkParent->gameObject(), false);
                        // The template must have the label as its first child and the picture as
                        // its second; a card with fewer than two children is left unfilled.
                        if (cell->childCount() < 2) return;
                        if (auto* t = cell->GetChild(0)->GetComponent<engine::Text>()) t->SetText(name);
                        if (auto* img = cell->GetChild(1)->GetComponent<engine::UIImage>()) img->SetSprite(sprite);
                    },
                    [](std::string error) { Log::Error("Park: " + Log::Outside(error)); }, true);
            }
        },
        [](std::string error) { Log::Error(std::string(kParkFile) + ": " + Log::Outside(error)); });
}

GLOBE_COMPONENT(Park, FIELD(Parkperfab), FIELD(ParkParent), FIELD(ParkScrollView), FIELD(ParkBtn));
