#include "app/ui/OnUIClicked.h"

#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

using namespace engine;

void OnUIClicked::Awake() {
    rt = RectTransform::Of(gameObject());
}

void OnUIClicked::SetEarthOpStopped(bool stopped) {
    if (CamOp::Intance) CamOp::Intance->StopEarthOp = stopped;
    if (CamRotateControl::Instance) CamRotateControl::Instance->StopEarthOp = stopped;
}

bool OnUIClicked::Contains(Vector2 p) const {
    if (!rt) return false;
    if (can && can->renderMode != RenderMode::ScreenSpaceOverlay)
        return RectTransformUtility::RectangleContainsScreenPoint(*rt, p);
    // Under an overlay canvas world units are pixels: the rectangle is the element's local
    // rectangle scaled by its world scale and placed at its world position.
    const Vector3 position = rt->position();
    const Vector3 scale = rt->lossyScale();
    const Rect r = rt->rect();
    const float xMin = position.x + r.xMin() * scale.x;
    const float yMin = position.y + r.yMin() * scale.y;
    const float width = r.width * scale.x;
    const float height = r.height * scale.y;
    return xMin <= p.x && p.x < xMin + width && yMin <= p.y && p.y < yMin + height;
}

void OnUIClicked::LateUpdate() {
    if (Input::touchCount() > 0) {
        const Touch t = Input::GetTouch(0);
        if (t.phase == TouchPhase::Began && Contains(t.position)) {
            SetEarthOpStopped(true);
        } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            // A cancelled touch (the window lost focus) ends the press as well; otherwise the
            // globe would stay stuck.
            SetEarthOpStopped(false);
        }
    }
    if (Input::GetMouseButtonDown(0) && Contains(Input::mousePosition())) SetEarthOpStopped(true);
    if (Input::GetMouseButtonUp(0)) SetEarthOpStopped(false);
}

void OnUIClicked::OnDisable() {
    SetEarthOpStopped(false);
}

GLOBE_COMPONENT(OnUIClicked, FIELD(can));
