/*
 * Runs a search against the category service and lays its answer out as rows of countries and
 * places. SearchBtn_Post checks the network and the word, clears the view and starts Request with
 * a new generation number; Request decodes the answer with DecodeSearchRoot and passes it to
 * Layout. Layout keeps copies of the shown records, which the taps on places index later. The
 * search box also reports its edits to ExplainPanel, which restores the featured list when it is
 * emptied.
 */
#include "app/browser/SearchBtn.h"

#include <simdjson.h>

#include "app/assets/ResourceManager.h"
#include "app/browser/CategoryCells.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/CountryView.h"
#include "app/browser/ExplainPanel.h"
#include "app/browser/UIContro.h"
#include "app/main/ViewSettings.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/Country_Title.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/Network.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

using engine::Log;
using engine::SceneObject;

SearchBtn* SearchBtn::Instance = nullptr;

// Fails only when the text is not a JSON object. Fields that are missing or of another type keep
// their defaults, and hasTypeList tells an answer without the list, which Request logs as an
// error, from an empty list, which Layout shows as no result.
std::optional<SearchRoot> DecodeSearchRoot(std::string_view json, std::string* error) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    simdjson::dom::object root;
    auto code = parser.parse(json.data(), json.size()).get(doc);
    if (code == simdjson::SUCCESS) code = doc.get_object().get(root);
    if (code != simdjson::SUCCESS) {
        if (error) *error = std::string("not a JSON object (") + simdjson::error_message(code) + ")";
        return std::nullopt;
    }
    SearchRoot r;
    int64_t state = 0;
    if (root["state"].get_int64().get(state) == simdjson::SUCCESS) r.state = int(state);
    std::string_view message;
    if (root["message"].get_string().get(message) == simdjson::SUCCESS) r.message = message;
    bool success = false;
    if (root["success"].get_bool().get(success) == simdjson::SUCCESS) r.success = success;
    simdjson::dom::array groups;
    // A missing "content" carries its error through the second lookup, so one test covers both
    // levels.
    if (root["content"]["TypeList"].get_array().get(groups) != simdjson::SUCCESS) return r;
    r.hasTypeList = true;
    for (simdjson::dom::element g : groups) {
        simdjson::dom::object group;
        if (g.get_object().get(group) != simdjson::SUCCESS) continue;
        TypeListItem item;
        int64_t type = -1;
        // A group without a whole-number type cannot be told apart as countries or places and is
        // skipped.
        if (group["type"].get_int64().get(type) != simdjson::SUCCESS) continue;
        item.type = int(type);
        // A group's places are the records of a category file: decoded by the same reader.
        std::optional<RootModel> places = DecodeRootModel("{\"content\":" + simdjson::minify(group) + "}");
        if (places) item.EarthExplainList = std::move(places->content.EarthExplainList);
        r.TypeList.push_back(std::move(item));
    }
    return r;
}

namespace {

// Gives 0, 0 for a missing object or one without a RectTransform, which Layout also reads as not
// measured yet.
engine::Vector2 SizeOf(SceneObject* o) {
    auto* rt = o ? o->GetComponent<engine::RectTransform>() : nullptr;
    return rt ? rt->sizeDelta() : engine::Vector2{0, 0};
}

bool IsZero(engine::Vector2 v) {
    return v.x == 0 && v.y == 0;
}

// Counts the bytes that do not continue a UTF-8 sequence: "长城" is six bytes but two characters,
// enough for a search.
int Characters(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Adds a Button where there is none. Listeners already on the button stay, so a caller that wants
// to replace a tap must remove them first.
void OnClickOf(SceneObject* o, std::function<void()> fn) {
    if (!o) return;
    auto* b = o->GetComponent<engine::Button>();
    if (!b) b = o->AddComponent<engine::Button>();
    b->onClick.AddListener(std::move(fn));
}

// The place cells share the scene's list of every category: these lists hide while results show.
constexpr const char* kHiddenWhileSearching = "TitleScroll View";

}  // namespace

void SearchBtn::Awake() {
    Instance = this;
}

void SearchBtn::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void SearchBtn::Start() {
    // An address set in the scene wins over the settings. Slashes at the end of the base are cut
    // before kPath is added; with neither set, url stays empty and Request stops with an error
    // line.
    if (url.empty() && !ViewSettings::Current().categoryBase.empty()) {
        url = ViewSettings::Current().categoryBase;
        while (!url.empty() && url.back() == '/') url.pop_back();
        url += kPath;
    }
    engine::Ref<SearchBtn> self = this;
    OnClickOf(searchButton.get(), [self] {
        if (self) self->SearchBtn_Post();
    });
    OnClickOf(clearButton.get(), [self] {
        if (self) self->ClearBtn();
    });
    if (inputField) {
        // The keyboard's enter searches as the button does.
        inputField->onSubmit.AddListener([self](const std::string&) {
            if (self) self->SearchBtn_Post();
        });
        inputField->onValueChanged.AddListener([](const std::string& s) {
            if (ExplainPanel::Instance) ExplainPanel::Instance->OnSearchValueChanged(s);
        });
    }
}

// Finds an object beside the results view by name, such as the tip or the tabs; null when the view
// or its parent is missing.
SceneObject* SearchBtn::Sibling(const char* name) const {
    SceneObject* view = SearchScrollView.get();
    SceneObject* parent = view ? view->parent() : nullptr;
    return parent ? parent->FindChild(name) : nullptr;
}

void SearchBtn::HideTip() {
    if (SceneObject* tip = Sibling("Tip")) tip->SetActive(false);
}

// Called when a search starts and again when its answer is laid out, so the new rows begin in an
// emptied parent with the no-result note hidden.
void SearchBtn::ClearResults() {
    if (!ParentTran) return;
    for (const auto& child : ParentTran->gameObject()->children()) engine::Destroy(child.get());
    if (goNoResult) goNoResult->SetActive(false);
}

void SearchBtn::SearchBtn_Post() {
    if (engine::Network::Reachability() == engine::NetworkReachability::NotReachable) {
        CanvasTip::Show("请检查网络");
        return;
    }
    const std::string word = inputField ? inputField->text() : std::string();
    // The limit counts characters, not bytes, so one Chinese character is refused although it
    // takes three bytes.
    if (Characters(word) < 2) {
        if (SceneObject* tip = Sibling("Tip")) tip->SetActive(true);
        // The pending timer is dropped first. Otherwise a second short word two seconds after the
        // first would have its tip hidden after one second instead of three.
        CancelInvoke("HideTip");
        Invoke([this] { HideTip(); }, 3.0f, "HideTip");
        return;
    }
    UIContro* ui = UIContro::Instance;
    if (ui) ui->PlayClick();
    if (SearchScrollView) SearchScrollView->SetActive(true);
    if (ExplainPanel::Instance) ExplainPanel::Instance->ShowBackToTop(false);
    ClearResults();
    attractions.clear();
    countries.clear();
    // The number goes up with each search that is sent. Earlier requests keep running, and their
    // answers are thrown out when they compare their number.
    StartRoutine(Request(word, ++_generation));
    if (SceneObject* tabs = Sibling(kHiddenWhileSearching)) tabs->SetActive(false);
    if (ui) ui->ShowOnly(-1);
    // A count below 1 blanks the line instead of showing a zero.
    if (ExplainPanel::Instance) ExplainPanel::Instance->SetCountText(0);
}

// The word is taken by value because the routine is suspended while the service answers, and the
// box may hold other text by then. When the request fails or cannot be decoded, the view stays
// empty and the log has the reason.
engine::Routine SearchBtn::Request(std::string word, int generation) {
    if (url.empty()) {
        Log::Error("search: no category service is set");
        co_return;
    }
    engine::WebForm form;
    form.AddField("searchWord", word);
    auto req = engine::WebRequest::Post(url, form);
    req->Send();
    co_await req;
    // If search 4 starts while 3 is waiting, 3 differs from _generation and stops here. The test
    // comes before the result check, so a stale failure is not logged as an error either.
    if (generation != _generation) {
        // The child searched again meanwhile: only the newest search is shown.
        Log::Info("search: the answer for \"" + Log::Outside(word) + "\" came after a newer search");
        co_return;
    }
    if (req->result() != engine::WebResult::Success) {
        Log::Error("search: " + Log::Outside(req->error()));
        co_return;
    }
    Log::Info("search: " + Log::Excerpt(req->text()));
    std::string error;
    std::optional<SearchRoot> root = DecodeSearchRoot(req->text(), &error);
    if (!root) {
        Log::Error(">>> 解析失败: data 为控 (" + error + ")");
        co_return;
    }
    if (!root->hasTypeList) {
        Log::Error(">>> 解析 TypeList 为空");
        co_return;
    }
    Layout(*root);
}

// Builds the results from the top down: country heading, country rows, place heading, place rows.
// It counts the rows and measures one of each kind on the way, and sizes the scrolled content from
// these at the end.
void SearchBtn::Layout(const SearchRoot& root) {
    ClearResults();
    const TypeListItem *countryGroup = nullptr, *placeGroup = nullptr;
    for (const TypeListItem& g : root.TypeList) {
        // Type 0 holds the countries and type 1 the places; the first group of each type is used
        // and later ones are ignored.
        if (g.type == 0 && !countryGroup) countryGroup = &g;
        if (g.type == 1 && !placeGroup) placeGroup = &g;
    }
    const bool hasCountries = countryGroup && !countryGroup->EarthExplainList.empty();
    const bool hasPlaces = placeGroup && !placeGroup->EarthExplainList.empty();
    if (!hasCountries && !hasPlaces) {
        if (goNoResult) goNoResult->SetActive(true);
        return;
    }
    SceneObject* parent = ParentTran ? ParentTran->gameObject() : nullptr;
    // Checked before anything is created, so a missing template does not leave half a list behind.
    if (!parent || !TitlePrb || !TitleBarPrb || !ItemPrb || !CountryPrb || !countryItem || !CountryObj) {
        Log::Error("SearchBtn: its templates or content are missing");
        return;
    }
    countryNum = titleNum = titleBarNum = itemNum = 0;
    titleSize = itemSize = titleBarSize = countrySize = {0, 0};

    // The heading is created and measured even without countries. It is then hidden and titleNum
    // stays 0, so it adds nothing to the height.
    SceneObject* title = engine::Instantiate(*TitlePrb.get(), parent, false);
    titleSize = SizeOf(title);
    if (hasCountries) {
        ++titleNum;
        if (auto* t = title->GetComponent<Country_Title>()) t->SetText("国家");
    } else {
        title->SetActive(false);
    }
    if (hasCountries) {
        countries = countryGroup->EarthExplainList;
        SceneObject* row = nullptr;
        int inRow = 0;
        for (const EarthExplainListItem& c : countries) {
            // A new row starts at the first country and whenever the last one is full: with
            // itemCountryValue at 4, nine countries give rows of 4, 4 and 1.
            if (!row || inRow == itemCountryValue) {
                row = engine::Instantiate(*countryItem.get(), parent, false);
                // Only the first row is measured; the height sum below takes the others to be
                // equally tall.
                if (IsZero(countrySize)) countrySize = SizeOf(row);
                ++countryNum;
                inRow = 0;
            }
            SceneObject* cell = engine::Instantiate(*CountryObj.get(), row, false);
            if (auto* item = cell->GetComponent<Country_Item>()) item->SetInfo(c.name, c.coverImg, c.modelUrl, 1);
            ++inRow;
        }
    }

    SceneObject* bar = engine::Instantiate(*TitleBarPrb.get(), parent, false);
    if (IsZero(titleBarSize)) titleBarSize = SizeOf(bar);
    ++titleBarNum;
    if (auto* t = bar->GetComponent<Country_Title>()) t->SetText("景点");

    if (placeGroup) {
        // Copied into the member because the taps use the records long after the decoded answer is
        // gone.
        attractions = placeGroup->EarthExplainList;
        SceneObject* row = nullptr;
        int inRow = 0;
        for (size_t i = 0; i < attractions.size(); ++i) {
            if (!row || inRow == itemContentValue) {
                row = engine::Instantiate(*ItemPrb.get(), parent, false);
                if (IsZero(itemSize)) itemSize = SizeOf(row);
                ++itemNum;
                inRow = 0;
            }
            SceneObject* cell = engine::Instantiate(*CountryPrb.get(), row, false);
            // The country cell's card, but a place's tap: it marks the place, not a country shape.
            if (auto* country = cell->GetComponent<Country_Item>()) engine::Destroy(country);
            const EarthExplainListItem& place = attractions[i];
            if (SceneObject* t = cell->FindChildOptional("Text"))
                if (auto* label = t->GetComponent<engine::Text>()) label->SetText(ShortName(place.name, 4, 4));
            if (SceneObject* im = cell->FindChildOptional("Image"))
                if (auto* icon = im->GetComponent<engine::UIImage>(); icon && ResourceManager::Instance)
                    icon->SetSprite(ResourceManager::Instance->GetCoverImg(StemOf(place.coverImg)));
            // Whatever taps the template brought are removed before the place's own is added, so
            // one tap does one thing.
            if (auto* b = cell->GetComponent<engine::Button>()) b->onClick.RemoveAllListeners();
            engine::Ref<SearchBtn> self = this;
            const int index = int(i);
            OnClickOf(cell, [self, index] {
                // A newer search may have emptied or replaced the list since this cell was made,
                // so the index is checked again at the tap.
                if (!self || index >= int(self->attractions.size()) || !UIContro::Instance) return;
                UIContro* ui = UIContro::Instance;
                if (ClickShowOrHide::Instance) ClickShowOrHide::Instance->index = index;
                ui->PlayClick();
                // Load names the country shapes "Gjxq" under the globe. Their renderers are
                // switched off so that no country stays drawn while a place is highlighted.
                if (SceneObject* gjxq = ui->Earth ? ui->Earth->FindChildOptional("Gjxq") : nullptr) {
                    std::vector<engine::MeshRenderer*> shapes;
                    gjxq->GetComponentsInChildren<engine::MeshRenderer>(shapes, true);
                    for (auto* r : shapes) r->SetEnabled(false);
                }
                ui->Highlight(self->attractions[size_t(index)], 99);
            });
            ++inRow;
        }
    }

    if (ContentRectTran) {
        engine::Vector2 size = ContentRectTran->sizeDelta();
        // Two country rows of 100, a heading of 60, three place rows of 120 and a bar of 60 give
        // 200 + 60 + 360 + 60 = 680. Spacing between rows is not part of the sum; the width is
        // kept.
        size.y = countrySize.y * float(countryNum) + titleSize.y * float(titleNum) + itemSize.y * float(itemNum) +
                 titleBarSize.y * float(titleBarNum);
        ContentRectTran->SetSizeDelta(size);
    }
    // 1 is the top. It is set after the resize, because the position is relative to the content's
    // height.
    if (ScrollRect) ScrollRect->SetVerticalNormalizedPosition(1);
}

void SearchBtn::ClearBtn() {
    if (UIContro::Instance) UIContro::Instance->PlayClick();
    Cancel();
    // Emptying the box brings the featured list back through the box's own change.
    if (inputField) inputField->SetText("");
    // ExplainPanel does the same three steps when the box reports its change; doing them here too
    // brings the tabs back when there is no panel or no input field to pass it on.
    if (SceneObject* tabs = Sibling(kHiddenWhileSearching)) tabs->SetActive(true);
    if (SearchScrollView) SearchScrollView->SetActive(false);
    if (UIContro::Instance) UIContro::Instance->OnJingXuanBtn();
}

GLOBE_COMPONENT(SearchBtn, FIELD(url), FIELD(inputField), FIELD(goNoResult), FIELD(TitlePrb), FIELD(ItemPrb),
                FIELD(TitleBarPrb), FIELD(CountryPrb), FIELD(countryItem), FIELD(CountryObj), FIELD(ScrollRect),
                FIELD(ParentTran), FIELD(ContentRectTran), FIELD(itemContentValue), FIELD(itemCountryValue),
                FIELD(SearchScrollView), FIELD(SpriteTemplate), FIELD(searchButton), FIELD(clearButton));
