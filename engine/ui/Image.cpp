/*
 * Turns canvas graphics into vertices: sprites stretched or cut into nine, raw textures, and
 * rounded rectangles built from triangles. OnPopulateMesh reads the rectangle of the RectTransform
 * and appends to the VertexHelper, while ContentKey hashes settings of the graphic into one
 * number. For the rounded shape, RoundedOutline makes matching point lists at several distances
 * from the edge, strips join them into soft edges, and a fan fills the inside. A gradient is first
 * mapped onto the rectangle through GradientMap, and each vertex then asks UIGradient::Evaluate
 * for its colour.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"

namespace engine {

// ---- UIImage ----

void UIImage::SetSprite(std::shared_ptr<Sprite> s) {
    // Setting the sprite that is already held leaves the mesh as it is, so callers may repeat the
    // call at no cost.
    if (s == _sprite) return;
    _sprite = std::move(s);
    SetVerticesDirty();
}

void UIImage::SetNativeSize() {
    if (!_sprite) return;
    if (auto* rt = rectTransform()) {
        // Both anchors go to the same point first, because a size delta is the full size only when
        // the anchors coincide; with stretched anchors it would be added to the anchored span. A
        // sprite 200 pixels wide with a multiplier of 2 then becomes 100 wide.
        rt->SetAnchors(rt->anchorMin(), rt->anchorMin());
        rt->SetSizeDelta(_sprite->rect.size() / pixelsPerUnitMultiplier);
    }
}

std::shared_ptr<Texture> UIImage::mainTexture() const {
    return _sprite ? _sprite->texture : nullptr;
}

float UIImage::preferredWidth() const {
    return _sprite ? _sprite->rect.width / pixelsPerUnitMultiplier : 0.0f;
}
float UIImage::preferredHeight() const {
    return _sprite ? _sprite->rect.height / pixelsPerUnitMultiplier : 0.0f;
}

uint64_t UIImage::ContentKey() const {
    // The sprite counts by its address, so two sprites with equal contents still give different
    // keys.
    uint64_t h = HashMix(0, reinterpret_cast<uintptr_t>(_sprite.get()));
    // The fields share one word without overlapping: the type sits below bit 4 and the two flags
    // in bits 4 and 5. Sliced with a filled centre gives 1 + 32 = 33. A type value of 16 or more
    // would run into the flags.
    h = HashMix(h, uint64_t(type) | (uint64_t(preserveAspect) << 4) | (uint64_t(fillCenter) << 5));
    return HashFloat(h, pixelsPerUnitMultiplier);
}

void UIImage::OnPopulateMesh(VertexHelper& vh, const MeshContext&) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->rect();
    // With nothing to sample the rectangle is still drawn as one full quad, and the preserveAspect
    // and slicing settings have no effect.
    if (!_sprite || !_sprite->texture) {
        vh.AddQuad(r, Rect(0, 0, 1, 1));
        return;
    }
    const Rect uv = _sprite->uvRect();
    const Vector4 b = _sprite->border / pixelsPerUnitMultiplier;
    // A sliced image whose sprite has no borders takes the simple path, where preserveAspect
    // applies. The nine-slice path below ignores that flag.
    const bool sliced = type == Type::Sliced && (b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0);
    if (!sliced) {
        // Fits the largest rectangle of the sprite's shape inside r and lets the pivot share out
        // the spare room. A 100x50 sprite has aspect 2; in a 300x100 rectangle the ratio is 3, so
        // the width becomes 200 and, with a pivot of 0.5, x moves right by 50. In a 100x100
        // rectangle the height becomes 50 instead. The height checks keep the divisions away from
        // zero.
        if (preserveAspect && _sprite->rect.height > 0 && r.height > 0) {
            const float aspect = _sprite->rect.width / _sprite->rect.height;
            if (r.width / r.height > aspect) {
                const float w = r.height * aspect;
                r.x += (r.width - w) * rt->pivot().x;
                r.width = w;
            } else {
                const float h = r.width / aspect;
                r.y += (r.height - h) * rt->pivot().y;
                r.height = h;
            }
        }
        vh.AddQuad(r, uv);
        return;
    }
    // Nine slices: the borders keep their size, the middle stretches. A rectangle smaller than
    // its borders shrinks them in proportion.
    float l = b.x, bo = b.y, ri = b.z, t = b.w;
    // Borders of 30 and 10 in a width of 20 are scaled by 0.5 to 15 and 5, which leaves the middle
    // column no width. The test for a positive sum guards the division.
    if (l + ri > r.width && l + ri > 0) {
        const float f = r.width / (l + ri);
        l *= f;
        ri *= f;
    }
    if (bo + t > r.height && bo + t > 0) {
        const float f = r.height / (bo + t);
        bo *= f;
        t *= f;
    }
    const float tw = float(_sprite->texture->width()), th = float(_sprite->texture->height());
    // Texture coordinates use the undivided border, unlike the positions, so the multiplier
    // changes how large a corner appears but not which texels it shows. A border of 8 pixels in a
    // 64 pixel texture moves u by 0.125.
    const Vector4 bpx = _sprite->border;
    const float xs[4] = {r.xMin(), r.xMin() + l, r.xMax() - ri, r.xMax()};
    const float ys[4] = {r.yMin(), r.yMin() + bo, r.yMax() - t, r.yMax()};
    const float us[4] = {uv.xMin(), uv.xMin() + bpx.x / tw, uv.xMax() - bpx.z / tw, uv.xMax()};
    const float vs[4] = {uv.yMin(), uv.yMin() + bpx.y / th, uv.yMax() - bpx.w / th, uv.yMax()};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1 && !fillCenter) continue;
            // Columns and rows without extent, such as the left one when the sprite has no left
            // border, add no quads.
            if (xs[x + 1] - xs[x] <= 0 || ys[y + 1] - ys[y] <= 0) continue;
            vh.AddQuad(Rect::MinMaxRect(xs[x], ys[y], xs[x + 1], ys[y + 1]),
                       Rect::MinMaxRect(us[x], vs[y], us[x + 1], vs[y + 1]));
        }
}

// ---- RawImage ----

uint64_t RawImage::ContentKey() const {
    uint64_t h = HashMix(0, reinterpret_cast<uintptr_t>(texture.get()));
    return HashBytes(h, &uvRect, sizeof uvRect);
}

void RawImage::OnPopulateMesh(VertexHelper& vh, const MeshContext&) {
    if (auto* rt = rectTransform()) vh.AddQuad(rt->rect(), uvRect);
}

// ---- Gradient ----

Color UIGradient::Evaluate(float t) const {
    // The search below takes the first key at or after t, so keys must be in ascending order of
    // time. Times before the first key or after the last hold the end colours. Two keys at the
    // same time make a hard step: exactly there the first one's colour applies, and just beyond it
    // the blend starts from the second.
    if (keys.empty()) return Color::white();
    if (t <= keys.front().time) return keys.front().color;
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            const float span = keys[i].time - keys[i - 1].time;
            const float f = span > 0 ? (t - keys[i - 1].time) / span : 1.0f;
            return Color::Lerp(keys[i - 1].color, keys[i].color, f);
        }
    return keys.back().color;
}

// ---- RoundedImage ----

namespace {

// The rounded rectangle `r` grown by `d` (negative: shrunk), as a convex polygon, counter-clockwise
// from the lower-right corner. Every call with the same radius gives the same number of points.
void RoundedOutline(const Rect& r, float radius, float d, int segments, std::vector<Vector2>& out) {
    out.clear();
    // Shrunk past its radius, a corner turns square around a centre further in.
    const float k = std::max(radius, -d);
    const Vector2 centres[4] = {{r.xMax() - k, r.yMin() + k},
                                {r.xMax() - k, r.yMax() - k},
                                {r.xMin() + k, r.yMax() - k},
                                {r.xMin() + k, r.yMin() + k}};
    // The angle in degrees at which each corner's quarter arc begins, in the order of `centres`.
    const float start[4] = {-90, 0, 90, 180};
    // With radius 10 and d = -4 the arc has radius 6 around a centre 10 in from the edges. With d
    // = -15 the centre lies 15 in and the arc radius is 0, so the corner's points coincide but
    // their number stays the same, as the strips need.
    const float rr = std::max(radius + d, 0.0f);
    for (int c = 0; c < 4; ++c) {
        if (segments == 0) {
            // Square corners: the corner point pushed out along the diagonal.
            const float sx = (c == 0 || c == 1) ? 1.0f : -1.0f, sy = (c == 1 || c == 2) ? 1.0f : -1.0f;
            const Vector2 corner = centres[c] + Vector2(sx * k, sy * k);
            out.push_back(corner + Vector2(sx * d, sy * d));
            continue;
        }
        for (int i = 0; i <= segments; ++i) {
            const float a = (start[c] + 90.0f * float(i) / float(segments)) * Mathf::Deg2Rad;
            out.push_back(centres[c] + Vector2(std::cos(a), std::sin(a)) * rr);
        }
    }
}

// Keeps the part of a convex polygon where dot(p, n) >= k.
void ClipHalfPlane(const std::vector<Vector2>& in, Vector2 n, float k, std::vector<Vector2>& out) {
    // Walks the edges, keeping each vertex on the inner side and adding a point where an edge
    // crosses the line. With da = 3 and db = -1 the crossing lies 0.75 of the way from a to b. The
    // division cannot be by zero, since it happens only when one distance is negative and the
    // other is not. `out` is cleared first, so it must not be the same vector as `in`.
    out.clear();
    const size_t m = in.size();
    for (size_t i = 0; i < m; ++i) {
        const Vector2 a = in[i], b = in[(i + 1) % m];
        const float da = Vector2::Dot(a, n) - k, db = Vector2::Dot(b, n) - k;
        if (da >= 0) out.push_back(a);
        if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
}

// Gives a point its gradient time from its projection on `dir`, where t0 and t1 are the
// projections that map to 0 and 1. Points in the soft edge outside the rectangle can fall outside
// that range; Evaluate then holds the end colours.
struct GradientMap {
    Vector2 dir{1, 0};
    float t0 = 0, t1 = 1;
    float T(Vector2 p) const { return t1 > t0 ? (Vector2::Dot(p, dir) - t0) / (t1 - t0) : 0.0f; }
};

}  // namespace

uint64_t RoundedImage::ContentKey() const {
    uint64_t h = HashFloat(HashFloat(0, cornerRadius), outlineWidth);
    h = HashMix(h, gradient.enabled);
    h = HashFloat(h, gradient.rotation);
    for (auto& k : gradient.keys) {
        h = HashFloat(h, k.time);
        h = HashBytes(h, &k.color, sizeof k.color);
    }
    return h;
}

void RoundedImage::OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    const Rect r = rt->rect();
    if (r.width <= 0 || r.height <= 0) return;
    // At most half the shorter side, so opposite corners never overlap: a radius of 16 on a 100x20
    // rectangle becomes 10 and gives a pill.
    const float radius = std::clamp(cornerRadius, 0.0f, std::min(r.width, r.height) * 0.5f);
    const float scale = ctx.canvasScale > 0 ? ctx.canvasScale : 1.0f;
    const float feather = 1.0f / scale;  // one screen pixel of soft edge, centred on the edge
    // Arc detail follows the radius in screen pixels: 16 pixels give 8 segments and 100 give 20,
    // while 400 would give 40 and is held to 32. Under half a pixel the corners are square.
    const int segments = radius * scale < 0.5f ? 0 : std::clamp(int(std::sqrt(radius * scale) * 2.0f), 3, 32);

    GradientMap gm;
    const bool useGradient = gradient.enabled && !gradient.keys.empty();
    if (useGradient) {
        const float a = gradient.rotation * Mathf::Deg2Rad;
        gm.dir = {std::cos(a), std::sin(a)};
        const Vector2 corners[4] = {r.min(), {r.xMax(), r.yMin()}, r.max(), {r.xMin(), r.yMax()}};
        // The range starts from a real corner and grows over all four, so the gradient spans the
        // rectangle at any rotation.
        gm.t0 = gm.t1 = Vector2::Dot(corners[0], gm.dir);
        for (auto& c : corners) {
            gm.t0 = std::min(gm.t0, Vector2::Dot(c, gm.dir));
            gm.t1 = std::max(gm.t1, Vector2::Dot(c, gm.dir));
        }
    }
    auto colourAt = [&](Vector2 p, float alpha) {
        Color c = useGradient ? gradient.Evaluate(gm.T(p)) : Color::white();
        c.a *= alpha;
        return Color32(c);
    };
    // A strip between two outlines with the same number of points.
    auto strip = [&](const std::vector<Vector2>& a, float alphaA, const std::vector<Vector2>& b, float alphaB) {
        const uint32_t base = uint32_t(vh.vertices.size());
        const uint32_t m = uint32_t(a.size());
        for (auto& p : a) vh.AddVert(p, colourAt(p, alphaA), {0.5f, 0.5f});
        for (auto& p : b) vh.AddVert(p, colourAt(p, alphaB), {0.5f, 0.5f});
        for (uint32_t i = 0; i < m; ++i) {
            const uint32_t j = (i + 1) % m;
            vh.AddTriangle(base + i, base + j, base + m + j);
            vh.AddTriangle(base + m + j, base + m + i, base + i);
        }
    };
    // A convex polygon as a fan, sliced at the gradient keys so that colours between keys
    // interpolate exactly.
    std::vector<Vector2> band, tmp;
    auto fill = [&](const std::vector<Vector2>& poly) {
        auto fan = [&](const std::vector<Vector2>& p) {
            if (p.size() < 3) return;
            const uint32_t base = uint32_t(vh.vertices.size());
            for (auto& q : p) vh.AddVert(q, colourAt(q, 1.0f), {0.5f, 0.5f});
            for (uint32_t i = 1; i + 1 < uint32_t(p.size()); ++i) vh.AddTriangle(base, base + i, base + i + 1);
        };
        if (!useGradient || gradient.keys.size() <= 2) {
            fan(poly);
            return;
        }
        const float span = gm.t1 - gm.t0;
        // The far-off end values leave the first and last bands open, so that the whole polygon is
        // covered. Keys at 0 or 1 need no cut. With times 0, 0.5 and 1 over projections -100 to
        // 100, the only inner cut is at 0, which makes two bands.
        std::vector<float> cuts{-1e9f};
        for (auto& k : gradient.keys)
            if (k.time > 0 && k.time < 1) cuts.push_back(gm.t0 + k.time * span);
        cuts.push_back(1e9f);
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            // Two clips make a band: the first keeps projections from cuts[i] up, the second, with
            // direction and limit negated, those up to cuts[i + 1]. A band that misses the polygon
            // has fewer than three points and is dropped by fan.
            ClipHalfPlane(poly, gm.dir, cuts[i], tmp);
            ClipHalfPlane(tmp, -gm.dir, -cuts[i + 1], band);
            fan(band);
        }
    };

    std::vector<Vector2> outerSoft, outerCore, innerCore, innerSoft;
    RoundedOutline(r, radius, feather * 0.5f, segments, outerSoft);
    RoundedOutline(r, radius, -feather * 0.5f, segments, outerCore);
    // A ring too wide to leave a hole is filled instead: on a 100x20 rectangle that starts at a
    // width of 10.
    if (outlineWidth <= 0 || outlineWidth * 2 >= std::min(r.width, r.height)) {
        fill(outerCore);
        strip(outerCore, 1.0f, outerSoft, 0.0f);
        return;
    }
    // With a width of 4 and a feather of 1 the ring is solid from 0.5 to 3.5 inside the edge and
    // fades out at 4.5, so its half-transparent middle lies at 4.
    RoundedOutline(r, radius, -outlineWidth + feather * 0.5f, segments, innerCore);
    RoundedOutline(r, radius, -outlineWidth - feather * 0.5f, segments, innerSoft);
    strip(innerCore, 1.0f, outerCore, 1.0f);
    strip(outerCore, 1.0f, outerSoft, 0.0f);
    strip(innerSoft, 0.0f, innerCore, 1.0f);
}

bool RoundedImage::IsRaycastLocationValid(Vector2 screenPoint) const {
    RectTransform* rt = rectTransform();
    if (!rt) return false;
    const Rect r = rt->rect();
    const Vector2 p = rt->ScreenPointToLocal(screenPoint);
    // The same limit as in OnPopulateMesh, so that the pressed shape has the corners of the drawn
    // one. outlineWidth plays no part here: the inside of a ring takes presses too.
    const float radius = std::clamp(cornerRadius, 0.0f, std::min(r.width, r.height) * 0.5f);
    // Distance outside the rounded rectangle (negative inside).
    const Vector2 c = r.center();
    const Vector2 half = r.size() * 0.5f - Vector2(radius, radius);
    const Vector2 q{std::fabs(p.x - c.x) - half.x, std::fabs(p.y - c.y) - half.y};
    const Vector2 qo = Vector2::Max(q, Vector2::zero());
    // The first term measures distance beyond the inner box, the second depth within it. For a
    // 100x40 rectangle with radius 10, half is (40, 10). A point 49 right and 19 up gives q = (9,
    // 9), a length of about 12.7 and a distance of 2.7, so it misses; the centre gives -10 - 10 =
    // -20 and hits.
    const float dist = qo.magnitude() + std::min(std::max(q.x, q.y), 0.0f) - radius;
    return dist <= 0;
}

}  // namespace engine
