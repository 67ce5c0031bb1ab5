#pragma once
// A viewport onto a larger content rectangle, moved by dragging (with inertia, and elastic
// ends that give and spring back) or the wheel. The normalised position is 0..1 on each axis:
// (0, 0) shows the lower-left end of the content, (1, 1) the upper-right, so a vertical list
// is at its top at y = 1. A content that fits inside the view reads as resting at its start
// (x = 0, y = 1). The content is a child of the viewport.
#include "engine/core/Component.h"
#include "engine/scene/AssetRefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    ScrollRect() = default;
    ScrollRect(const ScrollRect& o);

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  // default: this object's rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 40;     // pixels per wheel notch

    UIEvent<Vector2> onValueChanged;

    Vector2 normalizedPosition();
    void SetNormalizedPosition(Vector2 v);
    float horizontalNormalizedPosition();
    float verticalNormalizedPosition();
    void SetHorizontalNormalizedPosition(float v) { SetNormalizedPosition(v, 0); }
    void SetVerticalNormalizedPosition(float v) { SetNormalizedPosition(v, 1); }
    Vector2 velocity() const { return _velocity; }
    void SetVelocity(Vector2 v) { _velocity = v; }
    void StopMovement() { _velocity = {}; }
    bool isDragging() const { return _dragging; }

    void Awake() override;
    void LateUpdate() override;
    void OnDisable() override;

    void OnInitializePotentialDrag(PointerEventData& e) override { _velocity = {}; }
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

protected:
    RectTransform* ViewRect() const;
    void UpdateBounds();
    void SetNormalizedPosition(float value, int axis);
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 p);
    // The content's layout is brought up to date first, so positions read right after the
    // list was filled are those of the filled list.
    virtual void EnsureLayout();

    Rect _viewBounds, _contentBounds;  // in the viewport's space
    Vector2 _velocity;
    bool _dragging = false;
    Vector2 _pointerStartLocal, _contentStartPosition;
    Rect _prevView, _prevContent;
    Vector2 _prevPosition;
    bool _hasPrev = false;
};

// A cell of a recycling list: told which item it shows each time it is (re)used.
class IScrollCell {
public:
    virtual ~IScrollCell() = default;
    virtual void ScrollCellIndex(int index) = 0;
};

// A scroll list of `totalCount` items that keeps only the cells in view (plus one row either
// side): cells leaving the view are reused for the items coming in, and told their new index.
// The content is sized for every item, so dragging, inertia, the elastic ends and the
// normalised position behave as in a plain scroll rect.
class RecyclingList : public ScrollRect {
public:
    RecyclingList() = default;
    RecyclingList(const RecyclingList& o);

    Ref<SceneObject> cellTemplate;  // an object in the scene (kept inactive), or:
    TemplateRef cellTemplateAsset;  // a template file
    int totalCount = 0;
    int columns = 1;         // cells side by side (rows for a horizontal list)
    Vector2 cellSize{0, 0};  // zero: the template's size
    Vector2 spacing{0, 0};
    RectOffset padding;

    // Called for every cell shown, after its IScrollCell components.
    std::function<void(SceneObject* cell, int index)> onCellShown;

    // Back to the first item (or `startIndex`), every cell shown afresh.
    void RefillCells(int startIndex = 0);
    // The cells in view shown again with their current items (the data changed).
    void RefreshCells();
    void ClearCells();
    // Scrolls until the cell at `index` is at the start of the view, at `speed` pixels a second;
    // speed 0 or less jumps there at once.
    void ScrollToCell(int index, float speed);
    // Items shown now, first and last (inclusive); -1 when none.
    int firstShownIndex() const { return _first; }
    int lastShownIndex() const { return _last; }
    int cellObjectCount() const { return int(_cells.size() + _pool.size()); }
    SceneObject* CellAt(int index) const;

    void Start() override;
    void LateUpdate() override;

private:
    struct Cell {
        int index;
        Ref<SceneObject> object;
    };
    const SceneObject* Template() const;
    Vector2 CellSize() const;
    int AxisIndex() const { return vertical || !horizontal ? 1 : 0; }
    void SizeContent();
    void UpdateCells(bool forceNotify);
    void Place(SceneObject* cell, int index);
    float ScrollOffsetForIndex(int index) const;
    float CurrentOffset() const;
    void SetOffset(float offset);

    std::vector<Cell> _cells;
    std::vector<Ref<SceneObject>> _pool;
    int _first = -1, _last = -1;
    int _laidCount = -1;
    bool _scrolling = false;
    float _scrollTarget = 0, _scrollSpeed = 0;
};

class Text;

// A recycled cell's label that shows the item's number: "{0}" in `format` becomes
// index + first. Handy for galleries and for finding one's way in long lists.
class CellIndexLabel : public Behaviour, public IScrollCell {
public:
    std::string format = "{0}";
    int first = 1;
    Ref<Text> label;  // default: the first text on the object or below it

    void ScrollCellIndex(int index) override;
};

}  // namespace engine
