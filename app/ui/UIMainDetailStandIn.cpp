// Stand-ins for the detail view and its playback until they land: each logs the call.
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"

using engine::Log;

void UIMain::LoadDetail(const Entities::CountryList& c, float f, bool setLangDefault) {
    Log::Info("UIMain.LoadDetail (stand-in): country " + c.name.value_or("") + ", delay " + std::to_string(f) +
              (setLangDefault ? ", language reset" : ""));
}

void UIMain::LoadDetail(const Entities::AllData& c, float f, bool setLangDefault) {
    Log::Info("UIMain.LoadDetail (stand-in): item " + c.name.value_or("") + ", delay " + std::to_string(f) +
              (setLangDefault ? ", language reset" : ""));
}

void UIMain::StopLine() {
    Log::Info("UIMain.StopLine (stand-in)");
}

// Runs every 0.1 s, so it traces instead of filling the log.
void UIMain::UpdateAudioProgress() {
    Log::Trace("UIMain.UpdateAudioProgress (stand-in)");
}
