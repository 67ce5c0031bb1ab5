/*
 * Turns the sizes that components report into rectangle sizes and positions for a UI tree.
 * Controllers list themselves in a registry while enabled; a rebuild picks those under its root,
 * sorts them by depth and runs two passes, widths and then heights. Within a pass the groups first
 * total up their children from the deepest level upwards, storing minimum, preferred and flexible
 * sums, and then the controllers place children from the root downwards using those sums. The
 * order matters: the width pass fills the child lists that the height pass reuses, and wrapping
 * grids derive their row count from the width already set.
 */
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

namespace engine {
namespace {

// A component that is not a Behaviour has no enabled flag to test and counts as active.
bool Active(const Component* c) {
    auto* b = dynamic_cast<const Behaviour*>(c);
    return !b || b->enabled();
}

// The lookup finds enabled elements, so a disabled LayoutElement does not take its object out of
// the layout.
bool IgnoresLayout(const SceneObject& o) {
    LayoutElement* e = LayoutElement::On(&o);
    return e && e->ignoreLayout();
}

// Holds plain pointers and owns nothing: components add themselves in OnEnable and take themselves
// out in OnDisable or, at the latest, in their destructor.
struct LayoutState {
    std::vector<LayoutControllerBehaviour*> controllers;
    std::unordered_map<const SceneObject*, LayoutElement*> elements;
};

std::vector<LayoutControllerBehaviour*>& Controllers() {
    return Engine::Current().Service<LayoutState>().controllers;
}

std::unordered_map<const SceneObject*, LayoutElement*>& Elements() {
    return Engine::Current().Service<LayoutState>().elements;
}

// The value of the highest-priority element with an opinion; ties take the largest.
float PropertyOf(const RectTransform& rt, float (ILayoutElement::*get)() const, float fallback) {
    SceneObject* o = rt.gameObject();
    if (!o) return fallback;
    float best = fallback;
    // Starting at the lowest int lets the first element with an opinion replace the fallback, even
    // if its priority is negative.
    int bestPriority = std::numeric_limits<int>::min();
    for (auto& c : o->components()) {
        auto* e = dynamic_cast<ILayoutElement*>(c.get());
        if (!e || !Active(c.get())) continue;
        float v = (e->*get)();
        // Skipped before the priorities are compared, so a high-priority element without an
        // opinion does not hide the others. With a group reporting 350 at priority 0 and a
        // LayoutElement at priority 1, a value of 200 on the latter gives 200, while -1 leaves
        // 350.
        if (v < 0) continue;
        int p = e->layoutPriority();
        if (p > bestPriority) {
            best = v;
            bestPriority = p;
        } else if (p == bestPriority && v > best) {
            best = v;
        }
    }
    return best;
}

// A controller and its distance from the rebuild's root, which is 0 for controllers on the root
// itself.
struct Controlled {
    LayoutControllerBehaviour* c;
    int depth;
};

// The enabled controllers under `root` (itself included) that are active, shallowest first.
void CollectControllers(const SceneObject& root, std::vector<Controlled>& out) {
    out.clear();
    for (LayoutControllerBehaviour* c : Controllers()) {
        SceneObject* o = c->gameObject();
        if (!o || !o->activeInHierarchy()) continue;
        // Climbs from the controller towards the top. Reaching the root gives the depth; running
        // out of parents first means the object lies in another tree or above the root, and it is
        // left out.
        int depth = 0;
        const SceneObject* p = o;
        for (; p && p != &root; p = p->parent()) ++depth;
        if (!p) continue;
        out.push_back({c, depth});
    }
    // The stable sort keeps controllers of equal depth in the order they were enabled, so repeated
    // rebuilds visit them alike.
    std::stable_sort(out.begin(), out.end(),
                     [](const Controlled& a, const Controlled& b) { return a.depth < b.depth; });
}

// Sizes bottom-up (children report before their parents ask), then placements top-down (an
// object sizes itself, then places its children). Texts and images work their sizes out when
// asked, so only the groups have sizes to calculate.
void Pass(const std::vector<Controlled>& list, bool horizontal) {
    // Walking the sorted list backwards reaches the deepest groups first, so a nested group has
    // fresh totals when its parent group asks for its size.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (auto* g = dynamic_cast<LayoutGroup*>(it->c)) {
            if (horizontal)
                g->CalculateLayoutInputHorizontal();
            else
                g->CalculateLayoutInputVertical();
        }
    for (size_t i = 0; i < list.size();) {
        // One object's self-controllers before its other controllers.
        size_t j = i;
        while (j < list.size() && list[j].depth == list[i].depth) ++j;
        // The range from i to j is a whole depth level, possibly several objects. Pass 0 runs the
        // self-controllers and pass 1 the rest, because a group reads its own rectangle to place
        // its children and a fitter on the same object must have set that size by then.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = i; k < j; ++k) {
                auto* self = dynamic_cast<ILayoutSelfController*>(list[k].c);
                if ((pass == 0) != (self != nullptr)) continue;
                auto* ctl = dynamic_cast<ILayoutController*>(list[k].c);
                if (!ctl) continue;
                if (horizontal)
                    ctl->SetLayoutHorizontal();
                else
                    ctl->SetLayoutVertical();
            }
        i = j;
    }
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rt, int axis) {
    return PropertyOf(rt, axis == 0 ? &ILayoutElement::minWidth : &ILayoutElement::minHeight, 0);
}

// Never less than the minimum: a minimum of 80 with a preferred size of 50 gives 80. The groups
// rely on this when they interpolate between the two.
float LayoutUtility::GetPreferredSize(const RectTransform& rt, int axis) {
    float pref = PropertyOf(rt, axis == 0 ? &ILayoutElement::preferredWidth : &ILayoutElement::preferredHeight, 0);
    return std::max(GetMinSize(rt, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rt, int axis) {
    return PropertyOf(rt, axis == 0 ? &ILayoutElement::flexibleWidth : &ILayoutElement::flexibleHeight, 0);
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
    if (!root || !root->gameObject()) return;
    // The tree is synchronised before the controllers run, since they read rectangles as they go.
    root->SyncTree();
    RunControllers(*root);
}

void LayoutRebuilder::RebuildShownLayout(RectTransform* root) {
    if (!root || !root->gameObject()) return;
    root->SyncShownTree();
    RunControllers(*root);
}

void LayoutRebuilder::RunControllers(RectTransform& root) {
    // Kept between calls so that its storage is reused; CollectControllers empties it before
    // filling it.
    thread_local std::vector<Controlled> list;
    CollectControllers(*root.gameObject(), list);
    if (list.empty()) return;
    // The whole tree finishes its widths before any height is calculated. Swapping the passes
    // would make groups total heights over the previous rebuild's children and let flexible grids
    // count columns from an old width.
    Pass(list, true);
    Pass(list, false);
}

// ---- registries ----

LayoutControllerBehaviour::~LayoutControllerBehaviour() {
    // An object destroyed while still listed must leave the registry here, or the next rebuild
    // would follow a dangling pointer.
    if (_listed) std::erase(Controllers(), this);
}

void LayoutControllerBehaviour::OnEnable() {
    // The flag keeps a controller from being listed twice, which would run it twice in each pass.
    if (!_listed) {
        Controllers().push_back(this);
        _listed = true;
    }
}

void LayoutControllerBehaviour::OnDisable() {
    if (_listed) {
        std::erase(Controllers(), this);
        _listed = false;
    }
}

const std::vector<LayoutControllerBehaviour*>& LayoutControllerBehaviour::Enabled() {
    return Controllers();
}

LayoutElement::~LayoutElement() {
    auto it = Elements().find(gameObject());
    // The entry is removed only if it is this element's own; another element enabled later on the
    // same object may have replaced it.
    if (it != Elements().end() && it->second == this) Elements().erase(it);
}

void LayoutElement::OnEnable() {
    // There is one entry per object, so when several elements are enabled on it the last one
    // enabled decides whether the object is ignored. Sizes do not go through this map: PropertyOf
    // looks at all the components.
    Elements()[gameObject()] = this;
}

void LayoutElement::OnDisable() {
    auto it = Elements().find(gameObject());
    if (it != Elements().end() && it->second == this) Elements().erase(it);
}

LayoutElement* LayoutElement::On(const SceneObject* o) {
    auto it = Elements().find(o);
    return it == Elements().end() ? nullptr : it->second;
}

// ---- LayoutGroup ----

void LayoutGroup::CalculateLayoutInputHorizontal() {
    // Rebuilt in every width pass and used until the next one, so the height pass and both
    // placements work on the same children. An inactive child, an ignored one or one without a
    // RectTransform takes no space.
    _children.clear();
    SceneObject* o = gameObject();
    if (!o) return;
    for (auto& ch : o->children()) {
        if (!ch->activeSelf() || IgnoresLayout(*ch)) continue;
        if (auto* rt = RectTransform::Of(ch.get())) _children.push_back(rt);
    }
}

void LayoutGroup::SetLayoutInputForAxis(float mn, float pref, float flex, int axis) {
    _totalMin[axis] = mn;
    _totalPreferred[axis] = pref;
    _totalFlexible[axis] = flex;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    const int a = int(childAlignment);
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// Where the content begins, measured from the left or top edge, once the spare space is shared out
// by the alignment. With 300 available, padding of 10 left and 20 right, 170 required and centre
// alignment, the surplus is 100 and the start 10 + 50 = 60. A negative surplus moves centred
// content out over both edges.
float LayoutGroup::GetStartOffset(int axis, float requiredWithoutPadding) const {
    const float required = requiredWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
    const float available = rectTransform()->rect().size()[axis];
    const float surplus = available - required;
    return (axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

// Positions count from the left edge (x) and down from the top edge (y).
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) const {
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? RectEdge::Left : RectEdge::Top, pos, size);
}

// Places a child without changing its size, for groups that do not control that axis. Both anchors
// go to the edge positions are counted from, and the pivot is then offset from there. For position
// 10, size 40 and pivot 0.25 the anchored position is 20 in x, but -10 - 30 = -40 in y, since y
// points up while positions count down.
void LayoutGroup::SetChildAlongAxis(RectTransform* child, int axis, float pos) const {
    Vector2 amin = child->anchorMin(), amax = child->anchorMax();
    const float edge = axis == 0 ? 0.0f : 1.0f;
    amin[axis] = edge;
    amax[axis] = edge;
    child->SetAnchors(amin, amax);
    const float size = child->sizeDelta()[axis];
    Vector2 ap = child->anchoredPosition();
    ap[axis] = axis == 0 ? pos + size * child->pivot()[axis] : -pos - size * (1.0f - child->pivot()[axis]);
    child->SetAnchoredPosition(ap);
}

// ---- Horizontal and vertical ----

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                    float& mn, float& pref, float& flex) const {
    // An uncontrolled child is taken at its current size, as both minimum and preferred, so it
    // neither shrinks nor asks for spare space by itself.
    if (!controlSize) {
        mn = child->sizeDelta()[axis];
        pref = mn;
        flex = 0;
    } else {
        mn = LayoutUtility::GetMinSize(*child, axis);
        pref = LayoutUtility::GetPreferredSize(*child, axis);
        flex = LayoutUtility::GetFlexibleSize(*child, axis);
    }
    // Force-expand raises the weight to at least 1; a child that already asks for 3 keeps 3.
    if (forceExpand) flex = std::max(flex, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    const float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float tMin = pad, tPref = pad, tFlex = 0;
    // True when the axis runs across the stacking direction: widths in a vertical group, heights
    // in a horizontal one. There the largest child decides; along the stack the children add up.
    const bool alongOther = isVertical ^ (axis == 1);
    for (RectTransform* c : _children) {
        float mn, pref, flex;
        GetChildSizes(c, axis, control, expand, mn, pref, flex);
        if (alongOther) {
            tMin = std::max(mn + pad, tMin);
            tPref = std::max(pref + pad, tPref);
            tFlex = std::max(flex, tFlex);
        } else {
            tMin += mn + spacing;
            tPref += pref + spacing;
            tFlex += flex;
        }
    }
    // The loop added a gap after every child, and the last one has none. Preferred sizes 50 and 70
    // with spacing 10 and padding 20 come to 20 + 60 + 80 - 10 = 150.
    if (!alongOther && !_children.empty()) {
        tMin -= spacing;
        tPref -= spacing;
    }
    tPref = std::max(tMin, tPref);
    SetLayoutInputForAxis(tMin, tPref, tFlex, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    const float size = rectTransform()->rect().size()[axis];
    const bool control = axis == 0 ? childControlWidth : childControlHeight;
    const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float align = GetAlignmentOnAxis(axis);
    const float pad = axis == 0 ? padding.horizontal() : padding.vertical();
    const bool alongOther = isVertical ^ (axis == 1);
    if (alongOther) {
        const float inner = size - pad;
        for (RectTransform* c : _children) {
            float mn, pref, flex;
            GetChildSizes(c, axis, control, expand, mn, pref, flex);
            // A child fills the inner space within its own limits: at least its minimum, and at
            // most its preferred size unless it is flexible. With an inner space of 200, minimum
            // 50 and preferred 120, it gets 120, or 200 when flexible.
            const float required = std::clamp(inner, mn, flex > 0 ? size : std::max(mn, pref));
            const float start = GetStartOffset(axis, required);
            if (control) {
                SetChildAlongAxis(c, axis, start, required);
            } else {
                // The cell can be larger than an uncontrolled child when expansion is forced; the
                // alignment then places the child within the cell.
                const float offsetInCell = (required - c->sizeDelta()[axis]) * align;
                SetChildAlongAxis(c, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = axis == 0 ? padding.left : padding.top;
    float flexMultiplier = 0;
    // The totals come from CalcAlongAxis earlier in the same pass and include the padding and the
    // gaps, so they compare directly with the full size.
    const float surplus = size - totalPreferred(axis);
    if (surplus > 0) {
        // Without flexible children the whole row or column shifts by the alignment; otherwise the
        // surplus is shared by weight, so that 90 spare over a total weight of 3 gives a child of
        // weight 2 another 60. The padding is subtracted because GetStartOffset adds it again.
        if (totalFlexible(axis) == 0)
            pos = GetStartOffset(axis, totalPreferred(axis) - pad);
        else
            flexMultiplier = surplus / totalFlexible(axis);
    }
    // How far the children grow from minimum to preferred: 0 when the group is at or below its
    // total minimum, 1 from its total preferred size upwards. With totals of 100 and 200 and a
    // size of 150 it is 0.5, so a child of minimum 20 and preferred 60 gets 40. Equal totals skip
    // the division by zero, and 0 then yields the common size.
    float minMaxLerp = 0;
    if (totalMin(axis) != totalPreferred(axis))
        minMaxLerp = std::clamp((size - totalMin(axis)) / (totalPreferred(axis) - totalMin(axis)), 0.0f, 1.0f);
    for (RectTransform* c : _children) {
        float mn, pref, flex;
        GetChildSizes(c, axis, control, expand, mn, pref, flex);
        const float childSize = mn + (pref - mn) * minMaxLerp + flex * flexMultiplier;
        if (control) {
            SetChildAlongAxis(c, axis, pos, childSize);
        } else {
            const float offsetInCell = (childSize - c->sizeDelta()[axis]) * align;
            SetChildAlongAxis(c, axis, pos + offsetInCell);
        }
        pos += childSize + spacing;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    // The base call must come first, as it gathers the children that CalcAlongAxis sums; the
    // height version reuses that list.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, false);
}
void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() {
    CalcAlongAxis(1, true);
}

// ---- Grid ----

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int n = int(_children.size());
    int minColumns, preferredColumns;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = std::max(1, constraintCount);
    } else if (constraint == Constraint::FixedRowCount) {
        // Enough columns to hold all children in the given rows: 7 children in 3 rows need 3. The
        // small subtraction keeps a rounding error in an exact division from adding a column.
        minColumns = preferredColumns = int(std::ceil(n / float(std::max(1, constraintCount)) - 0.001f));
    } else {
        minColumns = 1;
        // Aims at a roughly square grid: 10 children prefer 4 columns, though a single column is
        // accepted as the minimum.
        preferredColumns = int(std::ceil(std::sqrt(float(n))));
    }
    auto width = [&](int cols) { return padding.horizontal() + (cellSize.x + spacing.x) * cols - spacing.x; };
    // The -1 is "no opinion" on flexible size, so a parent group treats the grid as not growing
    // unless another element says otherwise.
    SetLayoutInputForAxis(width(minColumns), width(preferredColumns), -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int n = int(_children.size());
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = int(std::ceil(n / float(std::max(1, constraintCount)) - 0.001f));
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = std::max(1, constraintCount);
    } else {
        // Uses the width settled by the width pass. One spacing is added because the last column
        // has no gap after it, and 0.001 keeps an exact fit from rounding down. A width of 320
        // without padding, with cells of 100 and spacing 10, gives 330 / 110 = 3 columns, so 7
        // children need 3 rows.
        const float width = rectTransform()->rect().width;
        const int cellCountX = std::max(
            1, int(std::floor((width - padding.horizontal() + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        minRows = int(std::ceil(n / float(cellCountX)));
    }
    const float h = padding.vertical() + (cellSize.y + spacing.y) * minRows - spacing.y;
    SetLayoutInputForAxis(h, h, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const int n = int(_children.size());
    if (axis == 0) {
        // Sizes first; positions once both axes are known.
        for (RectTransform* c : _children) {
            c->SetAnchors({0, 1}, {0, 1});
            c->SetSizeDelta(cellSize);
        }
        return;
    }
    const Rect r = rectTransform()->rect();
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = std::max(1, constraintCount);
        cellCountY = n > cellCountX ? int(std::ceil(n / float(cellCountX) - 0.001f)) : 1;
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = std::max(1, constraintCount);
        cellCountX = n > cellCountY ? int(std::ceil(n / float(cellCountY) - 0.001f)) : 1;
    } else {
        // When a cell and its gap advance by nothing or less, any number fits; treating the count
        // as unlimited also avoids dividing by zero.
        cellCountX = cellSize.x + spacing.x <= 0
                         ? std::numeric_limits<int>::max()
                         : std::max(1, int(std::floor((r.width - padding.horizontal() + spacing.x + 0.001f) /
                                                      (cellSize.x + spacing.x))));
        cellCountY = cellSize.y + spacing.y <= 0
                         ? std::numeric_limits<int>::max()
                         : std::max(1, int(std::floor((r.height - padding.vertical() + spacing.y + 0.001f) /
                                                      (cellSize.y + spacing.y))));
    }
    const int perRow = std::max(1, cellCountX);
    // Counts limited to the cells in use, so the alignment acts on the visible block and not on
    // empty columns. Two children where five columns fit, with cells of 100 and spacing 10, make a
    // block 210 wide.
    const int actualX = std::clamp(cellCountX, 1, std::max(1, n));
    const int actualY = std::clamp(cellCountY, 1, std::max(1, int(std::ceil(n / float(perRow)))));
    const Vector2 required{actualX * cellSize.x + (actualX - 1) * spacing.x,
                           actualY * cellSize.y + (actualY - 1) * spacing.y};
    const Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < n; ++i) {
        // Cells fill row by row: with 3 per row, child 4 lands in column 1 of row 1, both counted
        // from 0.
        const int px = i % perRow, py = i / perRow;
        SetChildAlongAxis(_children[size_t(i)], 0, start.x + (cellSize.x + spacing.x) * px, cellSize.x);
        SetChildAlongAxis(_children[size_t(i)], 1, start.y + (cellSize.y + spacing.y) * py, cellSize.y);
    }
}

// ---- ContentSizeFitter ----

void ContentSizeFitter::SetLayoutHorizontal() {
    // The size asked for can come from a group on the same object, whose totals this pass has
    // already calculated. A parent group runs earlier, being shallower, so the width set here
    // replaces the one it gave.
    auto* rt = RectTransform::Of(gameObject());
    if (!rt || horizontalFit == FitMode::Unconstrained) return;
    float s =
        horizontalFit == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, 0) : LayoutUtility::GetPreferredSize(*rt, 0);
    rt->SetSizeWithCurrentAnchors(RectAxis::Horizontal, s);
}

void ContentSizeFitter::SetLayoutVertical() {
    // Runs in the height pass, after all widths are set, so the content can report a height that
    // depends on its width.
    auto* rt = RectTransform::Of(gameObject());
    if (!rt || verticalFit == FitMode::Unconstrained) return;
    float s =
        verticalFit == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, 1) : LayoutUtility::GetPreferredSize(*rt, 1);
    rt->SetSizeWithCurrentAnchors(RectAxis::Vertical, s);
}

}  // namespace engine
