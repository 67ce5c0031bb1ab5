#pragma once
// The countries' list: a title per group (continent) and rows of three country cells under it.
// A tap on a country lights its shape on the globe and flies there.
#include <string>
#include <vector>

#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class RectTransform;
class ScrollRect;
class SceneObject;
class Text;
class Transform;
class UIImage;
}  // namespace engine

class CountryView : public engine::Behaviour {
public:
    engine::TemplateRef TitlePrb, ItemPrb, CountryPrb;
    engine::Ref<engine::ScrollRect> ScrollRect;
    engine::Ref<engine::Transform> ParentTran;
    engine::Ref<engine::RectTransform> ContentRectTran;
    engine::Vector2 titleSize{0, 0}, itemSize{0, 0};
    int titleNum = 0, itemNum = 0;
    int itemContentValue = 3;
    std::vector<CountrysData> countries;
    engine::Ref<engine::SceneObject> CountryScrollView;

    // The one on "CountryScroll View" of the category panel, found on first use.
    static CountryView* Instance();

    void OnDestroy() override;
    void DoThing();
    void OnCountryBtn();
    // Builds the titles and rows from a decoded country file.
    void Build(const RootCountry& root);

private:
    static engine::Ref<CountryView> _instance;
};

class Country_Item : public engine::Behaviour {
public:
    engine::Ref<engine::Text> descTex;
    engine::Ref<engine::UIImage> iconImg;
    std::string modelUrl;

    void SetInfo(const std::string& desc, const std::string& imgPath, const std::string& modelUrl, int isNetwork);
    void OnClick();
};
