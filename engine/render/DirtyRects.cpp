/*
 * Turns the world box of a changed object into a pixel rectangle, folds a list of such rectangles
 * into a few, and builds the matrix that narrows a camera to one of them. The functions share no
 * state; merging edits the caller's list in place and does not keep its order. Merged rectangles
 * neither overlap nor touch, so summing their areas counts no pixel twice.
 */
#include "engine/render/DirtyRects.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
Rect Union(const Rect& a, const Rect& b) {
    return Rect::MinMaxRect(std::min(a.xMin(), b.xMin()), std::min(a.yMin(), b.yMin()), std::max(a.xMax(), b.xMax()),
                            std::max(a.yMax(), b.yMax()));
}

// Inclusive comparisons: rectangles sharing only an edge or a corner count as touching.
bool Touch(const Rect& a, const Rect& b) {
    return a.xMin() <= b.xMax() && b.xMin() <= a.xMax() && a.yMin() <= b.yMax() && b.yMin() <= a.yMax();
}

float Area(const Rect& r) {
    return std::max(0.0f, r.width) * std::max(0.0f, r.height);
}
}  // namespace

bool ScreenRectOf(const Bounds& box, const Matrix4x4& viewProj, const Rect& viewport, float pad, Rect& out) {
    const Vector3 lo = box.min(), hi = box.max();
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    int behind = 0;
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the corner: i = 5 takes hi.x, lo.y, hi.z.
        Vector4 c = viewProj * Vector4((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 1);
        // Dividing by a w near zero or negative would throw the point far off or mirror it, so
        // such corners stay out of the extent.
        if (c.w <= 1e-5f) {
            ++behind;
            continue;
        }
        x0 = std::min(x0, c.x / c.w);
        x1 = std::max(x1, c.x / c.w);
        y0 = std::min(y0, c.y / c.w);
        y1 = std::max(y1, c.y / c.w);
    }
    if (behind == 8) return false;
    if (behind > 0) x0 = y0 = -1, x1 = y1 = 1;  // its projection wraps around the eye
    auto px = [&](float n) { return viewport.x + (n * 0.5f + 0.5f) * viewport.width; };
    auto py = [&](float n) { return viewport.y + (n * 0.5f + 0.5f) * viewport.height; };
    // Rounds outward so that partly covered pixels are kept, then clamps to the viewport.
    const float l = std::max(viewport.xMin(), std::floor(px(x0) - pad));
    const float r = std::min(viewport.xMax(), std::ceil(px(x1) + pad));
    const float b = std::max(viewport.yMin(), std::floor(py(y0) - pad));
    const float t = std::min(viewport.yMax(), std::ceil(py(y1) + pad));
    // A box beyond a viewport edge ends up with l >= r or b >= t; `out` is then left untouched.
    if (!(l < r && b < t)) return false;
    out = Rect::MinMaxRect(l, b, r, t);
    return true;
}

void MergeRects(std::vector<Rect>& rects, size_t maxCount) {
    maxCount = std::max<size_t>(maxCount, 1);
    // A grown union can reach rectangles already passed over, so passes repeat until one joins
    // nothing.
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size();) {
                if (Touch(rects[i], rects[j])) {
                    rects[i] = Union(rects[i], rects[j]);
                    // The last rectangle fills the gap, and j stays put so that it is tested next.
                    rects[j] = rects.back();
                    rects.pop_back();
                    joined = true;
                } else {
                    ++j;
                }
            }
    }
    while (rects.size() > maxCount) {
        size_t bi = 0, bj = 1;
        float best = INFINITY;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                // Two 10 x 10 squares 10 apart in a row cost 300 - 100 - 100 = 100.
                float cost = Area(Union(rects[i], rects[j])) - Area(rects[i]) - Area(rects[j]);
                if (cost < best) {
                    best = cost;
                    bi = i;
                    bj = j;
                }
            }
        rects[bi] = Union(rects[bi], rects[bj]);
        rects[bj] = rects.back();
        rects.pop_back();
        // The union may now overlap others; overlapping rectangles would draw pixels twice.
        MergeRects(rects, rects.size());
    }
}

float TotalArea(const std::vector<Rect>& rects) {
    float a = 0;
    for (const Rect& r : rects) a += Area(r);
    return a;
}

Matrix4x4 NarrowToRect(const Rect& rect, const Rect& viewport) {
    // The rectangle in the viewport's normalised device coordinates.
    const float nx0 = (rect.xMin() - viewport.x) / viewport.width * 2 - 1;
    const float nx1 = (rect.xMax() - viewport.x) / viewport.width * 2 - 1;
    const float ny0 = (rect.yMin() - viewport.y) / viewport.height * 2 - 1;
    const float ny1 = (rect.yMax() - viewport.y) / viewport.height * 2 - 1;
    // For the right half of a viewport, nx runs 0..1: sx is 2 and the offset -1, which maps it to
    // -1..1.
    const float sx = 2 / std::max(1e-6f, nx1 - nx0), sy = 2 / std::max(1e-6f, ny1 - ny0);
    Matrix4x4 s = Matrix4x4::identity();
    s(0, 0) = sx;
    s(0, 3) = -sx * 0.5f * (nx0 + nx1);
    s(1, 1) = sy;
    s(1, 3) = -sy * 0.5f * (ny0 + ny1);
    return s;
}

}  // namespace engine
