#pragma once
// The category browser's sound button: each press flips `isSoundOn` and shows the packaged
// sprite "SoundOn" or "SoundOff" on the button. It changes no audio source.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/AssetRefs.h"

class SoundBtnChange : public engine::Behaviour {
public:
    engine::Ref<engine::SceneObject> SoundButton;
    bool isSoundOn = true;

    // The picture the button shows after the last press (a packaged sprite: no atlas); the
    // image on SoundButton draws it.
    engine::SpriteRef buttonSprite;

    // Bound to the button's click.
    void SoundButtonPress();

private:
    void ShowSprite(const char* name);
};
