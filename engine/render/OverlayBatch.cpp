/*
 * Appends screen-space triangles to one shared vertex and index list and cuts the index list into
 * runs that can each be drawn with one call. The Add methods first get a run from RunFor, then
 * append their geometry and raise that run's indexCount. Only the last run is extended, so the
 * runs cover the index list in order and without gaps.
 */
#include "engine/render/OverlayBatch.h"

namespace engine {

void OverlayBatch::Clear() {
    _vertices.clear();
    _indices.clear();
    _runs.clear();
    ++_version;
}

OverlayBatch::Run& OverlayBatch::RunFor(Texture* texture, Material* material, const Rect* clip) {
    ++_version;
    if (!_runs.empty()) {
        Run& last = _runs.back();
        // The clip is compared by value, so two adds with equal rectangles at different addresses
        // still share a run.
        if (last.texture == texture && last.material == material && last.clipped == (clip != nullptr) &&
            (!clip || last.clip == *clip))
            return last;
    }
    Run r;
    r.texture = texture;
    r.material = material;
    r.clipped = clip != nullptr;
    if (clip) r.clip = *clip;
    r.firstIndex = int(_indices.size());
    _runs.push_back(r);
    return _runs.back();
}

void OverlayBatch::AddQuad(const Vector2 c[4], Rect uv, Color32 color, Texture* texture, Material* material,
                           const Rect* clip) {
    Run& run = RunFor(texture, material, clip);
    uint32_t base = uint32_t(_vertices.size());
    _vertices.push_back({Vector3(c[0]), {uv.xMin(), uv.yMin()}, color});
    _vertices.push_back({Vector3(c[1]), {uv.xMax(), uv.yMin()}, color});
    _vertices.push_back({Vector3(c[2]), {uv.xMax(), uv.yMax()}, color});
    _vertices.push_back({Vector3(c[3]), {uv.xMin(), uv.yMax()}, color});
    // Indices are absolute in the shared list: with base 4 the quad becomes triangles 4, 7, 6 and
    // 4, 6, 5.
    _indices.insert(_indices.end(), {base, base + 3, base + 2, base, base + 2, base + 1});
    run.indexCount += 6;
}

void OverlayBatch::AddRect(Rect p, Rect uv, Color32 color, Texture* texture, Material* material, const Rect* clip) {
    const Vector2 c[4] = {{p.xMin(), p.yMin()}, {p.xMax(), p.yMin()}, {p.xMax(), p.yMax()}, {p.xMin(), p.yMax()}};
    AddQuad(c, uv, color, texture, material, clip);
}

void OverlayBatch::AddTriangles(std::span<const BatchVertex> v, std::span<const uint32_t> idx, Texture* texture,
                                Material* material, const Rect* clip) {
    Run& run = RunFor(texture, material, clip);
    uint32_t base = uint32_t(_vertices.size());
    for (const BatchVertex& x : v) _vertices.push_back({Vector3(x.position.x, x.position.y, 0), x.uv, x.color});
    int added = 0;
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        // One index outside v drops the whole triangle; added to base, it could otherwise reach
        // vertices of a later add.
        if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) continue;
        _indices.insert(_indices.end(), {base + idx[i], base + idx[i + 1], base + idx[i + 2]});
        added += 3;
    }
    run.indexCount += added;
}

}  // namespace engine
