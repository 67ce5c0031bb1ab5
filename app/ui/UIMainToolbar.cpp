// The main UI's toolbar and settings panel: the two sound switches, the way back to the host,
// the my-location flight, the marker-visibility handle of the side list and the quiz button.
#include <string>

#include "app/audio/AudioManager.h"
#include "app/content/EarthWebRequest.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/startup/CrossPlatform.h"
#include "app/startup/SaveCore.h"
#include "app/ui/CanvasTip.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using engine::Log;
using engine::SceneObject;

namespace {

void SetSprite(SceneObject* o, const std::shared_ptr<engine::Sprite>& sprite) {
    if (auto* img = o ? o->GetComponent<engine::UIImage>() : nullptr) img->SetSprite(sprite);
}

}  // namespace

void UIMain::PlayClickSound() {
    if (AudioManager::Instance) AudioManager::Instance->PlayClickSound();
}

// ---- settings ----

void UIMain::InitSetting() {
    AudioManager* a = AudioManager::Instance;
    if (a) a->LoadStoredSwitches();
    const bool bgm = a ? a->Bgm : SaveCore::Instance().GetBgm();
    const bool sound = a ? a->ClickSound : SaveCore::Instance().GetSound();
    if (!panelSetting) return;
    SetSprite(panelSetting->FindChild("bg/btnBgm"), GetUISprite(bgm ? "开@2x" : "关@2x"));
    SetSprite(panelSetting->FindChild("bg/btnSound"), GetUISprite(sound ? "开@2x" : "关@2x"));
}

namespace {
// The service keeps a copy of both switches; it is told after every change.
void SendSwitches(const AudioManager& a) {
    EarthWebRequest* web = MainManager::Instance && MainManager::Instance->earthWebRequest
                               ? MainManager::Instance->earthWebRequest.get()
                               : EarthWebRequest::Instance;
    if (web) web->saveEarthAcoustics(a.Bgm ? 1 : 0, a.ClickSound ? 1 : 0);
}
}  // namespace

void UIMain::btnBgmClick() {
    AudioManager* a = AudioManager::Instance;
    if (!a) return;
    a->ToggleBgm();
    SendSwitches(*a);
    InitSetting();
    // A route or an open detail plays the item's own music: the switch acts on that one, and
    // the scene music stays paused under it.
    a->FollowBgmSwitch(curIndex1 != 2 && !_isDetailOn);
}

void UIMain::btnSoundClick() {
    AudioManager* a = AudioManager::Instance;
    if (!a) return;
    a->ToggleClickSound();
    SendSwitches(*a);
    InitSetting();
}

void UIMain::btnSettingClick() {
    PlayClickSound();
    if (panelSetting) panelSetting->SetActive(!panelSetting->activeSelf());
}

void UIMain::btnSettingCloseClick() {
    PlayClickSound();
    if (panelSetting) panelSetting->SetActive(false);
}

// ---- back to the host ----

void UIMain::btnBackClick() {
    PlayClickSound();
    // The host may tear the view down as soon as it hears the word: nothing may still be held.
    if (mm) mm->ReleaseHandle();
    if (CrossPlatform::Instance) CrossPlatform::Instance->BackToPlatform();
}

// ---- my location ----

void UIMain::btnLocationClick() {
    PlayClickSound();
    if (LineManager::Instance && LineManager::Instance->IsLineAni()) {
        CanvasTip::Show("结束动画后可查看我的位置");
        return;
    }
    if (!mm) return;
    engine::Ref<MainManager> manager = mm;
    mm->StartRoutine(mm->GetLocation([manager](float lng, float lat) {
        Log::Info("移动到当前位置");
        const engine::Vector3 pos = EarthExtention::Conversion({lng, lat});
        if (CamOp::Intance) CamOp::Intance->Move(pos);
        EarthPoints* points = EarthPoints::Instance;
        SceneObject* marker = points ? points->myLocation.get() : nullptr;
        if (!marker) return;
        marker->transform().localPosition = pos;
        if (manager) manager->ImgScale(marker, 1.5f, 0.5f);
    }));
}

void UIMain::OnLocationClick() {
    if (!mm) return;
    mm->StartRoutine(mm->GetLocation([](float lng, float lat) {
        Log::Info("移动到当前位置");
        if (CamOp::Intance) CamOp::Intance->Move(EarthExtention::Conversion({lng, lat}));
    }));
}

// ---- markers of the current category ----

void UIMain::ShowBtnShowEarthImg(bool show) {
    SceneObject* b = ListPart("bg/btnShowEarthImg");
    if (!b) return;
    b->SetActive(show);
    // A topic switch shows every marker again: the handle must not come back saying hidden.
    if (show) SetBtnShowEarthImgSprite();
}

void UIMain::SetBtnShowEarthImgSprite() {
    // Without a category nothing of it can be hidden.
    const bool category = (curIndex1 == 0 || curIndex1 == 1) && curIndex2 >= 0;
    const bool shown = !mm || !category || mm->GetEarthSpritesEnabled(curIndex1, curIndex2);
    if (SceneObject* b = ListPart("bg/btnShowEarthImg"))
        SetSprite(b->FindChild("Image"), GetUISprite(shown ? "打开@2x" : "隐藏@2x"));
}

void UIMain::btnShowEarthImgClick() {
    Log::Info(std::to_string(curIndex1) + "," + std::to_string(curIndex2));
    PlayClickSound();
    if ((curIndex1 != 0 && curIndex1 != 1) || curIndex2 < 0 || !mm) return;
    const bool shown = !mm->GetEarthSpritesEnabled(curIndex1, curIndex2);
    mm->SetEarthSpritesEnabled(curIndex1, curIndex2, shown);
    SceneObject* button = ListPart("bg/btnShowEarthImg");
    if (button) SetSprite(button->FindChild("Image"), GetUISprite(shown ? "打开@2x" : "隐藏@2x"));
    if (shown) return;
    engine::Transform* menu = (curIndex1 == 1 ? scMenu2Parent : knMenu2Parent).get();
    engine::Transform* category = menu && curIndex2 < menu->childCount() ? menu->GetChild(curIndex2) : nullptr;
    SceneObject* label = category ? category->gameObject()->FindChild("Text (LBL)") : nullptr;
    auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
    CanvasTip::Show("地球上的" + (text ? text->text() : std::string()) + "已隐藏");
}

// ---- quiz ----

void UIMain::btnQuizClick() {
    PlayClickSound();
}
