#include "app/ui/UIMain.h"

#include "app/main/MainManager.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"

using engine::Log;

// The UI atlas is named in the scene as an asset key ("@asset:saUI") and shared with every
// "@sprite:saUI/..." reference.
template <>
struct engine::FieldReader<std::shared_ptr<engine::SpriteAtlas>> {
    static bool Read(const Json& v, std::shared_ptr<SpriteAtlas>& out, FieldContext&, std::string& err) {
        if (v.IsNull()) {
            out = nullptr;
            return true;
        }
        std::string key;
        if (!SplitPrefixed(v, "@asset:", key, err)) return false;
        out = SpriteAtlas::Find(key);
        if (!out) err = "no sprite atlas \"" + key + "\"";
        return out != nullptr;
    }
};

UIMain* UIMain::Instance = nullptr;

UIMain::UIMain()
    : lyric(std::make_unique<Lyric>()),
      _3DBgColors{engine::Color{0.8f, 0.9f, 1.0f, 1.0f}, engine::Color{0.62f, 0.95f, 0.95f, 1.0f},
                  engine::Color{1.0f, 0.87f, 0.8f, 1.0f}, engine::Color{0.72f, 0.9f, 0.78f, 1.0f},
                  engine::Color{1.0f, 0.98f, 0.9f, 1.0f}} {}

UIMain::~UIMain() = default;

void UIMain::Awake() {
    Instance = this;
    AwakeDetail();
}

void UIMain::Start() {
    mm = MainManager::Instance;
}

void UIMain::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void UIMain::LoadCountryList() {
    countryListLoaded = true;
    Log::Info("UIMain.LoadCountryList");
}

void UIMain::LoadCountryLargeList() {
    countryLargeListLoaded = true;
    Log::Info("UIMain.LoadCountryLargeList");
}

void UIMain::Load3DList(const Entities::_3D::Root& root) {
    list3DLoaded = true;
    Log::Info("UIMain.Load3DList: " + std::to_string(root.content ? root.content->size() : 0) + " 个模型");
}

void UIMain::Init() {
    initialised = true;
    Log::Info("UIMain.Init");
}

GLOBE_COMPONENT(UIMain, FIELD(btnMenu2Template), FIELD(knMenu2Parent), FIELD(scMenu2Parent), FIELD(lineParent),
                FIELD(saUI), FIELD(panelTopic), FIELD(listTopicButtons), FIELD(btnMenuTopic), FIELD(panelList),
                FIELD(panel3D), FIELD(panelCountry), FIELD(panelCommon), FIELD(panelLine), FIELD(panelDetail),
                FIELD(panelTop), FIELD(countryTitleTemplate), FIELD(panelItemTemplate), FIELD(itemTemplate),
                FIELD(lineItemTemplate), FIELD(slider), FIELD(btnBackToTop), FIELD(popDetail), FIELD(panelSetting),
                FIELD(isMenu2Expand), FIELD(duration), FIELD(_linePrompt), FIELD(curIndex1), FIELD(curIndex2),
                FIELD(cSelect), FIELD(cUnSelect), FIELD(_btnEndAni));
