/*
 * Moves a content rectangle behind a viewport, and shows long lists through a small set of reused
 * cells. Input handlers move the content at once; LateUpdate then springs it back or lets it
 * glide, and reports changes. Both work from the view and content bounds, measured in the
 * viewport's space, so UpdateBounds has to run before CalculateOffset is asked how far an end has
 * come inside the view. The recycling list sizes the content for all its items, lets the base do
 * the scrolling, and afterwards matches its cells to the resulting offset. Cells that leave the
 * range wait inactive in a pool until another index needs one.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace engine {
namespace {

// Turns the distance pulled past an end into the smaller distance shown. The result keeps the sign
// and approaches viewSize without reaching it: a pull of 100 in a view of 200 gives (1 - 1 /
// 1.275) * 200, about 43.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * Mathf::Sign(overStretching);
}

bool Approx(float a, float b) {
    return std::fabs(a - b) < 0.001f;
}

}  // namespace

// Copies the settings only. Listeners, velocity, drag state and the last frame's record start at
// their defaults, so the copy's first LateUpdate records its state without raising onValueChanged.
ScrollRect::ScrollRect(const ScrollRect& o)
    : Behaviour(o),
      content(o.content),
      viewport(o.viewport),
      horizontal(o.horizontal),
      vertical(o.vertical),
      movementType(o.movementType),
      elasticity(o.elasticity),
      inertia(o.inertia),
      decelerationRate(o.decelerationRate),
      scrollSensitivity(o.scrollSensitivity) {}

void ScrollRect::Awake() {
    if (gameObject()) RectTransform::Ensure(*gameObject());
}

// Ends the drag and the glide, so a view enabled again rests where it was instead of carrying on
// with an old speed.
void ScrollRect::OnDisable() {
    _dragging = false;
    _velocity = {};
}

RectTransform* ScrollRect::ViewRect() const {
    if (viewport) return viewport.get();
    return RectTransform::Of(gameObject());
}

void ScrollRect::EnsureLayout() {
    if (RectTransform* c = content.get()) LayoutRebuilder::ForceRebuildLayoutImmediate(c);
}

// Measures both rectangles in the viewport's local space, which lets content with its own scale or
// rotation be compared with the view: its four world corners are brought over and boxed. If either
// rectangle is absent, both bounds become empty.
void ScrollRect::UpdateBounds() {
    RectTransform* view = ViewRect();
    RectTransform* c = content.get();
    if (!view || !c) {
        _viewBounds = _contentBounds = Rect{};
        return;
    }
    _viewBounds = view->rect();
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    const Matrix4x4 toView = view->worldToLocalMatrix();
    Vector2 lo(toView.MultiplyPoint3x4(corners[0])), hi = lo;
    for (int i = 1; i < 4; ++i) {
        Vector2 p(toView.MultiplyPoint3x4(corners[i]));
        lo = Vector2::Min(lo, p);
        hi = Vector2::Max(hi, p);
    }
    Rect cb = Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
    // Content smaller than the view is treated as filling it, grown about its pivot, so that
    // a short list rests at its top (or wherever its pivot puts it).
    for (int axis = 0; axis < 2; ++axis) {
        // With a view 400 high, content 100 high and a pivot y of 1, the excess is 300: the bottom
        // edge drops by 300 and the top stays put. Only the measured bounds grow, not the content
        // itself.
        const float excess = _viewBounds.size()[axis] - cb.size()[axis];
        if (excess > 0) {
            const float pivot = c->pivot()[axis];
            if (axis == 0) {
                cb.x -= excess * pivot;
                cb.width = _viewBounds.width;
            } else {
                cb.y -= excess * pivot;
                cb.height = _viewBounds.height;
            }
        }
    }
    _contentBounds = cb;
}

// Returns the correction that would bring the content's edge back to the view's edge if the
// content were first moved by `delta`; zero means no gap. Since UpdateBounds makes the content at
// least as large as the view, at most one edge per axis can be inside. With a view from 0 to 200
// and content from 0 to 500, a delta of 30 gives -30.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted) return offset;
    const Vector2 mn = _contentBounds.min() + delta, mx = _contentBounds.max() + delta;
    if (horizontal) {
        if (mn.x > _viewBounds.xMin())
            offset.x = _viewBounds.xMin() - mn.x;
        else if (mx.x < _viewBounds.xMax())
            offset.x = _viewBounds.xMax() - mx.x;
    }
    if (vertical) {
        if (mx.y < _viewBounds.yMax())
            offset.y = _viewBounds.yMax() - mx.y;
        else if (mn.y > _viewBounds.yMin())
            offset.y = _viewBounds.yMin() - mn.y;
    }
    return offset;
}

// Keeps a switched-off axis at its present value whatever the caller computed for it. The bounds
// are measured again after a move, because CalculateOffset takes its delta from the content's
// current position.
void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
    RectTransform* c = content.get();
    if (!c) return;
    const Vector2 now = c->anchoredPosition();
    if (!horizontal) p.x = now.x;
    if (!vertical) p.y = now.y;
    if (p != now) {
        c->SetAnchoredPosition(p);
        UpdateBounds();
    }
}

float ScrollRect::horizontalNormalizedPosition() {
    EnsureLayout();
    UpdateBounds();
    const float cw = _contentBounds.width, vw = _viewBounds.width;
    // A content that fits has nowhere to go: it reads as resting at its start (left, top).
    if (cw <= vw || Approx(cw, vw)) return 0.0f;
    // The share of the hidden width lying left of the view: with a view of 200 from x = 0 and
    // content of 500 starting at -150, this is 150 / 300 = 0.5.
    return (_viewBounds.xMin() - _contentBounds.xMin()) / (cw - vw);
}

float ScrollRect::verticalNormalizedPosition() {
    EnsureLayout();
    UpdateBounds();
    const float ch = _contentBounds.height, vh = _viewBounds.height;
    if (ch <= vh || Approx(ch, vh)) return 1.0f;
    return (_viewBounds.yMin() - _contentBounds.yMin()) / (ch - vh);
}

Vector2 ScrollRect::normalizedPosition() {
    return {horizontalNormalizedPosition(), verticalNormalizedPosition()};
}

void ScrollRect::SetNormalizedPosition(Vector2 v) {
    SetNormalizedPosition(v.x, 0);
    SetNormalizedPosition(v.y, 1);
}

// The inverse of the getters: finds where the content's lower or left edge must lie and shifts the
// anchored position by the difference. On the vertical axis, 1 puts that edge the whole hidden
// height below the view's, so the tops meet. The value is not clamped, and the axis loses its
// velocity so that inertia doesn't carry it off again.
void ScrollRect::SetNormalizedPosition(float value, int axis) {
    RectTransform* c = content.get();
    if (!c) return;
    EnsureLayout();
    UpdateBounds();
    const float hidden = _contentBounds.size()[axis] - _viewBounds.size()[axis];
    const float wantMin = _viewBounds.min()[axis] - value * hidden;
    const float move = wantMin - _contentBounds.min()[axis];
    if (std::fabs(move) > 0.01f) {
        Vector2 ap = c->anchoredPosition();
        ap[axis] += move;
        c->SetAnchoredPosition(ap);
    }
    _velocity[axis] = 0;
    UpdateBounds();
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left || !isActiveAndEnabled()) return;
    RectTransform* view = ViewRect();
    if (!view || !content) return;
    UpdateBounds();
    // The pointer and content positions at the start are kept for the whole drag. OnDrag works
    // from them rather than adding up steps, so the content stays under the same grip even after
    // being held at an end.
    _pointerStartLocal = view->ScreenPointToLocal(e.position);
    _contentStartPosition = content->anchoredPosition();
    _dragging = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!_dragging || e.button != PointerButton::Left || !isActiveAndEnabled()) return;
    RectTransform* view = ViewRect();
    if (!view || !content) return;
    const Vector2 local = view->ScreenPointToLocal(e.position);
    UpdateBounds();
    Vector2 position = _contentStartPosition + (local - _pointerStartLocal);
    const Vector2 offset = CalculateOffset(position - content->anchoredPosition());
    // Puts the content exactly at its limit. For elastic movement the loop below gives back part
    // of the pull: 100 too far in a view of 200 ends up about 43 past the edge.
    position += offset;
    if (movementType == MovementType::Elastic) {
        for (int axis = 0; axis < 2; ++axis)
            if (offset[axis] != 0) position[axis] -= RubberDelta(offset[axis], _viewBounds.size()[axis]);
    }
    SetContentAnchoredPosition(position);
}

// Leaves the velocity gathered during the drag in place; LateUpdate uses it for the glide after
// release.
void ScrollRect::OnEndDrag(PointerEventData& e) {
    if (e.button != PointerButton::Left) return;
    _dragging = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!isActiveAndEnabled() || !content) return;
    EnsureLayout();
    UpdateBounds();
    Vector2 delta = e.scrollDelta;
    // The wheel turned away from the user brings the top of the list into view.
    delta.y *= -1;
    // With one axis enabled, the stronger wheel component drives it, so a sideways wheel can also
    // scroll a vertical list: a delta of (3, -1) becomes (0, 3).
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
    // A wheel never stretches the ends: the elastic give is for fingers.
    if (movementType != MovementType::Unrestricted) position += CalculateOffset(position - content->anchoredPosition());
    SetContentAnchoredPosition(position);
    _velocity = {};
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c) return;
    UpdateBounds();
    const float dt = Time::unscaledDeltaTime;
    // A zero delta asks how far the content is out of place right now, for instance after an
    // elastic drag or a change of size.
    const Vector2 offset = CalculateOffset({});
    if (!_dragging && dt > 0 && (offset != Vector2::zero() || _velocity != Vector2::zero())) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            const bool on = axis == 0 ? horizontal : vertical;
            if (!on) {
                _velocity[axis] = 0;
                continue;
            }
            // An axis past its end springs back even with inertia off. SmoothDamp updates `speed`,
            // which is stored so the spring continues smoothly next frame; the lower bound on
            // elasticity keeps the smoothing time above zero.
            if (movementType == MovementType::Elastic && offset[axis] != 0) {
                float speed = _velocity[axis];
                position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed,
                                                   std::max(elasticity, 0.0001f), dt);
                if (std::fabs(speed) < 1) speed = 0;
                _velocity[axis] = speed;
            } else if (inertia) {
                // The power makes the slowdown independent of frame rate: at a rate of 0.135, half
                // a second keeps about 0.37 of the speed, whether taken in one step or many. Below
                // 1 unit a second the glide ends instead of creeping on.
                _velocity[axis] *= std::pow(decelerationRate, dt);
                if (std::fabs(_velocity[axis]) < 1) _velocity[axis] = 0;
                position[axis] += _velocity[axis] * dt;
            } else {
                _velocity[axis] = 0;
            }
        }
        if (movementType == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    if (_dragging && inertia && dt > 0) {
        // The speed during a drag is measured from how far the content moved since the position
        // recorded at the end of the last LateUpdate, so this must come before _prevPosition is
        // overwritten. Blending evens out jerky input: a frame of 0.02 s takes one fifth of the
        // new value.
        const Vector2 v = (c->anchoredPosition() - _prevPosition) / dt;
        _velocity = Vector2::Lerp(_velocity, v, dt * 10);
    }
    // Listeners hear of a change in the view's or content's bounds as well as of movement. The
    // first pass has nothing to compare with and only records.
    if (!_hasPrev || _viewBounds != _prevView || _contentBounds != _prevContent ||
        c->anchoredPosition() != _prevPosition) {
        const bool first = !_hasPrev;
        _prevView = _viewBounds;
        _prevContent = _contentBounds;
        _prevPosition = c->anchoredPosition();
        _hasPrev = true;
        if (!first) {
            const float cw = _contentBounds.width, vw = _viewBounds.width, ch = _contentBounds.height,
                        vh = _viewBounds.height;
            Vector2 n;
            // The same sums as in the getters, but on the bounds already measured, which avoids
            // forcing a layout rebuild for each notification.
            n.x = (cw <= vw || Approx(cw, vw)) ? 0.0f : (_viewBounds.xMin() - _contentBounds.xMin()) / (cw - vw);
            n.y = (ch <= vh || Approx(ch, vh)) ? 1.0f : (_viewBounds.yMin() - _contentBounds.yMin()) / (ch - vh);
            onValueChanged.Invoke(n);
        }
    }
}

// ---- RecyclingList ----

RecyclingList::RecyclingList(const RecyclingList& o)
    : ScrollRect(o),
      cellTemplate(o.cellTemplate),
      cellTemplateAsset(o.cellTemplateAsset),
      totalCount(o.totalCount),
      columns(o.columns),
      cellSize(o.cellSize),
      spacing(o.spacing),
      padding(o.padding) {}

// The scene object wins over the asset when both are set. The result can be null; CellSize then
// falls back to 100 by 100, and UpdateCells creates no cells.
const SceneObject* RecyclingList::Template() const {
    if (cellTemplate) return cellTemplate.get();
    return cellTemplateAsset.get();
}

// Each axis is chosen separately: a cellSize of (0, 80) with a template of 120 by 60 gives 120 by
// 80.
Vector2 RecyclingList::CellSize() const {
    if (cellSize.x > 0 && cellSize.y > 0) return cellSize;
    const SceneObject* t = Template();
    RectTransform* rt = RectTransform::Of(t);
    Vector2 s = rt ? rt->sizeDelta() : Vector2{100, 100};
    if (cellSize.x > 0) s.x = cellSize.x;
    if (cellSize.y > 0) s.y = cellSize.y;
    return s;
}

void RecyclingList::Start() {
    if (RectTransform* c = content.get()) {
        // The content hangs from the start of the view and grows with the items.
        if (AxisIndex() == 1) {
            // Anchored to the top edge with a top-left pivot, the content's anchored y equals the
            // distance scrolled. CurrentOffset and SetOffset depend on this setup, and on its
            // counterpart below, where x is the negated distance.
            c->SetAnchors({0, 1}, {1, 1});
            c->SetPivot({0, 1});
        } else {
            c->SetAnchors({0, 0}, {0, 1});
            c->SetPivot({0, 1});
        }
        c->SetAnchoredPosition({0, 0});
    }
    // A template lying directly in the content would otherwise show up among the cells, so it is
    // hidden.
    if (SceneObject* t = cellTemplate.get(); t && t->parent() && content && t->parent() == content->gameObject())
        t->SetActive(false);
    SizeContent();
    UpdateCells(true);
}

void RecyclingList::SizeContent() {
    RectTransform* c = content.get();
    if (!c) return;
    const int axis = AxisIndex();
    const int per = std::max(1, columns);
    // Rounds up so a part-filled line gets its full space: 10 items in 3 columns make 4 lines,
    // which at 50 high with spacing 10 need 230 plus padding.
    const int lines = (std::max(0, totalCount) + per - 1) / per;
    const Vector2 cs = CellSize();
    Vector2 sd = c->sizeDelta();
    if (axis == 1) {
        sd.y = lines > 0 ? padding.vertical() + lines * cs.y + (lines - 1) * spacing.y : padding.vertical();
        // The anchors stretch across this axis, so a size delta of zero means exactly the parent's
        // width.
        sd.x = 0;
    } else {
        sd.x = lines > 0 ? padding.horizontal() + lines * cs.x + (lines - 1) * spacing.x : padding.horizontal();
        sd.y = 0;
    }
    c->SetSizeDelta(sd);
    _laidCount = totalCount;
}

float RecyclingList::CurrentOffset() const {
    RectTransform* c = content.get();
    if (!c) return 0;
    // Distance scrolled from the start: down for a vertical list, right for a horizontal one.
    return AxisIndex() == 1 ? c->anchoredPosition().y : -c->anchoredPosition().x;
}

// Moves the content without refreshing the bounds; the base LateUpdate measures them again before
// using them.
void RecyclingList::SetOffset(float offset) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 ap = c->anchoredPosition();
    if (AxisIndex() == 1)
        ap.y = offset;
    else
        ap.x = -offset;
    c->SetAnchoredPosition(ap);
}

float RecyclingList::ScrollOffsetForIndex(int index) const {
    const int axis = AxisIndex();
    const int line = std::max(0, index) / std::max(1, columns);
    const Vector2 cs = CellSize();
    float offset = line * (cs[axis] + spacing[axis]);
    // Never past the end, where the last cells rest against the far edge.
    RectTransform* view = ViewRect();
    RectTransform* c = content.get();
    if (view && c) {
        const float maxOffset = std::max(0.0f, c->rect().size()[axis] - view->rect().size()[axis]);
        offset = std::min(offset, maxOffset);
    }
    return offset;
}

SceneObject* RecyclingList::CellAt(int index) const {
    for (auto& c : _cells)
        if (c.index == index) return c.object.get();
    return nullptr;
}

void RecyclingList::Place(SceneObject* cell, int index) {
    RectTransform* rt = RectTransform::Ensure(*cell);
    const int per = std::max(1, columns);
    const int line = index / per, slot = index % per;
    const Vector2 cs = CellSize();
    if (AxisIndex() == 1) {
        rt->SetInsetAndSizeFromParentEdge(RectEdge::Top, padding.top + line * (cs.y + spacing.y), cs.y);
        rt->SetInsetAndSizeFromParentEdge(RectEdge::Left, padding.left + slot * (cs.x + spacing.x), cs.x);
    } else {
        rt->SetInsetAndSizeFromParentEdge(RectEdge::Left, padding.left + line * (cs.x + spacing.x), cs.x);
        rt->SetInsetAndSizeFromParentEdge(RectEdge::Top, padding.top + slot * (cs.y + spacing.y), cs.y);
    }
}

// Works out the range of items in view, pools the cells outside it, then fills the gaps. Pooling
// comes first so that cells leaving the view serve the ones entering in the same pass. With
// `forceNotify`, cells that stay are also placed and told their index again.
void RecyclingList::UpdateCells(bool forceNotify) {
    RectTransform* c = content.get();
    RectTransform* view = ViewRect();
    const SceneObject* tmpl = Template();
    if (!c || !view || !c->gameObject()) return;
    if (_laidCount != totalCount) SizeContent();
    const int axis = AxisIndex();
    const int per = std::max(1, columns);
    const Vector2 cs = CellSize();
    const float stride = cs[axis] + spacing[axis];
    // Held at zero while the content is pulled past its start or only the leading padding has
    // scrolled by.
    const float start = std::max(0.0f, CurrentOffset() - (axis == 1 ? padding.top : padding.left));
    const float viewLen = view->rect().size()[axis];
    int first = -1, last = -1;
    if (totalCount > 0 && stride > 0) {
        const int lines = (totalCount + per - 1) / per;
        // One line either side, so a fast flick never shows a gap.
        const int l0 = std::clamp(int(std::floor(start / stride)) - 1, 0, lines - 1);
        // With a stride of 60, a view of 200 and a start of 150, the lines run from 2 - 1 = 1 to 5
        // + 1 = 6. In 3 columns with 20 items, that is indices 3 to 19, the last line being cut at
        // the final item.
        const int l1 = std::clamp(int(std::floor((start + viewLen) / stride)) + 1, 0, lines - 1);
        first = l0 * per;
        last = std::min(totalCount - 1, (l1 + 1) * per - 1);
    }
    // Cells leaving the range go back to the pool.
    for (size_t i = 0; i < _cells.size();) {
        Cell& cell = _cells[i];
        if (!cell.object) {
            _cells.erase(_cells.begin() + long(i));
            continue;
        }
        if (first < 0 || cell.index < first || cell.index > last) {
            cell.object->SetActive(false);
            // The object is pooled before the erase, which invalidates the `cell` reference. The
            // loop index stays put because the next entry slides into this place.
            _pool.push_back(cell.object);
            _cells.erase(_cells.begin() + long(i));
            continue;
        }
        ++i;
    }
    if (first >= 0 && tmpl) {
        for (int idx = first; idx <= last; ++idx) {
            SceneObject* obj = nullptr;
            bool fresh = forceNotify;
            for (auto& cell : _cells)
                if (cell.index == idx) obj = cell.object.get();
            if (!obj) {
                // Pooled objects may have been destroyed meanwhile, so empty references are
                // discarded until a live one turns up; only then is a new cell made.
                while (!_pool.empty() && !obj) {
                    obj = _pool.back().get();
                    _pool.pop_back();
                }
                if (!obj) obj = InstantiateUI(*tmpl, c->gameObject());
                if (!obj) continue;
                obj->name = tmpl->name;
                _cells.push_back({idx, obj});
                fresh = true;
            }
            if (fresh) {
                // The cell is placed and activated before the handlers run, so they find it at its
                // final size and position.
                Place(obj, idx);
                obj->SetActive(true);
                ExecuteEvents::Execute<IScrollCell>(obj, [idx](IScrollCell& h) { h.ScrollCellIndex(idx); });
                if (onCellShown) onCellShown(obj, idx);
            }
        }
    }
    // Stored after the callbacks, so a handler asking for the first or last shown index still gets
    // the previous range.
    _first = first;
    _last = last;
}

void RecyclingList::RefillCells(int startIndex) {
    // The content must have its new size before the offset is worked out, since that is limited by
    // it. Any running scroll or glide is stopped, or it would move the list away from the chosen
    // item.
    SizeContent();
    _scrolling = false;
    StopMovement();
    SetOffset(ScrollOffsetForIndex(std::clamp(startIndex, 0, std::max(0, totalCount - 1))));
    UpdateCells(true);
}

void RecyclingList::RefreshCells() {
    UpdateCells(true);
}

// Hides the cells and keeps them for reuse rather than destroying them. While totalCount is above
// zero, the next UpdateCells shows cells again, so set it to 0 first for a list that stays empty.
void RecyclingList::ClearCells() {
    for (auto& c : _cells)
        if (c.object) {
            c.object->SetActive(false);
            _pool.push_back(c.object);
        }
    _cells.clear();
    _first = _last = -1;
}

void RecyclingList::ScrollToCell(int index, float speed) {
    if (totalCount <= 0) return;
    SizeContent();
    const float target = ScrollOffsetForIndex(std::clamp(index, 0, totalCount - 1));
    StopMovement();
    if (speed <= 0) {
        _scrolling = false;
        SetOffset(target);
        UpdateCells(false);
        return;
    }
    // Only the goal is noted here; LateUpdate does the moving. The target offset is fixed now and
    // does not follow later changes to the item count or cell size.
    _scrolling = true;
    _scrollTarget = target;
    _scrollSpeed = speed;
}

// The scripted scroll moves first, so the base sees the new position and notifies listeners in the
// same frame. Cells are updated last, to match where the content finally stands. A drag by the
// user cancels the scroll.
void RecyclingList::LateUpdate() {
    if (_scrolling) {
        if (_dragging) {
            _scrolling = false;
        } else {
            const float now = CurrentOffset();
            const float next = Mathf::MoveTowards(now, _scrollTarget, _scrollSpeed * Time::unscaledDeltaTime);
            SetOffset(next);
            StopMovement();
            // The exact comparison relies on MoveTowards returning the target itself on its last
            // step.
            if (next == _scrollTarget) _scrolling = false;
        }
    }
    ScrollRect::LateUpdate();
    UpdateCells(false);
}

// ---- CellIndexLabel ----

void CellIndexLabel::ScrollCellIndex(int index) {
    Text* t = label.get();
    // Without an assigned label the text is looked up on each call, inactive objects included.
    if (!t && gameObject()) t = gameObject()->GetComponentInChildren<Text>(true);
    if (!t) return;
    const std::string n = std::to_string(index + first);
    std::string s;
    for (size_t i = 0; i < format.size(); ++i) {
        // Each "{0}" is replaced, and other characters are copied as they are: index 4 with
        // `first` 1 turns "No. {0}" into "No. 5". Near the end of the string, compare sees fewer
        // than three characters and simply doesn't match.
        if (format.compare(i, 3, "{0}") == 0) {
            s += n;
            i += 2;
        } else {
            s += format[i];
        }
    }
    t->SetText(std::move(s));
}

}  // namespace engine
