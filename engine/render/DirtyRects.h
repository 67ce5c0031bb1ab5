#pragma once
// The arithmetic of partial redraws: which window pixels a changed object covers, and how the
// covered rectangles are folded into the few a frame redraws. A redraw pass costs a walk over
// every draw of the frame however small its rectangle, so many small rectangles cost more than
// a few larger ones; past about half the window a whole redraw is cheaper still.
#include <cstddef>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// The pixels of `viewport` (window pixels) that the world-space box covers as `viewProj` sees
// it, grown by `pad` pixels on every side. False when it covers none. A box that reaches
// behind the eye covers the whole viewport; one wholly behind it covers none.
bool ScreenRectOf(const Bounds& box, const Matrix4x4& viewProj, const Rect& viewport, float pad, Rect& out);

// Joins rectangles that overlap or touch, then the pairs whose union adds the least area until
// at most `maxCount` remain. Every pixel covered before stays covered.
void MergeRects(std::vector<Rect>& rects, size_t maxCount);

float TotalArea(const std::vector<Rect>& rects);

// A matrix to put in front of a camera's view-projection so that only what shows inside
// `rect` (window pixels) of `viewport` lies inside clip space: culling against it keeps what
// a redraw of that rectangle needs.
Matrix4x4 NarrowToRect(const Rect& rect, const Rect& viewport);

}  // namespace engine
