#include "app/audio/SoundBtnChange.h"

#include "engine/scene/ComponentRegistry.h"

void SoundBtnChange::SoundButtonPress() {
    // Deliberately so: the picture names the state the next press brings back.
    if (isSoundOn) {
        ShowSprite("SoundOn");
        isSoundOn = false;
    } else {
        ShowSprite("SoundOff");
        isSoundOn = true;
    }
}

void SoundBtnChange::ShowSprite(const char* name) {
    buttonSprite = engine::SpriteRef{"", name};
}

GLOBE_COMPONENT(SoundBtnChange, FIELD(SoundButton), FIELD(isSoundOn));
