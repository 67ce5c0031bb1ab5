#pragma once
// The category browser's current selection: the place and country records by key, taps on the
// globe (a country shape lights, a marker bounces), the small pop-up of the selected place
// (name, picture, a 3D button for a place with a model), cleared by a new press or the close
// button, and the hand-over to the narration sidebar when the child asks to listen.
#include <functional>
#include <map>
#include <string>

#include "app/browser/BrowserRecords.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/physics/Collider.h"

namespace engine {
class SceneObject;
class Text;
class UIImage;
}  // namespace engine

// What the narration sidebar is handed for the selected place.
struct SidebarRequest {
    std::string audioUrl;
    bool flag = false;  // as the listen button passed it
    int listID = 0;
    std::string curSelModel;
    int explainId = 0;
    std::string title;
    std::string coverKey;  // of the cover picture (ResourceManager::GetCoverImg)
    std::string description;
    // The place itself and its position in its list (-1 when it is not from a list), for the
    // sidebar's previous and next.
    EarthExplainList record;
    int index = -1;
};

class ClickShowOrHide : public engine::Behaviour {
public:
    static ClickShowOrHide* Instance;
    // The narration sidebar takes the place from here; unset, the hand-over is only logged.
    static std::function<void(const SidebarRequest&)> onOpenSidebar;

    engine::Ref<engine::SceneObject> popPanel;
    engine::Ref<engine::SceneObject> currentClick;
    engine::RaycastHit hit;
    std::map<std::string, CountryList> countryData;
    std::map<std::string, EarthExplainList> EarthData;
    engine::Ref<engine::Text> nameTex;
    engine::Ref<engine::UIImage> image;
    engine::Ref<engine::SceneObject> clickedModel;
    double clickedTime = 0;
    int listID = 0;
    int index = 0;
    std::string audioUrl;
    int explainId = 0;
    bool isPopActive = false;
    bool isTouchEscape = false;
    std::string curSelModel;
    // The country file was answered (read or failed): the panel's total may be counted.
    bool countriesAnswered = false;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void LoadData();
    void OnSpriteShowBtn(const std::string& name, int lid);
    void SwitchModel(const std::string& name);
    void SwitchNull();
    void ShowPopPanel();
    void OnCloseBtn();
    void OnClickPlaySound(bool flag);

private:
    // The record a place's name stands for in list `lid`: the featured places by name, a
    // category list or the search results at `index` or else by name (which moves `index`).
    const EarthExplainList* RecordOf(const std::string& name, int lid);
    void OnGlobeHit();
    engine::Vector2 _pressAt{0, 0};
    bool _pressOnUi = false;
    void SelectShape(engine::SceneObject* shape);
    void ShowCountry(const std::string& key);
    engine::SceneObject* Shapes() const;
};
