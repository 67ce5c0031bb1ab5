/*
 * Switches the screen between the globe and a full-screen model, and lets a pointer turn or zoom
 * what is shown. A tap on a list cell hides the globe, hands the narration to the sidebar and
 * loads the model; the back button stops the narration and brings the globe and the right panel
 * back. The views share the UIContro and SidebarPanel_3D singletons, and whoever opens the model
 * view must set ModelPanel's index first, since the way back depends on it. The orbit camera and
 * the drag handler work on their own transforms, apart from that flow.
 */
#include "app/viewer/ModelViewer.h"

#include <algorithm>

#include "app/assets/ResourceManager.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamRotateControl.h"
#include "app/viewer/SidebarPanel_3D.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using engine::Input;
using engine::Log;
using engine::Vector2;
using engine::Vector3;

namespace {

void SetCameraClear(engine::CameraClearFlags flags) {
    if (engine::Camera* cam = engine::Camera::main()) cam->clearFlags = flags;
}

void HideChildrenOf(const char* name) {
    if (engine::SceneObject* o = engine::SceneObject::Find(name))
        for (const auto& child : o->children()) child->SetActive(false);
}

// Old listeners go first, so binding again replaces the handler instead of running two on one
// press. A missing child or one without a Button is passed over.
void BindChild(engine::SceneObject* root, const char* path, std::function<void()> fn) {
    engine::SceneObject* o = root->FindChild(path);
    if (auto* b = o ? o->GetComponent<engine::Button>() : nullptr) {
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener(std::move(fn));
    }
}

// Leaves the full-screen model for the globe; the parts both panels share.
void BackToGlobe(UIContro* ui) {
    // `ui` is used unchecked, so callers test it first. The Stop at the end also sends the
    // listening record, so the sidebar must still hold the id of the place that was playing.
    ui->HideModel();
    SetCameraClear(engine::CameraClearFlags::Depth);
    if (ui->Earth) ui->Earth->SetActive(true);
    if (ui->EarthPanel) ui->EarthPanel->SetActive(true);
    if (ui->ModelPanel) ui->ModelPanel->SetActive(false);
    if (SidebarPanel_3D* s = SidebarPanel_3D::Instance()) s->Stop();
}

}  // namespace

const RootModel& Model::Source() const {
    return UIContro::Instance->ModelRootModel;
}

void Model::OnClick(const EarthExplainList& item, int) {
    UIContro* ui = UIContro::Instance;
    Log::Info("点击：" + item.modelUrl);
    ui->isFullScreenClick = false;
    if (ui->ExpandBtn) ui->ExpandBtn->SetActive(false);
    ui->PlayClick();
    // A plain background behind the model: the sky belongs to the globe.
    SetCameraClear(engine::CameraClearFlags::SolidColor);
    if (ui->Earth) ui->Earth->SetActive(false);
    if (ui->EarthPanel) ui->EarthPanel->SetActive(false);
    if (ui->ModelPanel) {
        // 0 makes BackEarthBtnClick reopen the model list. It is set before the panel becomes
        // active.
        if (auto* panel = ui->ModelPanel->GetComponent<ModelPanel>()) panel->index = 0;
        ui->ModelPanel->SetActive(true);
    }
    // The narration is fetched from the audio storage onto the sidebar's source, as the
    // sidebar's own narrations are: the model list names its narrations by file too.
    if (SidebarPanel_3D* s = SidebarPanel_3D::Instance()) {
        // Sets the id that later listening records are sent under, so it comes before the
        // narration starts. List 2 is also one that the sidebar's Step does nothing for.
        s->SetValue(2, item.name, item.explainId);
        // Run by the controller: the sidebar itself is hidden in the model view.
        ui->StartRoutine(s->PlayAudio(item.audioUrl));
    } else {
        ui->PlayAudio(item.audioUrl);
    }
    ui->CamToModel();
    if (ui->Model3DPanel) ui->Model3DPanel->SetActive(false);
    // The models already under "Model" are hidden before the new one is loaded, or an earlier one
    // would stay in view beside it.
    HideChildrenOf("Model");
    if (ResourceManager::Instance) ResourceManager::Instance->LoadModel(item.modelUrl, true, true);
}

void ModelPanel::Start() {
    BindChild(gameObject(), "BackBtn", [this] { BackEarthBtnClick(); });
    // Through the sidebar, which owns the narration: a pause there is a listening record.
    BindChild(gameObject(), "Play_StopBtn", [] {
        if (SidebarPanel_3D* s = SidebarPanel_3D::Instance()) s->PlayOrPause();
    });
}

void ModelPanel::BackEarthBtnClick() {
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    ui->PlayClick();
    BackToGlobe(ui);
    SidebarPanel_3D* s = SidebarPanel_3D::Instance();
    // BackToGlobe has already stopped the narration, so the sidebar comes back silent with its
    // stopped icon.
    if (index == 1 && s) s->gameObject()->SetActive(true);
    if (index == 0 && ui->Model3DPanel) ui->Model3DPanel->SetActive(true);
    if (CamRotateControl* rc = CamRotateControl::Instance) rc->distanceMin = 15;
    ui->CamToEarth();
    if (CamRotateControl* rc = CamRotateControl::Instance) rc->isClamp = false;
}

void Model3DPanel::Start() {
    BindChild(gameObject(), "ExplainBtn", [this] { ExplainBtnClick(); });
}

void Model3DPanel::ExplainBtnClick() {
    UIContro* ui = UIContro::Instance;
    if (!ui) return;
    ui->SetClickToDefault();
    ui->PlayClick();
    if (ui->ExplainPanel) ui->ExplainPanel->SetActive(true);
    if (ui->Model3DPanel) ui->Model3DPanel->SetActive(false);
    ui->ModelBackBtn();
    BackToGlobe(ui);
    if (!ui->isJingXunLoaded) ui->OnJingXuanBtn();
}

// velocityX and velocityY are not speeds but the summed yaw and pitch in degrees; each frame
// rebuilds the whole pose from them, the distance and the target's position. Without a target
// nothing moves.
void CamShowModel::LateUpdate() {
    if (!target) return;
    if (!_isTouch) {
        if (Input::GetMouseButton(0)) {
            velocityX += Input::GetAxis("Mouse X");
            velocityY -= Input::GetAxis("Mouse Y");
        }
    } else if (Input::touchCount() == 1) {
        // A finger turns 0.2 degrees per unit of movement: a 100 unit swipe to the side adds 20
        // degrees of yaw. With two fingers down this branch is not taken, so a pinch does not turn
        // the camera.
        const Vector2 d = Input::GetTouch(0).deltaPosition;
        velocityX += 0.2f * d.x;
        velocityY -= 0.2f * d.y;
    }
    // Wrapped first, then clamped. With the default limits of -20 and 80 a pitch of 365 becomes 5,
    // where clamping alone would give 80.
    if (velocityY < -360) velocityY += 360;
    if (velocityY > 360) velocityY -= 360;
    velocityY = std::clamp(velocityY, yMinLimit, yMaxLimit);
    const engine::Quaternion rotation = engine::Quaternion::Euler(velocityY, velocityX, 0);
    transform().SetRotation(rotation);
    if (_isTouch) {
        PinchStep();
    } else if (!_isDistanceAnim) {
        // One unit of the wheel axis moves a tenth of the range: with the defaults 14.5 * 0.1 =
        // 1.45, closer for a positive value.
        distance += Input::GetAxis("Mouse ScrollWheel") * (distanceMax - distanceMin) * -0.1f;
        distance = std::clamp(distance, distanceMin, distanceMax);
    }
    // The offset is turned by the same rotation the transform has just received, so the target
    // stays straight ahead on its forward axis at `distance`.
    transform().SetPosition(target->position() + rotation * Vector3(0, 0, -distance));
}

void CamShowModel::PinchStep() {
    if (Input::touchCount() < 2) return;
    const engine::Touch t0 = Input::GetTouch(0), t1 = Input::GetTouch(1);
    if (t0.phase != engine::TouchPhase::Moved && t1.phase != engine::TouchPhase::Moved) return;
    // The old positions are those of the last frame in which a finger moved; they are stored at
    // the end, after the comparison.
    const float before = Vector2::Distance(oldPosition1, oldPosition2);
    const float now = Vector2::Distance(t0.position, t1.position);
    // Big steps: a child's pinch is a few frames long and should reach either end.
    const float step = 0.2f * (distanceMax - distanceMin);
    if (now > before) {
        if (distance > distanceMin) distance -= step;
    } else if (distance < distanceMax) {
        distance += step;
    }
    // A step may overshoot the end, so the clamp is needed: with the defaults a step is 2.9, and
    // spreading from 5 gives 2.1, then -0.8, held at 0.5.
    distance = std::clamp(distance, distanceMin, distanceMax);
    oldPosition1 = t0.position;
    oldPosition2 = t1.position;
}

void ShowModelControl::Start() {
    if (!modelTransform) modelTransform = &transform();
}

void ShowModelControl::BeginDrag(Vector2 pointer) {
    // The orbit camera would turn along with the model. It is given back only when it was on:
    // over the globe it is off, and turning it on there would take the globe's camera.
    CamRotateControl* rc = CamRotateControl::Instance;
    _rotateWasOn = rc && rc->enabled();
    if (rc) rc->SetEnabled(false);
    isRotate = true;
    startPoint = pointer;
    if (modelTransform) startAngle = modelTransform->localEulerAngles();
}

void ShowModelControl::Drag(Vector2 pointer) {
    if (!isRotate || !modelTransform) return;
    // Counted from the start of the drag, not from the last frame, so rounding does not add up and
    // a finger brought back to its start restores the angle. At a scale of 0.1, going from x 300
    // to 200 adds 10 degrees.
    const Vector3 e{startAngle.x, startAngle.y + (startPoint.x - pointer.x) * rotateScale, startAngle.z};
    modelTransform->localRotation = engine::Quaternion::Euler(e.x, e.y, e.z);
}

void ShowModelControl::EndDrag() {
    if (CamRotateControl* rc = CamRotateControl::Instance; rc && _rotateWasOn) rc->SetEnabled(true);
    isRotate = false;
}

GLOBE_COMPONENT(Model);
GLOBE_COMPONENT(ModelPanel, FIELD(index));
GLOBE_COMPONENT(Model3DPanel);
GLOBE_COMPONENT(CamShowModel, FIELD(target), FIELD(_isTouch), FIELD(distance), FIELD(xSpeed), FIELD(ySpeed),
                FIELD(yMinLimit), FIELD(yMaxLimit), FIELD(distanceMin), FIELD(distanceMax), FIELD(velocityX),
                FIELD(velocityY), FIELD(_isDistanceAnim));
// The drag state is not listed: BeginDrag fills it anew for each drag.
GLOBE_COMPONENT(ShowModelControl, FIELD(modelTransform), FIELD(rotateScale));
