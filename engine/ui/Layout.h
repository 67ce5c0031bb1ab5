#pragma once
// Automatic layout: elements report their minimum, preferred and flexible sizes; controllers
// (layout groups, content size fitters) set sizes and positions from them. A rebuild runs the
// widths first (sizes bottom-up, then placements top-down) and then the heights, so a wrapped
// text knows its width before it reports its height. The canvas rebuilds its shown tree once a
// frame before drawing; code that needs the result at once calls ForceRebuildLayoutImmediate.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"

namespace engine {

class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    // A negative value means "no opinion".
    virtual float minWidth() const { return -1; }
    virtual float preferredWidth() const { return -1; }
    virtual float flexibleWidth() const { return -1; }
    virtual float minHeight() const { return -1; }
    virtual float preferredHeight() const { return -1; }
    virtual float flexibleHeight() const { return -1; }
    virtual int layoutPriority() const { return 0; }
};

class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
};

// Controllers of their own object's size (a content size fitter): run before the others.
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool ignoreLayout() const = 0;
};

struct LayoutUtility {
    static float GetMinSize(const RectTransform& rt, int axis);
    static float GetPreferredSize(const RectTransform& rt, int axis);
    static float GetFlexibleSize(const RectTransform& rt, int axis);
    static float GetPreferredWidth(const RectTransform& rt) { return GetPreferredSize(rt, 0); }
    static float GetPreferredHeight(const RectTransform& rt) { return GetPreferredSize(rt, 1); }
};

struct LayoutRebuilder {
    static void ForceRebuildLayoutImmediate(RectTransform* root);
    // The canvas's rebuild before it draws: the same, but the positions of inactive subtrees
    // (panels put away) are left until they show; they are re-derived in the frame they do.
    static void RebuildShownLayout(RectTransform* root);

private:
    static void RunControllers(RectTransform& root);
};

// Layout groups and fitters list themselves while enabled, so that a rebuild visits only them
// rather than every object of the tree.
class LayoutControllerBehaviour : public Behaviour {
public:
    LayoutControllerBehaviour() = default;
    LayoutControllerBehaviour(const LayoutControllerBehaviour& o) : Behaviour(o) {}
    ~LayoutControllerBehaviour() override;
    void Awake() override { RectTransform::Ensure(*gameObject()); }
    void OnEnable() override;
    void OnDisable() override;
    static const std::vector<LayoutControllerBehaviour*>& Enabled();

private:
    bool _listed = false;
};

// Overrides the sizes an object reports; -1 leaves a value to the other elements.
class LayoutElement : public Behaviour, public ILayoutElement, public ILayoutIgnorer {
public:
    LayoutElement() = default;
    LayoutElement(const LayoutElement&) = default;
    ~LayoutElement() override;
    void OnEnable() override;
    void OnDisable() override;
    // The enabled element on an object, or null.
    static LayoutElement* On(const SceneObject* o);

    bool ignore = false;
    float minWidthValue = -1, minHeightValue = -1;
    float preferredWidthValue = -1, preferredHeightValue = -1;
    float flexibleWidthValue = -1, flexibleHeightValue = -1;
    int priority = 1;

    bool ignoreLayout() const override { return enabled() && ignore; }
    float minWidth() const override { return minWidthValue; }
    float preferredWidth() const override { return preferredWidthValue; }
    float flexibleWidth() const override { return flexibleWidthValue; }
    float minHeight() const override { return minHeightValue; }
    float preferredHeight() const override { return preferredHeightValue; }
    float flexibleHeight() const override { return flexibleHeightValue; }
    int layoutPriority() const override { return priority; }
};

struct RectOffset {
    float left = 0, right = 0, top = 0, bottom = 0;
    float horizontal() const { return left + right; }
    float vertical() const { return top + bottom; }
};

class LayoutGroup : public LayoutControllerBehaviour, public ILayoutElement, public ILayoutController {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return _totalMin[0]; }
    float preferredWidth() const override { return _totalPreferred[0]; }
    float flexibleWidth() const override { return _totalFlexible[0]; }
    float minHeight() const override { return _totalMin[1]; }
    float preferredHeight() const override { return _totalPreferred[1]; }
    float flexibleHeight() const override { return _totalFlexible[1]; }

    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    // Active children that take part in the layout, in sibling order.
    const std::vector<RectTransform*>& rectChildren() const { return _children; }

protected:
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    void SetChildAlongAxis(RectTransform* child, int axis, float pos) const;
    void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const;
    float totalMin(int axis) const { return _totalMin[axis]; }
    float totalPreferred(int axis) const { return _totalPreferred[axis]; }
    float totalFlexible(int axis) const { return _totalFlexible[axis]; }

    std::vector<RectTransform*> _children;
    float _totalMin[2] = {0, 0}, _totalPreferred[2] = {0, 0}, _totalFlexible[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                       float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
    void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

// Fixed-size cells filled row by row from the upper left.
class GridLayoutGroup : public LayoutGroup {
public:
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
    void SetLayoutVertical() override { SetCellsAlongAxis(1); }

private:
    void SetCellsAlongAxis(int axis);
};

// Sizes its own object to what its content asks for (a list's content growing with its rows).
class ContentSizeFitter : public LayoutControllerBehaviour, public ILayoutSelfController {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

}  // namespace engine
