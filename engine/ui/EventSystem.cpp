/*
 * Turns each frame's touches or mouse state into handler calls on UI objects. While enabled in a
 * world, the system keeps an Input-phase hook that runs Process, which updates a record per
 * pointer, casts its position against the canvases and then presses, moves or releases it. What a
 * press finds (pressed object, drag object, click eligibility) stays in that record and steers
 * later frames until the release clears it. The cast must come first, because the steps after it
 * read pointerCurrentRaycast.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

namespace engine {
namespace {

// Held as a service of the current Engine instead of a plain static, so the current system is
// looked up through that engine.
struct CurrentEventSystem {
    EventSystem* system = nullptr;
};

EventSystem*& Current() {
    return Engine::Current().Service<CurrentEventSystem>().system;
}

// Passed by value down the tree, so what a mask or group changes reaches its descendants but not
// its siblings. clip means something only while clipping is true.
struct CastState {
    Rect clip;
    bool clipping = false;
    bool blocks = true;
};

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

void Cast(SceneObject& o, CastState st, Vector2 p, int sorting, int& depth, std::vector<RaycastResult>& out) {
    if (!o.activeSelf()) return;
    Graphic* graphic = nullptr;
    Mask* mask = nullptr;
    CanvasGroup* group = nullptr;
    ScanUIComponents(o, graphic, mask, group);
    // Runs before the graphic test, so a group also governs the graphic on its own object.
    // ignoreParentGroups drops the inherited answer, and the group's own blocksRaycasts still
    // decides.
    if (group) st.blocks = (group->ignoreParentGroups ? true : st.blocks) && group->blocksRaycasts;
    if (Graphic* g = graphic; g && g->enabled()) {
        // Counted before the hit tests, so graphics that are not ray-cast targets take a number
        // too.
        ++depth;
        RectTransform* rt = g->rectTransform();
        if (g->raycastTarget && st.blocks && rt && (!st.clipping || st.clip.Contains(p)) &&
            rt->ContainsScreenPoint(p) && g->IsRaycastLocationValid(p))
            out.push_back({&o, g, sorting, depth, p});
    }
    // The clip narrows only after the object's own graphic was tested, so a mask's graphic is cut
    // by outer masks but not by this one. A point outside skips the whole subtree.
    if (Mask* m = mask; m && m->rectTransform()) {
        Rect r = m->rectTransform()->GetWorldRect();
        st.clip = st.clipping ? Intersect(st.clip, r) : r;
        st.clipping = true;
        if (!st.clip.Contains(p)) return;
    }
    for (auto& ch : o.children()) Cast(*ch, st, p, sorting, depth, out);
}

// Compares squares to avoid a root. With a threshold of 10, a move of (6, 8) gives 36 + 64 = 100
// and just starts the drag.
bool ShouldStartDrag(Vector2 press, Vector2 current, float threshold, bool useThreshold) {
    return !useThreshold || (press - current).sqrMagnitude() >= threshold * threshold;
}

}  // namespace

EventSystem* EventSystem::current() {
    return Current();
}

void EventSystem::OnEnable() {
    Current() = this;
    World* w = gameObject() ? gameObject()->world() : nullptr;
    // A zero _hook means none is registered, so enabling again does not add a second. The world is
    // remembered because the hook must be removed from the one that issued it.
    if (w && !_hook) {
        _hookWorld = w;
        _hook = w->AddPhaseHook(FramePhase::Input, [this] { Process(); });
    }
}

void EventSystem::OnDisable() {
    // Another system may have become current since; it keeps its place.
    if (Current() == this) Current() = nullptr;
    if (_hook && _hookWorld) _hookWorld->RemovePhaseHook(_hook);
    _hook = 0;
    _hookWorld = nullptr;
    _pointers.clear();
}

void EventSystem::SetSelectedGameObject(SceneObject* o) {
    SceneObject* old = _selected.get();
    if (old == o) return;
    // Stored before the callbacks, so a handler that asks for the selection sees the new one.
    _selected = o;
    if (old) ExecuteEvents::Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (o) ExecuteEvents::Execute<ISelectHandler>(o, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::RaycastAll(World* world, Vector2 p, std::vector<RaycastResult>& out) {
    out.clear();
    std::vector<Canvas*> roots;
    for (Canvas* c : Canvas::allCanvases()) {
        SceneObject* o = c->gameObject();
        if (!o || (world && o->world() != world) || !c->isActiveAndEnabled()) continue;
        // A canvas under another enabled canvas is reached by that one's walk; as a root of its
        // own it would report its elements twice.
        bool nested = false;
        for (SceneObject* q = o->parent(); q && !nested; q = q->parent())
            if (auto* pc = q->GetComponent<Canvas>(); pc && pc->enabled()) nested = true;
        if (!nested) roots.push_back(c);
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* c : roots) {
        int depth = 0;
        Cast(*c->gameObject(), CastState{}, p, c->sortingOrder, depth, out);
    }
    // Cast appends in drawing order, parents before children and lower canvases first, so
    // reversing the list puts the nearest element in front.
    std::reverse(out.begin(), out.end());
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) const {
    RaycastAll(gameObject() ? gameObject()->world() : World::Current(), data.position, out);
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    // A tracked pointer answers from its last processed cast; only an unknown id costs a new one.
    auto it = _pointers.find(pointerId);
    if (it != _pointers.end()) return it->second.pointerCurrentRaycast.isValid();
    std::vector<RaycastResult> hits;
    Vector2 p = pointerId < 0 ? Input::mousePosition() : Vector2{};
    if (pointerId >= 0)
        for (auto& t : Input::touches())
            if (t.fingerId == pointerId) p = t.position;
    RaycastAll(gameObject() ? gameObject()->world() : World::Current(), p, hits);
    return !hits.empty();
}

SceneObject* EventSystem::PassClickBeneath(PointerEventData& data, SceneObject* from) {
    return PassBeneath<IPointerClickHandler>(data, from, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
}

PointerEventData& EventSystem::Pointer(int id) {
    auto it = _pointers.find(id);
    if (it == _pointers.end()) {
        it = _pointers.emplace(id, PointerEventData{}).first;
        it->second.pointerId = id;
    }
    return it->second;
}

void EventSystem::UpdateRaycast(PointerEventData& d) {
    std::vector<RaycastResult> hits;
    RaycastAll(d, hits);
    d.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

// Only the parts of the two parent chains that differ are told. Moving from panel/A to panel/B
// calls exit on A and enter on B, and the panel hears nothing. Exits run from the child upwards,
// enters from the outermost parent down; a null target exits the whole chain.
void EventSystem::EnterExit(PointerEventData& d, SceneObject* target) {
    SceneObject* old = d.pointerEnter.get();
    if (old == target) return;
    std::vector<SceneObject*> oldChain, newChain;
    for (SceneObject* o = old; o; o = o->parent()) oldChain.push_back(o);
    for (SceneObject* o = target; o; o = o->parent()) newChain.push_back(o);
    for (SceneObject* o : oldChain)
        if (std::find(newChain.begin(), newChain.end(), o) == newChain.end())
            ExecuteEvents::Execute<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(d); });
    d.pointerEnter = target;
    for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
        if (std::find(oldChain.begin(), oldChain.end(), *it) == oldChain.end())
            ExecuteEvents::Execute<IPointerEnterHandler>(*it, [&](IPointerEnterHandler& h) { h.OnPointerEnter(d); });
}

void EventSystem::Press(PointerEventData& d) {
    SceneObject* over = d.pointerCurrentRaycast.gameObject;
    d.eligibleForClick = true;
    d.delta = {};
    d.dragging = false;
    d.used = false;
    // Restored on each press, because a drag handler may have turned it off for the previous one,
    // as Slider does.
    d.useDragThreshold = true;
    d.pressPosition = d.position;
    d.pointerPressRaycast = d.pointerCurrentRaycast;
    EnterExit(d, over);

    // A press elsewhere ends the editing of a focused field.
    if (_selected && ExecuteEvents::GetEventHandler<ISelectHandler>(over) != _selected.get())
        SetSelectedGameObject(nullptr);

    // The nearest down handler takes the press, and a click handler stands in only when there is
    // none. If a down handler sits on a child of a click handler, the child is stored, and Release
    // then finds a different object and sends no click.
    SceneObject* pressed =
        ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, [&](IPointerDownHandler& h) { h.OnPointerDown(d); });
    if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    const float now = float(Time::unscaledTime);
    if (pressed && pressed == d.pointerPress.get() && now - d.clickTime < 0.3f)
        ++d.clickCount;
    else
        d.clickCount = 1;
    d.clickTime = now;
    d.pointerPress = pressed;
    d.rawPointerPress = over;
    // Looked up apart from the press, so a button inside a draggable list can be pressed while the
    // list is the drag candidate.
    d.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
    if (d.pointerDrag)
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            d.pointerDrag.get(), [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(d); });
}

void EventSystem::Release(PointerEventData& d) {
    SceneObject* over = d.pointerCurrentRaycast.gameObject;
    // The up call goes to the object that took the press, even when the pointer has since left it;
    // the click also needs the pointer to be back over it.
    if (SceneObject* p = d.pointerPress.get())
        ExecuteEvents::Execute<IPointerUpHandler>(p, [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
    SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
    if (d.pointerPress && d.pointerPress.get() == clickHandler && d.eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(clickHandler,
                                                     [&](IPointerClickHandler& h) { h.OnPointerClick(d); });
    if (d.pointerDrag && d.dragging)
        ExecuteEvents::Execute<IEndDragHandler>(d.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(d); });
    d.eligibleForClick = false;
    d.pointerPress = nullptr;
    d.rawPointerPress = nullptr;
    d.dragging = false;
    d.pointerDrag = nullptr;
}

void EventSystem::MoveAndDrag(PointerEventData& d) {
    EnterExit(d, d.pointerCurrentRaycast.gameObject);
    SceneObject* drag = d.pointerDrag.get();
    if (!drag) return;
    // Movement is required even without a threshold, so a motionless press does not begin a drag.
    if (!d.dragging && ShouldStartDrag(d.pressPosition, d.position, float(pixelDragThreshold), d.useDragThreshold) &&
        d.IsPointerMoving()) {
        ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(d); });
        d.dragging = true;
    }
    if (d.dragging && d.IsPointerMoving()) {
        // When the drag belongs to another object, the pressed one gets its up call now. Clearing
        // pointerPress keeps Release from sending a second up or a click. If both are the same
        // object, as on a slider, the press lasts until the release.
        if (d.pointerPress && d.pointerPress.get() != drag) {
            ExecuteEvents::Execute<IPointerUpHandler>(d.pointerPress.get(),
                                                      [&](IPointerUpHandler& h) { h.OnPointerUp(d); });
            d.eligibleForClick = false;
            d.pointerPress = nullptr;
            d.rawPointerPress = nullptr;
        }
        ExecuteEvents::Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(d); });
    }
}

void EventSystem::Process() {
    if (!isActiveAndEnabled()) return;
    const auto& touches = Input::touches();
    if (!touches.empty()) {
        for (const Touch& t : touches) {
            PointerEventData& d = Pointer(t.fingerId);
            d.button = PointerButton::Left;
            d.delta = t.phase == TouchPhase::Began ? Vector2{} : t.deltaPosition;
            d.position = t.position;
            d.scrollDelta = {};
            UpdateRaycast(d);
            if (t.phase == TouchPhase::Began) {
                Press(d);
            } else if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
                // The last position is handled as a move first, so a drag gets its final step
                // before it ends. The lifted finger then leaves everything it was over, and its
                // record goes.
                MoveAndDrag(d);
                Release(d);
                EnterExit(d, nullptr);
                _pointers.erase(t.fingerId);
            } else {
                MoveAndDrag(d);
            }
        }
    } else {
        PointerEventData& d = Pointer(-1);
        const Vector2 pos = Input::mousePosition();
        // Must be taken before position is overwritten.
        d.delta = pos - d.position;
        d.position = pos;
        d.button = PointerButton::Left;
        d.scrollDelta = Input::mouseScrollDelta();
        UpdateRaycast(d);
        if (Input::GetMouseButtonDown(0)) {
            Press(d);
            _mousePressed = true;
        } else if (_mousePressed) {
            MoveAndDrag(d);
        } else {
            EnterExit(d, d.pointerCurrentRaycast.gameObject);
        }
        // Tested apart from the press, so a button that goes down and up within one frame still
        // gets both. Releases without a press seen here are ignored.
        if (_mousePressed && Input::GetMouseButtonUp(0)) {
            Release(d);
            _mousePressed = false;
        }
        if (d.scrollDelta.sqrMagnitude() > 0)
            ExecuteEvents::ExecuteHierarchy<IScrollHandler>(d.pointerCurrentRaycast.gameObject,
                                                            [&](IScrollHandler& h) { h.OnScroll(d); });
    }
    // Comes after the pointers, so a field deselected by this frame's press gets no further
    // update.
    if (SceneObject* s = _selected.get())
        ExecuteEvents::Execute<IUpdateSelectedHandler>(s, [](IUpdateSelectedHandler& h) { h.OnUpdateSelected(); });
}

}  // namespace engine
