#include "app/ui/CanvasTip.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITweens.h"

using namespace engine;

CanvasTip* CanvasTip::Instance = nullptr;

void CanvasTip::Awake() {
    Instance = this;
}

void CanvasTip::OnDestroy() {
    sequence.Kill();
    if (Instance == this) Instance = nullptr;
}

void CanvasTip::ShowTip(const std::string& s) {
    sequence.Kill();
    if (!cgTip) {
        // A scene without the tip canvas still hands the tip on, so it is never lost.
        Log::Info("tip: " + s);
        return;
    }
    if (!s.empty()) {
        SceneObject* label = cgTip->gameObject()->FindChild("Text");
        if (Text* text = label ? label->GetComponent<Text>() : nullptr) text->SetText(s);
    }
    // Fade in from wherever the last tip left the alpha, hold, then gone in one step: the
    // whole tip is on screen about a second after the latest call.
    sequence = Tweens::CreateSequence()
                   .Append(DOFade(cgTip.get(), 1.0f, 0.3f))
                   .AppendInterval(0.7f)
                   .Append(DOFade(cgTip.get(), 0.0f, 0.0f))
                   .SetLink(LifeToken());
}

void CanvasTip::Click() {
    if (go1) go1->SetActive(index % 2 == 0);
    ++index;
    if (!go2) {
        if (SceneObject* place = SceneObject::Find("MoonPlace")) go2 = place->FindChild("moon");
    }
    if (go2) go2->SetActive(index % 2 == 1);
}

void CanvasTip::Show(const std::string& s) {
    if (Instance) Instance->ShowTip(s);
}

void CanvasTip::OnValueChanged(float f) {
    if (SceneObject* earth = SceneObject::Find("Earth")) earth->transform().SetPosition({0, 0, -f});
}

GLOBE_COMPONENT(CanvasTip, FIELD(cgTip), FIELD(go1), FIELD(go2), FIELD(index));
