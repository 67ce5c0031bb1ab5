// What changes the look of the globe once it is loaded: the zoom-dependent look, the label
// cross-fade, marker lookups and visibility, the country overlay, the sound switches.
#include <algorithm>

#include "app/globe/CamOp.h"
#include "app/main/MainManager.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/tween/TweenManager.h"

using engine::Log;
using engine::SceneObject;

void MainManager::OnPathChanged(float /*oldPos*/, float a) {
    CamOp* cam = CamOp::Intance;
    // 1. The glow widens as the camera comes near.
    if (highlightEffect && cam) {
        float t = cam->maxZoomIndex != 0 ? a / float(cam->maxZoomIndex) : 0.0f;
        highlightEffect->glowWidth = 1.5f + 3.5f * std::clamp(t, 0.0f, 1.0f);
        highlightEffect->Refresh();
    }
    // 2. Markers shrink towards scaleMin near the globe. The camera stores `a` only after this
    // handler returns, so the size is read at `a`, not at the stored (old) position.
    const float k = cam ? cam->GetLerpF(scaleMax, scaleMin, a) : scaleMax;
    for (size_t g = 0; g < earthSprites.size(); ++g)
        for (size_t n = 0; n < earthSprites[g].size(); ++n) {
            const float c = g == 0 && n == 0 ? spritesCountryScale : spritesScale;
            for (auto& m : earthSprites[g][n])
                if (m) m->transform().localScale = {-c * k, c * k, 1};
        }
    // 3. The far picture gives way to the near one between earth1 and earth2.
    if (earthRenderer && earthRenderer->sharedMaterial() && earth2 != earth1)
        earthRenderer->sharedMaterial()->SetFloat("_blend",
                                                  (std::clamp(a, earth1, earth2) - earth1) / (earth2 - earth1));
    // 4. Trees close up, except while a route is shown.
    if (transEarthTrees) {
        SceneObject* trees = transEarthTrees->gameObject();
        SceneObject* tree = trees->FindChild("shu/riben/树松2");
        auto* sr = tree ? tree->GetComponent<engine::SpriteRenderer>() : nullptr;
        std::shared_ptr<engine::Material> mat = sr ? sr->sharedMaterial() : nullptr;
        auto fade = [mat](engine::Color to, float seconds) {
            return engine::Tweens::To([mat] { return mat->GetColor("_Color"); },
                                      [mat](engine::Color c) { mat->SetColor("_Color", c); }, to, seconds);
        };
        if (UIMain::Instance && UIMain::Instance->GetCurIndex(1) == 2) {
            trees->SetActive(false);
        } else if (a >= ssEarthPath && !bSsExpand) {
            bSsExpand = true;
            trees->SetActive(true);
            tSs.Kill();
            if (mat) tSs = fade({1, 1, 1, 1}, 2.0f);
        } else if (a < ssEarthPath && bSsExpand) {
            bSsExpand = false;
            tSs.Kill();
            if (mat) {
                engine::Ref<SceneObject> hide = trees;
                tSs = fade({1, 1, 1, 0}, 1.0f).OnComplete([hide] {
                    if (hide) hide->SetActive(false);
                });
            } else {
                trees->SetActive(false);
            }
        }
    }
    // 5. Which labels the cross-fade runs to.
    bHyExpand = a >= hyPath;
}

void MainManager::Update() {
    if (!mDaYang) return;
    if (++tick < 6) return;
    tick = 0;
    if (bHyExpand) {
        fC1 = std::max(0.0f, fC1 - speed);
        fC2 = std::min(1.0f, fC2 + speed);
    } else {
        fC1 = std::min(1.0f, fC1 + speed);
        fC2 = std::max(0.0f, fC2 - speed);
    }
    mDaYang->SetColor("_FaceColor", {1, 1, 1, fC1});
    if (mXiaoYang) mXiaoYang->SetColor("_FaceColor", {1, 1, 1, fC2});
}

SceneObject* MainManager::FindCountry(const std::string& name) {
    // The markers come from the content, not the scene file: a name the content never made a
    // marker for is the content's fault, logged here.
    SceneObject* o = earth ? earth->FindChildOptional("Img/KN/" + name) : nullptr;
    if (!o) Log::Error(name + " is null");
    return o;
}

SceneObject* MainManager::FindSprite(int32_t explainId) {
    auto it = dicEartSprite.find(explainId);
    return it == dicEartSprite.end() ? nullptr : it->second.get();
}

bool MainManager::GetEarthSpritesEnabled(int idx1, int idx2) const {
    if (idx1 == 2) return true;
    if (idx1 < 0 || idx1 > 1 || idx2 < 0 || size_t(idx2) >= earthSpritesEnabled[idx1].size()) return false;
    return earthSpritesEnabled[idx1][size_t(idx2)];
}

void MainManager::SetEarthSpritesEnabled(int idx1, int idx2, bool b) {
    if (idx1 < 0 || idx1 > 1 || idx2 < 0) return;
    if (size_t(idx2) < earthSpritesEnabled[idx1].size()) earthSpritesEnabled[idx1][size_t(idx2)] = b;
    if (size_t(idx1) >= earthSprites.size() || size_t(idx2) >= earthSprites[size_t(idx1)].size()) return;
    for (auto& m : earthSprites[size_t(idx1)][size_t(idx2)])
        if (m) m->SetActive(b);
}

void MainManager::SetAllEarthSpritesEnabled() {
    for (auto& bits : earthSpritesEnabled) std::fill(bits.begin(), bits.end(), true);
    for (auto& group : earthSprites)
        for (auto& slot : group)
            for (auto& m : slot)
                if (m) m->SetActive(true);
}

void MainManager::ShowEarthImage(bool kn, bool sc) {
    if (!earth) return;
    if (SceneObject* o = earth->FindChild("Img/KN")) o->SetActive(kn);
    if (SceneObject* o = earth->FindChild("Img/SC")) o->SetActive(sc);
}

void MainManager::SetEarthTex(const std::string& name) {
    auto* mr = earthOther ? earthOther->GetComponent<engine::MeshRenderer>() : nullptr;
    if (!mr) return;
    std::shared_ptr<engine::Texture> tex;
    if (!name.empty()) {
        tex = aAManager ? aAManager->GetCountryBlockTex(name) : nullptr;
        Log::Info("设置贴图" + name + "完毕");
        if (tex) mr->SetEnabled(true);
    }
    if (mr->sharedMaterial()) mr->sharedMaterial()->SetTexture("_Texture0", tex);
}

void MainManager::AudioRequest() {
    if (!earthWebRequest) return;
    engine::Ref<MainManager> self = this;
    earthWebRequest->getEarthAcoustics([self](int isOpenAcoustics, int isOpenBackgroundSound) {
        if (!self || !self->audioManager) return;
        AudioManager& am = *self->audioManager;
        am.SetSwitchesFromService(isOpenAcoustics, isOpenBackgroundSound);
        UIMain* ui = UIMain::Instance;
        if (ui) ui->InitSetting();
        // An open detail has music of its own: that is the one the switch acts on then.
        am.FollowBgmSwitch(!ui || !ui->isDetailOn());
    });
}

void MainManager::ReturnEarthDefault() {
    if (earth) {
        if (engine::Transform* parent = earth->transform().parent())
            parent->SetRotation(engine::Quaternion::identity());
        earth->transform().SetRotation(engine::Quaternion::identity());
    }
    if (CamOp* cam = CamOp::Intance) {
        cam->IsModleContinuousRotate = true;
        cam->SetPathPos(0);
    }
    if (UIMain* ui = UIMain::Instance) {
        ui->ResetTopic();
        if (ui->panelTop) ui->panelTop->SetActive(false);
    }
    // Leaving the routes topic ends the route, whose last step zooms to the route's end: the
    // resting globe is the far one, so that zoom (and any other still running) stops here.
    if (CamOp* cam = CamOp::Intance) {
        cam->StopZoom();
        cam->SetPathPos(0);
    }
    if (audioManager) {
        audioManager->PauseItem();
        audioManager->StopItemBg();
    }
    SetEarthTex("");
    // Killed where it stands: the pulse does not run on to its end.
    if (sequence) sequence.Kill(/*complete=*/false);
}
