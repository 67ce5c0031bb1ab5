#pragma once
// Pointer events for the UI: presses, releases, clicks, drags and wheel scrolls from the input
// state (touches, or the mouse when no finger is down), delivered to the topmost UI element
// under the pointer and bubbled up its parents to the first one that handles the event.
//
// A press goes to the first object up the chain with a down or click handler; the click comes
// on release over the same handler, unless a drag began in between (a finger that scrolls a
// list does not press the button it started on). Drags go to the first drag handler up the
// chain after the pointer moved past pixelDragThreshold.
#include <map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"

namespace engine {

class Graphic;
class World;

enum class PointerButton { Left, Right, Middle };

struct RaycastResult {
    SceneObject* gameObject = nullptr;
    Graphic* graphic = nullptr;
    int sortingOrder = 0;
    int depth = 0;  // drawing position inside its canvas; higher is nearer the viewer
    Vector2 screenPosition;
    bool isValid() const { return gameObject != nullptr; }
};

class PointerEventData {
public:
    int pointerId = -1;  // the finger id, or -1 for the mouse
    PointerButton button = PointerButton::Left;
    Vector2 position;
    Vector2 delta;  // pixels since the previous frame
    Vector2 pressPosition;
    Vector2 scrollDelta;
    Ref<SceneObject> pointerEnter;
    Ref<SceneObject> pointerPress;     // the object that received the press
    Ref<SceneObject> rawPointerPress;  // the object under the pointer at the press
    Ref<SceneObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    float clickTime = 0;
    bool used = false;
    void Use() { used = true; }
    bool IsPointerMoving() const { return delta.sqrMagnitude() > 0; }
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData&) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData&) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData&) = 0;
};
class IPointerEnterHandler {
public:
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData&) = 0;
};
class IPointerExitHandler {
public:
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData&) = 0;
};
class IInitializePotentialDragHandler {
public:
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData&) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData&) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData&) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData&) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData&) = 0;
};
class ISelectHandler {
public:
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
class IDeselectHandler {
public:
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};
// Every frame while its object is the selected one (keyboard text for an input field).
class IUpdateSelectedHandler {
public:
    virtual ~IUpdateSelectedHandler() = default;
    virtual void OnUpdateSelected() = 0;
};

struct ExecuteEvents {
    // Calls fn on every enabled component of `o` that implements H; false when there was none.
    template <class H, class Fn>
    static bool Execute(SceneObject* o, Fn&& fn) {
        if (!o || !o->activeInHierarchy()) return false;
        std::vector<H*> handlers;
        for (auto& c : o->components())
            if (auto* h = dynamic_cast<H*>(c.get())) {
                auto* b = dynamic_cast<Behaviour*>(c.get());
                if (!b || b->enabled()) handlers.push_back(h);
            }
        for (H* h : handlers) fn(*h);
        return !handlers.empty();
    }
    template <class H>
    static bool CanHandle(const SceneObject* o) {
        if (!o || !o->activeInHierarchy()) return false;
        for (auto& c : o->components())
            if (dynamic_cast<H*>(c.get())) {
                auto* b = dynamic_cast<Behaviour*>(c.get());
                if (!b || b->enabled()) return true;
            }
        return false;
    }
    // The first object from `o` up through its parents that handles H.
    template <class H>
    static SceneObject* GetEventHandler(SceneObject* o) {
        for (; o; o = o->parent())
            if (CanHandle<H>(o)) return o;
        return nullptr;
    }
    // Executes on the first handler up the chain; returns it (null: nobody handled it).
    template <class H, class Fn>
    static SceneObject* ExecuteHierarchy(SceneObject* o, Fn&& fn) {
        SceneObject* h = GetEventHandler<H>(o);
        if (h) Execute<H>(h, fn);
        return h;
    }
};

class EventSystem : public Behaviour {
public:
    int pixelDragThreshold = 10;

    // The enabled event system, or null.
    static EventSystem* current();

    SceneObject* currentSelectedGameObject() const { return _selected.get(); }
    void SetSelectedGameObject(SceneObject* o);

    // Every UI element under the screen point, nearest the viewer first: canvases by sorting
    // order, then drawing order. Elements outside their masks, in groups that do not block
    // ray casts, inactive or not ray-cast targets are left out.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) const;
    static void RaycastAll(World* world, Vector2 screenPoint, std::vector<RaycastResult>& out);
    // Whether the pointer (finger id, or -1 for the mouse) is over a UI element now.
    bool IsPointerOverGameObject(int pointerId = -1) const;

    // Hands the event on to the first element under the pointer below `from` (and outside it)
    // that handles H: a release on an overlay that must also reach the button it covers.
    // Returns the element that took it, or null.
    template <class H, class Fn>
    SceneObject* PassBeneath(const PointerEventData& data, SceneObject* from, Fn&& fn) const {
        std::vector<RaycastResult> hits;
        RaycastAll(data, hits);
        for (auto& r : hits) {
            if (from && (r.gameObject == from || r.gameObject->transform().IsChildOf(&from->transform()))) continue;
            SceneObject* h = ExecuteEvents::GetEventHandler<H>(r.gameObject);
            if (!h || (from && (h == from || from->transform().IsChildOf(&h->transform())))) continue;
            ExecuteEvents::Execute<H>(h, fn);
            return h;
        }
        return nullptr;
    }
    SceneObject* PassClickBeneath(PointerEventData& data, SceneObject* from);

    void OnEnable() override;
    void OnDisable() override;
    // One frame of pointer and keyboard processing; the Input-phase hook calls it.
    void Process();

private:
    PointerEventData& Pointer(int id);
    void Press(PointerEventData& d);
    void Release(PointerEventData& d);
    void MoveAndDrag(PointerEventData& d);
    void EnterExit(PointerEventData& d, SceneObject* target);
    void UpdateRaycast(PointerEventData& d);

    std::map<int, PointerEventData> _pointers;
    Ref<SceneObject> _selected;
    int _hook = 0;
    World* _hookWorld = nullptr;
    bool _mousePressed = false;
};

}  // namespace engine
