// Stand-ins for the settings buttons until the toolbar lands: each says what it was asked.
// The loading pipeline already makes the stored sound switches the live ones.
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"

void UIMain::InitSetting() {
    engine::Log::Info("UIMain.InitSetting (stand-in)");
}

void UIMain::SetBtnShowEarthImgSprite() {
    engine::Log::Info("UIMain.SetBtnShowEarthImgSprite (stand-in)");
}
