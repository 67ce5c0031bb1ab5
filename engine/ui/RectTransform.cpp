/*
 * Turns anchors, pivot, anchored position and size delta into a local rectangle and the x and y of
 * localPosition. rect() works the rectangle out on demand from the parent's rect() and caches it
 * under a global epoch, which setters of size or anchoring raise. The sync methods write
 * localPosition for one object, the tree below it or the chain above it, first taking in moves
 * made directly on the Transform. GetWorldRect and the screen point queries sync the chain before
 * using a matrix, and InstantiateUI gives a cloned tree its rect transforms back before attaching
 * it.
 */
#include "engine/ui/RectTransform.h"

#include <typeinfo>

#include "engine/core/World.h"
#include "engine/scene/ComponentRegistry.h"

namespace engine {

namespace {

// Bumped by every change of a rectangle's anchors, pivot or size, and once a frame by the
// canvas: a cached rect() is good while the epoch and the parent are those it was made with.
uint64_t g_rectEpoch = 1;

// An exact type test: far cheaper than a dynamic_cast, and nothing derives from RectTransform.
RectTransform* AsRect(Transform* t) {
    return t && typeid(*t) == typeid(RectTransform) ? static_cast<RectTransform*>(t) : nullptr;
}
}  // namespace

RectTransform* RectTransform::Of(const SceneObject* object) {
    return object ? AsRect(&object->transform()) : nullptr;
}

RectTransform* RectTransform::Ensure(SceneObject& object) {
    if (auto* rt = Of(&object)) return rt;
    // Made through the registry so that the component carries its copy function and type name,
    // which Instantiate needs to copy it.
    std::unique_ptr<Component> c;
    if (auto* info = ComponentRegistry::Find("RectTransform")) c = info->create();
    auto* rt = c ? dynamic_cast<RectTransform*>(c.get()) : nullptr;
    if (!rt) {
        c = std::make_unique<RectTransform>();
        rt = static_cast<RectTransform*>(c.get());
    }
    // Ownership passes from the Component pointer to a Transform pointer, so c must let go first
    // or the object would be deleted twice.
    c.release();
    object.ReplaceTransform(std::unique_ptr<Transform>(rt));
    rt->SyncSelf();
    return rt;
}

RectTransform* RectTransform::parentRect() const {
    return AsRect(parent());
}

Rect RectTransform::ParentRect() const {
    if (auto* p = parentRect()) return p->rect();
    return Rect{};
}

Vector2 RectTransform::ParentSize() const {
    return ParentRect().size();
}

// If 50 was last written and a tween set x to 65, the anchored x grows by 15. Recording the new
// value in _written keeps the same move from being added again at the next read. Before the first
// sync there is nothing to compare with, so nothing is adopted.
void RectTransform::AdoptForeignMove() const {
    Vector2 now{localPosition.x, localPosition.y};
    if (_hasWritten && now != _written) {
        _anchoredPosition += now - _written;
        _written = now;
    }
}

Vector2 RectTransform::anchoredPosition() const {
    AdoptForeignMove();
    return _anchoredPosition;
}

void RectTransform::InvalidateRects() {
    ++g_rectEpoch;
}

Rect RectTransform::rect() const {
    const Transform* p = parent();
    if (_rectEpoch == g_rectEpoch && _rectParent == p) return _rectCache;
    // With a parent 400 wide, anchors 0.25 to 0.75 and a size delta of 20, the width is 400 * 0.5
    // + 20 = 220; a pivot of 0.5 then puts the left edge at -110.
    Vector2 size = Vector2::Scale(ParentSize(), _anchorMax - _anchorMin) + _sizeDelta;
    _rectCache = Rect(-Vector2::Scale(_pivot, size), size);
    _rectEpoch = g_rectEpoch;
    _rectParent = p;
    return _rectCache;
}

void RectTransform::SyncSelf() {
    SyncSelfIn(ParentRect());
}

void RectTransform::SyncSelfIn(const Rect& pr) {
    // Must run before localPosition is overwritten below, or a direct move would be lost.
    AdoptForeignMove();
    // The pivot's fraction of the span between the anchors, as a fraction of the parent. Anchors 0
    // to 1 with pivot 0.25 give 0.25; in a parent running from -100 to 100, an anchored x of 10
    // lands at -100 + 50 + 10 = -40.
    Vector2 ref = _anchorMin + Vector2::Scale(_anchorMax - _anchorMin, _pivot);
    Vector2 lp = pr.min() + Vector2::Scale(pr.size(), ref) + _anchoredPosition;
    localPosition.x = lp.x;
    localPosition.y = lp.y;
    _written = lp;
    _hasWritten = true;
}

// The walk stops at a child without a RectTransform, so rectangles below such a child are not
// reached.
void RectTransform::SyncChildren() {
    SceneObject* o = gameObject();
    if (!o) return;
    const Rect mine = rect();
    for (auto& ch : o->children())
        if (auto* c = AsRect(&ch->transform())) c->SyncTreeIn(mine);
}

void RectTransform::SyncTreeIn(const Rect& parentRect) {
    SyncSelfIn(parentRect);
    SyncChildren();
}

void RectTransform::SyncTree() {
    SyncSelf();
    SyncChildren();
}

void RectTransform::SyncShownTree() {
    SyncSelf();
    SyncShownChildren();
}

void RectTransform::SyncShownChildren() {
    SceneObject* o = gameObject();
    if (!o) return;
    const Rect mine = rect();
    for (auto& ch : o->children())
        if (ch->activeSelf())
            if (auto* c = AsRect(&ch->transform())) {
                c->SyncSelfIn(mine);
                c->SyncShownChildren();
            }
}

// Takes this rectangle and its unbroken run of rect parents, 64 at most, and syncs them outermost
// first.
void RectTransform::SyncChain() const {
    RectTransform* chain[64];
    int n = 0;
    for (RectTransform* r = const_cast<RectTransform*>(this); r && n < 64; r = r->parentRect()) chain[n++] = r;
    while (n > 0) chain[--n]->SyncSelf();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    // Settles an earlier direct move first; otherwise SyncSelf would add it to the new value. The
    // epoch stays as it is, because rect() does not depend on position.
    AdoptForeignMove();
    _anchoredPosition = v;
    SyncSelf();
}

void RectTransform::SetSizeDelta(Vector2 v) {
    // An unchanged size returns before the epoch moves, which would make all cached rectangles
    // stale.
    if (v == _sizeDelta) return;
    ++g_rectEpoch;
    _sizeDelta = v;
    SyncTree();
}

void RectTransform::SetAnchorMin(Vector2 v) {
    ++g_rectEpoch;
    AdoptForeignMove();
    _anchorMin = v;
    SyncTree();
}

void RectTransform::SetAnchorMax(Vector2 v) {
    ++g_rectEpoch;
    AdoptForeignMove();
    _anchorMax = v;
    SyncTree();
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    ++g_rectEpoch;
    AdoptForeignMove();
    _anchorMin = min;
    _anchorMax = max;
    SyncTree();
}

void RectTransform::SetPivot(Vector2 v) {
    ++g_rectEpoch;
    AdoptForeignMove();
    _pivot = v;
    SyncTree();
}

Vector2 RectTransform::offsetMin() const {
    return anchoredPosition() - Vector2::Scale(_sizeDelta, _pivot);
}

Vector2 RectTransform::offsetMax() const {
    return anchoredPosition() + Vector2::Scale(_sizeDelta, Vector2::one() - _pivot);
}

void RectTransform::SetOffsetMin(Vector2 v) {
    ++g_rectEpoch;
    // Moves the lower-left corner and keeps the upper-right one. With anchored x 10, width delta
    // 100 and pivot 0.5 the offsets are -40 and 60; setting -60 gives offset -20, delta 120 and
    // anchored x 0, so the upper offset is still 60.
    Vector2 offset = v - offsetMin();
    _sizeDelta -= offset;
    SetAnchoredPosition(anchoredPosition() + Vector2::Scale(offset, Vector2::one() - _pivot));
    SyncTree();
}

void RectTransform::SetOffsetMax(Vector2 v) {
    ++g_rectEpoch;
    Vector2 offset = v - offsetMax();
    _sizeDelta += offset;
    SetAnchoredPosition(anchoredPosition() + Vector2::Scale(offset, _pivot));
    SyncTree();
}

void RectTransform::GetLocalCorners(Vector3 c[4]) const {
    Rect r = rect();
    c[0] = Vector3(r.xMin(), r.yMin(), 0);
    c[1] = Vector3(r.xMin(), r.yMax(), 0);
    c[2] = Vector3(r.xMax(), r.yMax(), 0);
    c[3] = Vector3(r.xMax(), r.yMin(), 0);
}

void RectTransform::GetWorldCorners(Vector3 c[4]) const {
    SyncChain();
    GetLocalCorners(c);
    Matrix4x4 m = localToWorldMatrix();
    for (int i = 0; i < 4; ++i) c[i] = m.MultiplyPoint3x4(c[i]);
}

Rect RectTransform::GetWorldRect() const {
    SyncChain();
    return WorldRectFrom(localToWorldMatrix());
}

Rect RectTransform::WorldRectFrom(const Matrix4x4& m) const {
    Vector3 c[4];
    GetLocalCorners(c);
    for (int i = 0; i < 4; ++i) c[i] = m.MultiplyPoint3x4(c[i]);
    // Starts from the first corner and grows over the others, since under rotation any corner can
    // be the extreme one.
    Vector2 lo(c[0]), hi(c[0]);
    for (int i = 1; i < 4; ++i) {
        lo = Vector2::Min(lo, Vector2(c[i]));
        hi = Vector2::Max(hi, Vector2(c[i]));
    }
    return Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
}

void RectTransform::SetSizeWithCurrentAnchors(RectAxis axis, float size) {
    int i = int(axis);
    Vector2 sd = _sizeDelta;
    // Solves rect()'s size formula for the delta: a width of 300 in a parent 400 wide with anchors
    // 0 to 1 needs -100.
    sd[i] = size - ParentSize()[i] * (_anchorMax[i] - _anchorMin[i]);
    SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size) {
    ++g_rectEpoch;
    AdoptForeignMove();
    int axis = (edge == RectEdge::Top || edge == RectEdge::Bottom) ? 1 : 0;
    bool end = edge == RectEdge::Top || edge == RectEdge::Right;
    float anchor = end ? 1.0f : 0.0f;
    _anchorMin[axis] = anchor;
    _anchorMax[axis] = anchor;
    _sizeDelta[axis] = size;
    // The pivot is what gets positioned, so its distance to the edge is added. Top with inset 10,
    // size 50 and pivot 0.5 gives -10 - 25 = -35, which leaves the upper edge 10 below the
    // parent's.
    _anchoredPosition[axis] = end ? -inset - size * (1.0f - _pivot[axis]) : inset + size * _pivot[axis];
    SyncTree();
}

bool RectTransform::ContainsScreenPoint(Vector2 p) const {
    // Both sides are in pivot-relative local units, so rotation and scale are already undone by
    // the inverse matrix.
    return rect().Contains(ScreenPointToLocal(p));
}

Vector2 RectTransform::ScreenPointToLocal(Vector2 p) const {
    SyncChain();
    Vector3 local = worldToLocalMatrix().MultiplyPoint3x4(Vector3(p, 0));
    return Vector2(local);
}

void RectTransform::CopyRectFrom(const RectTransform& o) {
    ++g_rectEpoch;
    _anchorMin = o._anchorMin;
    _anchorMax = o._anchorMax;
    _pivot = o._pivot;
    _anchoredPosition = o.anchoredPosition();
    _sizeDelta = o._sizeDelta;
    SyncTree();
}

namespace {
// Copies of objects whose transform was a rect transform get one again, with its values.
void RestoreRects(const SceneObject& original, SceneObject& copy) {
    if (auto* rt = RectTransform::Of(&original)) RectTransform::Ensure(copy)->CopyRectFrom(*rt);
    int k = 0;
    for (auto& child : original.children()) {
        // Skipped children do not advance k, so the remaining originals pair up with the copy's
        // children in order.
        if (child->IsDestroyQueued()) continue;
        if (k >= copy.childCount()) break;
        RestoreRects(*child, *copy.GetChild(k++));
    }
}
}  // namespace

SceneObject* InstantiateUI(const SceneObject& original, SceneObject* parent) {
    World* w = parent && parent->world() ? parent->world() : World::Current();
    if (!w) return nullptr;
    std::unique_ptr<SceneObject> copy = World::CloneDetached(original);
    RestoreRects(original, *copy);
    // Children of the copy keep their parent pointer when the root is attached, so only a new
    // epoch drops sizes cached while the tree was detached.
    ++g_rectEpoch;
    SceneObject* placed = w->Attach(std::move(copy), parent, false);
    // Positions depend on the parent's rectangle, so they are derived again once the root has its
    // place.
    if (auto* rt = RectTransform::Of(placed)) rt->SyncTree();
    return placed;
}

}  // namespace engine
