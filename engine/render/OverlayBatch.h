#pragma once
// Screen-space drawing on top of every camera: the 2D batch the UI canvas fills. Positions are
// screen pixels (origin bottom-left, y up), drawn in the order they were added, with runs of
// the same material, texture and clip rectangle merged into one draw.
//
// Retained: the content stays until Clear(). Refill it only when the UI changes; the pipeline
// redraws when version() changes. Text goes in as quads from GlyphAtlas::Shared() (its texture
// reads as white with the glyph's coverage in alpha, so the default material draws it).
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/RenderDevice.h"

namespace engine {

class Material;
class Texture;

class OverlayBatch {
public:
    struct Run {
        Material* material = nullptr;  // null: "UI/Default"
        Texture* texture = nullptr;    // null: white
        Rect clip;                     // pixels; used when clipped
        bool clipped = false;
        int firstIndex = 0, indexCount = 0;
    };

    void Clear();
    // corners: bottom-left, bottom-right, top-right, top-left.
    void AddQuad(const Vector2 corners[4], Rect uv, Color32 color, Texture* texture, Material* material = nullptr,
                 const Rect* clip = nullptr);
    void AddRect(Rect pixels, Rect uv, Color32 color, Texture* texture, Material* material = nullptr,
                 const Rect* clip = nullptr);
    // Any triangles (indices relative to the given vertices; z of the vertices is ignored).
    void AddTriangles(std::span<const BatchVertex> vertices, std::span<const uint32_t> indices, Texture* texture,
                      Material* material = nullptr, const Rect* clip = nullptr);

    bool empty() const { return _indices.empty(); }
    uint32_t version() const { return _version; }
    const std::vector<BatchVertex>& vertices() const { return _vertices; }
    const std::vector<uint32_t>& indices() const { return _indices; }
    const std::vector<Run>& runs() const { return _runs; }

private:
    Run& RunFor(Texture* texture, Material* material, const Rect* clip);

    std::vector<BatchVertex> _vertices;
    std::vector<uint32_t> _indices;
    std::vector<Run> _runs;
    uint32_t _version = 1;
};

}  // namespace engine
