#pragma once
// The category panel's small services: the count line under the tabs (the items shown out of
// every place and country there is), the back-to-top button of a list scrolled down, and the
// way back from a search to the featured list when the box is emptied.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class RecyclingList;
class ScrollRect;
class SceneObject;
class Text;
}  // namespace engine

class ExplainPanel : public engine::Behaviour {
public:
    static ExplainPanel* Instance;
    engine::Ref<engine::Text> countText;
    engine::Ref<engine::SceneObject> SearchScrollView;
    engine::Ref<engine::SceneObject> clearBtn;
    engine::Ref<engine::SceneObject> btnBackToTop;
    // Every place of the category files and every country; 0 until all of them were answered.
    int totalCount = 0;
    std::vector<engine::Ref<engine::ScrollRect>> scrollRects;
    std::vector<engine::Ref<engine::RecyclingList>> listViews;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Empty below 1, else "(shown/total)" in the grey of counts.
    void SetCountText(int count);
    void OnSearchValueChanged(const std::string& s);
    void ShowBackToTop(bool b);
    void BtnBackToTopClick();
    // The total as far as the files are in; kept once every file was answered.
    int Total();
};
