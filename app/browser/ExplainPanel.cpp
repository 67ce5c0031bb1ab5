/*
 * Keeps the category panel's count line and back-to-top button in step with its lists. Start sorts
 * the scroll views into plain and recycling ones, since the two are judged and sent to the top
 * differently, and listens to both. The static Instance lets SearchBtn pass on edits of the search
 * box and blank the count. Total adds up lists held by UIContro and ClickShowOrHide and caches the
 * sum once it is complete.
 */
#include "app/browser/ExplainPanel.h"

#include "app/browser/ClickShowOrHide.h"
#include "app/browser/SearchBtn.h"
#include "app/browser/UIContro.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

ExplainPanel* ExplainPanel::Instance = nullptr;

namespace {
// The lists counted in the total: the featured places and the ten categories.
constexpr int kCounted[] = {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
// A recycling list shows its button once more than this many items are above the view.
constexpr int kListRows = 24;
}  // namespace

void ExplainPanel::Awake() {
    Instance = this;
}

void ExplainPanel::OnDestroy() {
    // Another panel may have taken Instance in its Awake before this one goes; that pointer must
    // stay.
    if (Instance == this) Instance = nullptr;
}

void ExplainPanel::Start() {
    // Every list of the panel but the tabs' strip, which does not scroll.
    std::vector<engine::ScrollRect*> all;
    gameObject()->GetComponentsInChildren<engine::ScrollRect>(all, true);
    for (engine::ScrollRect* s : all) {
        if (s->gameObject()->name == "TitleScroll View") continue;
        // A recycling list is found by the same ScrollRect search, so the cast has to pick it out
        // here; it lands in one of the two vectors, not both.
        if (auto* list = dynamic_cast<engine::RecyclingList*>(s))
            listViews.push_back(list);
        else
            scrollRects.push_back(s);
    }
    engine::Ref<ExplainPanel> self = this;
    for (auto& s : scrollRects)
        s->onValueChanged.AddListener([self](engine::Vector2 p) {
            // The position is 1 at the top and falls towards 0, so the button shows once a list is
            // past a fifth of its way.
            if (self) self->ShowBackToTop(p.y < 0.8f);
        });
    for (auto& l : listViews) {
        engine::Ref<engine::RecyclingList> list = l;
        l->onValueChanged.AddListener([self, list](engine::Vector2 p) {
            if (!self || !list) return;
            int n = list->totalCount;
            // With 100 items the button shows when more than 24/100 of the way is scrolled, that
            // is with p.y below 0.76. The first test keeps short lists out and keeps an empty one
            // from dividing by zero.
            self->ShowBackToTop(n > kListRows && 1.0f - p.y > float(kListRows) / float(n));
        });
    }
    if (btnBackToTop)
        if (auto* b = btnBackToTop->GetComponent<engine::Button>())
            b->onClick.AddListener([self] {
                if (self) self->BtnBackToTopClick();
            });
    ShowBackToTop(false);
    if (clearBtn) clearBtn->SetActive(false);
}

int ExplainPanel::Total() {
    if (totalCount > 0) return totalCount;
    UIContro* ui = UIContro::Instance;
    ClickShowOrHide* sel = ClickShowOrHide::Instance;
    int sum = 0;
    // One list not answered yet, or either singleton absent, makes the sum provisional, and it is
    // not cached.
    bool complete = ui && sel && sel->countriesAnswered;
    for (int id : kCounted) {
        if (!ui) break;
        sum += int(ui->RootModelOf(id).content.EarthExplainList.size());
        if (!ui->answered.count(id)) complete = false;
    }
    if (sel) sum += int(sel->countryData.size());
    // A count asked for before every file is in shows what is there and asks again next time.
    if (complete) totalCount = sum;
    return sum;
}

void ExplainPanel::SetCountText(int count) {
    if (!countText) return;
    if (count < 1) {
        countText->SetText("");
        return;
    }
    countText->SetText("<color=#BFBFBF>(" + std::to_string(count) + "/" + std::to_string(Total()) + ")</color>");
}

void ExplainPanel::OnSearchValueChanged(const std::string& s) {
    if (!s.empty()) {
        if (clearBtn) clearBtn->SetActive(true);
        return;
    }
    // An emptied box ends the search: tabs back, results hidden, featured list reloaded through
    // UIContro.
    if (SearchBtn::Instance) SearchBtn::Instance->Cancel();
    if (engine::SceneObject* tabs = gameObject()->FindChild("TitleScroll View")) tabs->SetActive(true);
    if (SearchScrollView) SearchScrollView->SetActive(false);
    if (UIContro::Instance) UIContro::Instance->OnJingXuanBtn();
    if (clearBtn) clearBtn->SetActive(false);
}

void ExplainPanel::ShowBackToTop(bool b) {
    if (btnBackToTop) btnBackToTop->SetActive(b);
}

void ExplainPanel::BtnBackToTopClick() {
    for (auto& s : scrollRects)
        if (s) s->SetNormalizedPosition({1, 1});
    for (auto& l : listViews)
        if (l) l->ScrollToCell(0, 0);
    ShowBackToTop(false);
}

GLOBE_COMPONENT(ExplainPanel, FIELD(countText), FIELD(SearchScrollView), FIELD(clearBtn), FIELD(btnBackToTop));
