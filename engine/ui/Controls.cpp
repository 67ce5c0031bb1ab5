/*
 * Turns pointer events into tints, clicks and slider values. Selectable keeps the pressed and
 * hovered flags and derives the graphic's tint from them; Button and Slider build on it and ask
 * the same interactability test, which includes the canvas groups above. A slider drag maps the
 * pointer to a fraction of the track, and the resulting value is shown by moving anchors.
 */
#include "engine/ui/Controls.h"

#include <cmath>

#include "engine/ui/Canvas.h"

namespace engine {

// ---- Selectable ----

bool Selectable::IsInteractable() const {
    return interactable && gameObject() && CanvasGroup::InteractableAt(gameObject());
}

void Selectable::Awake() {
    if (gameObject()) RectTransform::Ensure(*gameObject());
    // A graphic assigned beforehand is kept; otherwise one on the same object is used.
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnDisable() {
    // Clears the flags so that re-enabling doesn't bring back an old press or hover.
    _pressed = _hovered = false;
    if (Graphic* g = targetGraphic.get()) g->stateTint = Color::white();
}

void Selectable::ApplyState() {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    // The first match wins: disabled, then pressed, then hovered, then normal.
    Color c = !IsInteractable() ? colors.disabledColor
              : _pressed        ? colors.pressedColor
              : _hovered        ? colors.highlightedColor
                                : colors.normalColor;
    g->stateTint = c * colors.colorMultiplier;
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    _pressed = true;
    ApplyState();
}

void Selectable::OnPointerUp(PointerEventData&) {
    // Not gated on interactability, so a control disabled during a press still gets released.
    _pressed = false;
    ApplyState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    _hovered = true;
    ApplyState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    _hovered = false;
    ApplyState();
}

// ---- Button ----

void Button::OnPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---- Slider ----

Slider::Slider(const Slider& o)
    : Selectable(o),
      fillRect(o.fillRect),
      handleRect(o.handleRect),
      direction(o.direction),
      minValue(o.minValue),
      maxValue(o.maxValue),
      wholeNumbers(o.wholeNumbers),
      _value(o._value) {}

float Slider::normalizedValue() const {
    // Also works for a reversed range: min 10, max 0 and value 2.5 give -7.5 / -10 = 0.75. Equal
    // bounds would divide by zero, hence the 0.
    return maxValue == minValue ? 0.0f : Mathf::Clamp01((_value - minValue) / (maxValue - minValue));
}

void Slider::Set(float v, bool notify) {
    // std::clamp needs ordered bounds, and minValue may be the larger.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    if (v == _value) {
        // The value is the same, but the range or direction may have changed, so the visuals are
        // refreshed without notifying.
        UpdateVisuals();
        return;
    }
    // Stored before the event, so listeners that read the slider see the new value.
    _value = v;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(_value);
}

void Slider::UpdateVisuals() {
    // Anchors are fractions of the parent, so the visuals follow its size. At n = 0.25 the fill
    // spans 0 to 0.25, or 0.75 to 1 when reversed, and the handle sits at 0.25 or 0.75.
    const float n = normalizedValue();
    const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    if (RectTransform* f = fillRect.get()) {
        Vector2 amin = f->anchorMin(), amax = f->anchorMax();
        if (reverse) {
            amin[axis] = 1 - n;
            amax[axis] = 1;
        } else {
            amin[axis] = 0;
            amax[axis] = n;
        }
        f->SetAnchors(amin, amax);
    }
    if (RectTransform* h = handleRect.get()) {
        Vector2 amin = h->anchorMin(), amax = h->anchorMax();
        amin[axis] = amax[axis] = reverse ? 1 - n : n;
        h->SetAnchors(amin, amax);
    }
}

void Slider::UpdateDrag(const PointerEventData& e) {
    // The track is the handle's slide area when there is a handle, else the fill's parent.
    RectTransform* area = handleRect ? handleRect->parentRect() : (fillRect ? fillRect->parentRect() : nullptr);
    if (!area) area = RectTransform::Of(gameObject());
    if (!area) return;
    const Rect r = area->rect();
    const Vector2 local = area->ScreenPointToLocal(e.position);
    const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
    const bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    const float len = vertical ? r.height : r.width;
    if (len <= 0) return;
    // On a track 200 wide with xMin = -100, a local x of -50 gives 0.25; right-to-left turns that
    // into 0.75. Beyond the ends it is clamped.
    float t = vertical ? (local.y - r.yMin()) / len : (local.x - r.xMin()) / len;
    t = Mathf::Clamp01(t);
    SetNormalizedValue(reverse ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (!IsInteractable()) return;
    // Sets _pressed, which OnDrag requires. onPointerDown then fires before the value jumps to the
    // pointer.
    Selectable::OnPointerDown(e);
    onPointerDown.Invoke();
    UpdateDrag(e);
}

void Slider::OnPointerUp(PointerEventData& e) {
    // Read first, because the base call clears it; a release without a press fires no event.
    const bool wasPressed = _pressed;
    Selectable::OnPointerUp(e);
    if (wasPressed) onPointerUp.Invoke();
}

void Slider::OnDrag(PointerEventData& e) {
    if (!IsInteractable() || !_pressed) return;
    UpdateDrag(e);
}

}  // namespace engine
