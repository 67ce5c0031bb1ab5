#pragma once
// Buttons, sliders and the general pointer-event trigger.
#include "engine/core/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UIEvent.h"

namespace engine {

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
};

// A control with a look per state (normal, highlighted, pressed, disabled) tinted onto its
// target graphic. Not interactable, or inside a canvas group that is not, it ignores the pointer.
class Selectable : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    Selectable() = default;
    Selectable(const Selectable& o)
        : Behaviour(o), interactable(o.interactable), colors(o.colors), targetGraphic(o.targetGraphic) {}

    bool interactable = true;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;  // default: the graphic on the same object

    bool IsInteractable() const;
    bool isPressed() const { return _pressed; }

    void Awake() override;
    void OnEnable() override { ApplyState(); }
    void OnDisable() override;
    void LateUpdate() override { ApplyState(); }

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

protected:
    void ApplyState();
    bool _pressed = false;
    bool _hovered = false;
};

class Button : public Selectable, public IPointerClickHandler {
public:
    Button() = default;
    Button(const Button& o) : Selectable(o) {}

    UIEvent<> onClick;

    void OnPointerClick(PointerEventData& e) override;
};

// A value between minValue and maxValue (0 and 1 by default) set by pressing or dragging along
// its track. The fill rectangle grows with the value; the handle moves along its slide area.
class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Slider() = default;
    Slider(const Slider& o);

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction = Direction::LeftToRight;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;

    UIEvent<float> onValueChanged;
    // The press and the release on the slider, for code that pauses something while it is held.
    UIEvent<> onPointerDown;
    UIEvent<> onPointerUp;

    float value() const { return _value; }
    void SetValue(float v) { Set(v, true); }
    void SetValueWithoutNotify(float v) { Set(v, false); }
    float normalizedValue() const;
    void SetNormalizedValue(float v) { SetValue(minValue + (maxValue - minValue) * v); }

    void Start() override { UpdateVisuals(); }
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }

    void UpdateVisuals();

private:
    void Set(float v, bool notify);
    void UpdateDrag(const PointerEventData& e);
    float _value = 0;
};

// Pointer events of any object as listener lists, for handlers bound in code (a backdrop that
// closes a card when released, a panel that passes its press on).
class EventTrigger : public Behaviour,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler,
                     public IBeginDragHandler,
                     public IDragHandler,
                     public IEndDragHandler {
public:
    EventTrigger() = default;
    EventTrigger(const EventTrigger& o) : Behaviour(o) {}

    UIEvent<PointerEventData&> onPointerDown, onPointerUp, onPointerClick, onBeginDrag, onDrag, onEndDrag;

    void OnPointerDown(PointerEventData& e) override { onPointerDown.Invoke(e); }
    void OnPointerUp(PointerEventData& e) override { onPointerUp.Invoke(e); }
    void OnPointerClick(PointerEventData& e) override { onPointerClick.Invoke(e); }
    void OnBeginDrag(PointerEventData& e) override { onBeginDrag.Invoke(e); }
    void OnDrag(PointerEventData& e) override { onDrag.Invoke(e); }
    void OnEndDrag(PointerEventData& e) override { onEndDrag.Invoke(e); }
};

}  // namespace engine
