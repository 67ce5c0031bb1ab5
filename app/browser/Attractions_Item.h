#pragma once
// A cell of the search results: a place's cover and its name cut to four characters; a tap
// marks the place with the highlight marker (list 99) and flies there.
#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class Text;
class UIImage;
}  // namespace engine

class Attractions_Item : public engine::Behaviour {
public:
    engine::Ref<engine::Text> descTex;
    engine::Ref<engine::UIImage> iconImg;
    int listID = 99;
    EarthExplainListItem item;
    // The item's place among the search results, for the pop-up's previous and next.
    int index = -1;

    void Awake() override;
    void SetInfo(const EarthExplainListItem& item, const engine::TemplateRef& marker, int listID, int isNetwork);
    void OnClick();

private:
    engine::TemplateRef _marker;
};
