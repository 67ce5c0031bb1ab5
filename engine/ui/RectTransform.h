#pragma once
// The transform of every UI object: a rectangle placed by anchors in its parent's rectangle.
//
// The anchors (anchorMin, anchorMax) are fractions of the parent's rectangle; the pivot is the
// fraction of this rectangle that sits at the anchored position; sizeDelta is how much bigger
// the rectangle is than the span between its anchors. The anchored values are the truth: the
// Transform's localPosition (x, y) is derived from them and from the parent's rectangle, and
// kept in step whenever a value here or a parent's rectangle changes. Code that moves
// localPosition directly (a tween of the Transform, a SetParent that keeps the world position)
// is honoured: the move is taken into the anchored position at the next read.
//
// Under a screen-overlay canvas world units are screen pixels (origin bottom-left, y up), so
// GetWorldCorners gives screen points.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

enum class RectAxis { Horizontal = 0, Vertical = 1 };
enum class RectEdge { Left, Right, Top, Bottom };

class RectTransform : public Transform {
public:
    RectTransform() = default;
    RectTransform(const RectTransform&) = default;

    // The object's RectTransform, replacing a plain Transform when there is none yet.
    static RectTransform* Ensure(SceneObject& object);
    static RectTransform* Of(const SceneObject* object);

    Vector2 anchorMin() const { return _anchorMin; }
    Vector2 anchorMax() const { return _anchorMax; }
    Vector2 pivot() const { return _pivot; }
    Vector2 anchoredPosition() const;
    Vector2 sizeDelta() const { return _sizeDelta; }
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    void SetAnchoredPositionX(float x) { SetAnchoredPosition({x, anchoredPosition().y}); }
    void SetAnchoredPositionY(float y) { SetAnchoredPosition({anchoredPosition().x, y}); }
    void SetSizeDelta(Vector2 v);

    // Corners of the rectangle relative to the anchors: lower-left and upper-right offsets.
    Vector2 offsetMin() const;
    Vector2 offsetMax() const;
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // In local units, relative to the pivot: (-pivot * size, size).
    Rect rect() const;
    Vector2 size() const { return rect().size(); }
    // Lower-left, upper-left, upper-right, lower-right.
    void GetLocalCorners(Vector3 corners[4]) const;
    void GetWorldCorners(Vector3 corners[4]) const;
    // The axis-aligned box around the world corners (the screen rectangle under an overlay canvas).
    Rect GetWorldRect() const;
    // The same with the local-to-world matrix known (walks that carry it down the tree).
    Rect WorldRectFrom(const Matrix4x4& localToWorld) const;
    // Drops every cached rect(): after re-parenting an object whose children are stretched,
    // when their sizes are read before the next frame.
    static void InvalidateRects();

    // Keeps the anchors and sets the size along one axis.
    void SetSizeWithCurrentAnchors(RectAxis axis, float size);
    // Anchors to one edge of the parent (both anchors on it) at `inset` from it, with `size`.
    void SetInsetAndSizeFromParentEdge(RectEdge edge, float inset, float size);

    // Screen point tests for overlay canvases (world units are pixels).
    bool ContainsScreenPoint(Vector2 screenPoint) const;
    Vector2 ScreenPointToLocal(Vector2 screenPoint) const;

    // The anchored values of another rectangle (Instantiate support).
    void CopyRectFrom(const RectTransform& o);

    RectTransform* parentRect() const;
    // Re-derives localPosition here and below, after a parent changed size or the tree moved.
    void SyncTree();
    // The same, leaving out inactive subtrees: the canvas's walk once a frame.
    void SyncShownTree();
    // Re-derives localPosition along the chain of parents, so that world values read now are
    // right even before the canvas has laid out this frame (a tree just built or re-parented).
    void SyncChain() const;

private:
    void AdoptForeignMove() const;
    void SyncSelf();
    void SyncSelfIn(const Rect& parentRect);
    void SyncTreeIn(const Rect& parentRect);
    void SyncChildren();
    void SyncShownChildren();
    Vector2 ParentSize() const;
    Rect ParentRect() const;

    Vector2 _anchorMin{0.5f, 0.5f};
    Vector2 _anchorMax{0.5f, 0.5f};
    Vector2 _pivot{0.5f, 0.5f};
    mutable Vector2 _anchoredPosition{0, 0};
    Vector2 _sizeDelta{100, 100};
    // localPosition (x, y) as last written here; a difference means someone else moved it.
    mutable Vector2 _written{0, 0};
    mutable bool _hasWritten = false;
    // rect() is asked for all the time during layout and drawing.
    mutable Rect _rectCache;
    mutable uint64_t _rectEpoch = 0;
    mutable const Transform* _rectParent = nullptr;
};

// Instantiate for UI trees: the copy keeps every object's rect transform and its values, and
// enters the world under `parent` with its local (anchored) values.
SceneObject* InstantiateUI(const SceneObject& original, SceneObject* parent);

struct RectTransformUtility {
    // Overlay canvases only: the camera is not needed because world units are pixels.
    static bool RectangleContainsScreenPoint(const RectTransform& rt, Vector2 screenPoint) {
        return rt.ContainsScreenPoint(screenPoint);
    }
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rt, Vector2 screenPoint, Vector2& local) {
        local = rt.ScreenPointToLocal(screenPoint);
        return true;
    }
};

}  // namespace engine
