#pragma once
// The model view of the category browser: the cell of the model list, the panels around the
// full-screen model, an orbit camera for touch and mouse, and drag-to-turn for a model.
#include "app/browser/CategoryCells.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"

namespace engine {
class Transform;
}

// A cell of the model list; a tap opens its model full screen with its narration.
class Model : public CategoryCell {
protected:
    int ListId() const override { return 2; }
    const RootModel& Source() const override;
    void OnClick(const EarthExplainList& item, int idx) override;
};

class ModelPanel : public engine::Behaviour {
public:
    // Where the full-screen model was opened from: 0 the model list, 1 the sidebar.
    int index = 0;
    void Start() override;
    void BackEarthBtnClick();
};

class Model3DPanel : public engine::Behaviour {
public:
    void Start() override;
    void ExplainBtnClick();
};

// Circles `target`: one finger (or the held mouse button) turns, two fingers or the wheel zoom.
class CamShowModel : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> target;
    bool _isTouch = true;
    float distance = 5;
    float xSpeed = 120, ySpeed = 120;
    float yMinLimit = -20, yMaxLimit = 80;
    float distanceMin = 0.5f, distanceMax = 15;
    float velocityX = 0, velocityY = 0;
    engine::Vector2 oldPosition1, oldPosition2;
    bool _isDistanceAnim = false;

    void LateUpdate() override;

private:
    void PinchStep();
};

// Turns `modelTransform` about its vertical axis as the pointer is dragged across the object.
class ShowModelControl : public engine::Behaviour,
                         public engine::IBeginDragHandler,
                         public engine::IDragHandler,
                         public engine::IEndDragHandler {
public:
    engine::Ref<engine::Transform> modelTransform;
    bool isRotate = false;
    engine::Vector2 startPoint;
    engine::Vector3 startAngle;
    float rotateScale = 0.1f;

    void Start() override;
    void BeginDrag(engine::Vector2 pointer);
    void Drag(engine::Vector2 pointer);
    void EndDrag();
    // From where the finger went down: the drag threshold must not eat the first pixels.
    void OnBeginDrag(engine::PointerEventData& e) override { BeginDrag(e.pressPosition); }
    void OnDrag(engine::PointerEventData& e) override { Drag(e.position); }
    void OnEndDrag(engine::PointerEventData&) override { EndDrag(); }

private:
    bool _rotateWasOn = false;
};
