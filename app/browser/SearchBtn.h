#pragma once
// The category panel's search: the word typed in the box goes to the search endpoint of the
// category service, and the answer is laid out as two groups, the countries ("国家", three cells
// a row) and the places ("景点", two a row). A newer search replaces an older one even when the
// older answer comes in last.
#include <memory>
#include <string>
#include <vector>

#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class InputField;
class RectTransform;
class ScrollRect;
class SceneObject;
class Transform;
}  // namespace engine

// The groups of a search answer; type 0 countries, 1 places.
struct TypeListItem {
    std::vector<EarthExplainListItem> EarthExplainList;
    int type = 0;
};
struct SearchRoot {
    int state = 0;
    std::string message;
    std::vector<TypeListItem> TypeList;
    bool hasTypeList = false;
    bool success = false;
};
// Null with `error` set when the text is not a JSON object.
std::optional<SearchRoot> DecodeSearchRoot(std::string_view json, std::string* error = nullptr);

class SearchBtn : public engine::Behaviour {
public:
    static SearchBtn* Instance;
    static constexpr const char* kPath = "/learning/earth/getExploreContentBySearch";

    std::string url;  // the category service's base address and kPath, when left empty
    engine::Ref<engine::InputField> inputField;
    engine::Ref<engine::SceneObject> goNoResult;
    engine::TemplateRef TitlePrb, ItemPrb, TitleBarPrb, CountryPrb, countryItem, CountryObj;
    engine::Ref<engine::ScrollRect> ScrollRect;
    engine::Ref<engine::Transform> ParentTran;
    engine::Ref<engine::RectTransform> ContentRectTran;
    engine::Vector2 titleSize{0, 0}, itemSize{0, 0}, titleBarSize{0, 0}, countrySize{0, 0};
    int countryNum = 0, titleNum = 0, titleBarNum = 0, itemNum = 0;
    int itemContentValue = 2;
    int itemCountryValue = 3;
    engine::Ref<engine::SceneObject> SearchScrollView;
    std::vector<EarthExplainListItem> attractions, countries;
    engine::TemplateRef SpriteTemplate;
    // The search button and the clear button.
    engine::Ref<engine::SceneObject> searchButton, clearButton;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void SearchBtn_Post();
    void ClearBtn();
    void HideTip();
    // Lays out a decoded answer in place of the results shown.
    void Layout(const SearchRoot& root);
    // The search sent last; an answer to an older one is dropped.
    int generation() const { return _generation; }
    // Drops the answer of the search under way (the box was emptied).
    void Cancel() { ++_generation; }

private:
    engine::Routine Request(std::string word, int generation);
    void ClearResults();
    engine::SceneObject* Sibling(const char* name) const;
    int _generation = 0;
};
