#pragma once
// The category browser's controller: loads the lists from the local category files, switches
// tabs and panels, owns the one highlight marker that marks a chosen place on the globe,
// switches the camera between the globe and the model view, and keeps the music quiet while a
// narration plays.
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/scene/AssetRefs.h"
#include "engine/tween/Tween.h"

namespace engine {
class AudioSourceComponent;
class RecyclingList;
class SceneObject;
class Transform;
}  // namespace engine

// One category list: its file is "getExploreContentByCategoey_" + id + ".json".
struct BrowserList {
    int id;
    const char* scroll;  // the scroll object under the panel's "Lists"
    int tab;             // its tab, left to right
};

class UIContro : public engine::Behaviour {
public:
    static UIContro* Instance;
    // Tab order; the countries (id 1) are built by CountryView.
    static constexpr std::array<BrowserList, 12> kLists = {{{0, "JingXuan Scroll Rect", 0},
                                                            {1, "CountryScroll View", 1},
                                                            {6, "Monument Scroll Rect", 2},
                                                            {12, "Natural Scroll Rect", 3},
                                                            {4, "Animal Scroll Rect", 4},
                                                            {10, "Memorial Scroll Rect", 5},
                                                            {8, "Vacation Scroll Rect", 6},
                                                            {3, "Park Scroll Rect", 7},
                                                            {5, "Museum Scroll Rect", 8},
                                                            {11, "Red Scroll Rect", 9},
                                                            {9, "Film Scroll Rect", 10},
                                                            {7, "Religioust Scroll Rect", 11}}};
    static constexpr const char* kModelFile = "getAll3DExploreList.json";
    static std::string CategoryFile(int id) { return "getExploreContentByCategoey_" + std::to_string(id) + ".json"; }

    engine::Ref<engine::SceneObject> ExplainPanel, Model3DPanel, EarthPanel, ModelPanel;
    engine::Ref<engine::SceneObject> Earth;
    engine::Ref<engine::Transform> lists;  // parent of the category scroll objects
    engine::Ref<engine::Transform> tabs;   // the tab buttons, in tab order
    engine::Ref<engine::RecyclingList> ModelListView;
    RootModel ModelRootModel;
    engine::Ref<engine::SceneObject> sprite;  // the highlight marker, made on first use
    engine::TweenHandle t;
    int RecoverIndex = 0;
    engine::Ref<engine::SceneObject> ExpandBtn;
    engine::Color selectedColor{1, 0.8801183f, 0.2421383f, 1};
    bool isMove = false;
    bool isFullScreenClick = false;
    engine::Ref<engine::SceneObject> goRimLight;
    bool isJingXunLoaded = false;
    bool isFirst = true;
    engine::SpriteRef soundOn, soundOff;
    engine::Ref<engine::AudioSourceComponent> narration;
    engine::TemplateRef markerTemplate;
    // The lists whose file or category was answered, read or failed.
    std::set<int> answered;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Every list from its local file, or, with a category service set, the category lists from
    // its paged endpoint (the 3D model list stays local).
    void LoadData();
    // The decoded file of a list (empty until it arrived) and its recycling list.
    const RootModel& RootModelOf(int listId) const;
    engine::RecyclingList* ListViewOf(int listId) const;

    void OnJingXuanBtn();
    void OnParkBtn() { OnCategoryBtn(3); }
    void OnAnimalBtn() { OnCategoryBtn(4); }
    void OnMuseumBtn() { OnCategoryBtn(5); }
    void OnMonumentBtn() { OnCategoryBtn(6); }
    void OnReligioustBtn() { OnCategoryBtn(7); }
    void OnVacationBtn() { OnCategoryBtn(8); }
    void OnFilmBtn() { OnCategoryBtn(9); }
    void OnMemorialBtn() { OnCategoryBtn(10); }
    void OnRedBtn() { OnCategoryBtn(11); }
    void OnNaturalBtn() { OnCategoryBtn(12); }
    void FirstLoadJingXuan();
    void SelectTitle(int index);
    // Shows one category scroll object (by list id) and hides the others.
    void ShowOnly(int listId);
    void SetClickToDefault();
    void OnExplainPanelBtn();
    void OnModel3DPanelBtn();
    void HidePage();
    void RecoverBtnClick(int index);
    void ExpandBtnClick();
    void ModelBackBtn();
    void HideModel();
    void CamToModel();
    void CamToEarth();
    void ModelBackRecoverCam();
    void PlayAudio(const std::string& url);
    void EarthContinuousMove();

    // Puts the highlight marker at a place (list id L), starts its bounce and flies there, where
    // the place's pop-up opens unless `popUp` is false (the narration sidebar, already showing
    // the place, moves the globe with it); the marker is made from `markerTemplate` the first
    // time.
    void Highlight(const EarthExplainList& item, int listId, bool popUp = true);
    // The same without clearing the selection first; `from` is the template the marker is made
    // from if it does not exist yet (the controller's own when empty).
    void PlaceHighlight(const EarthExplainList& item, int listId, const engine::TemplateRef& from, bool popUp = true);
    // The bounce of a marker standing on the globe, kept in `t`.
    void StartPunch(engine::SceneObject* marker);
    void PlayClick();
    bool NarrationPlaying() const;
    void SoundCheck();

private:
    void OnCategoryBtn(int listId);
    void ShowCount(int count);
    void OnListText(int listId, const std::string& text);
    engine::Routine FetchCategory(std::string base, int listId);
    std::map<int, RootModel> _roots;
};
