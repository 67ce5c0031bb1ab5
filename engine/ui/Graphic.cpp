#include "engine/ui/Graphic.h"

#include <cstring>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void VertexHelper::AddQuad(const Rect& r, const Rect& uv, Color32 c) {
    uint32_t i = uint32_t(vertices.size());
    vertices.push_back({{r.xMin(), r.yMin()}, {uv.xMin(), uv.yMin()}, c});
    vertices.push_back({{r.xMin(), r.yMax()}, {uv.xMin(), uv.yMax()}, c});
    vertices.push_back({{r.xMax(), r.yMax()}, {uv.xMax(), uv.yMax()}, c});
    vertices.push_back({{r.xMax(), r.yMin()}, {uv.xMax(), uv.yMin()}, c});
    AddTriangle(i, i + 1, i + 2);
    AddTriangle(i + 2, i + 3, i);
}

uint64_t HashFloat(uint64_t h, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return HashMix(h, bits);
}

uint64_t HashBytes(uint64_t h, const void* data, size_t size) {
    // FNV-1a, folded into the running hash.
    uint64_t x = 1469598103934665603ULL;
    auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) x = (x ^ p[i]) * 1099511628211ULL;
    return HashMix(h, x);
}

Graphic::~Graphic() = default;

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

void Graphic::Awake() {
    if (gameObject()) RectTransform::Ensure(*gameObject());
}

const VertexHelper& Graphic::GetMesh(const MeshContext& ctx) {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    uint64_t key = ContentKey();
    if (r != _builtRect || ctx.canvasScale != _builtScale || key != _builtKey || _version != _builtVersion) {
        _mesh.Clear();
        OnPopulateMesh(_mesh, ctx);
        _builtRect = r;
        _builtScale = ctx.canvasScale;
        _builtKey = key;
        _builtVersion = _version;
    }
    return _mesh;
}

void Graphic::OnPopulateMesh(VertexHelper& vh, const MeshContext&) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    vh.AddQuad(rt->rect(), Rect(0, 0, 1, 1));
}

void Mask::Awake() {
    if (gameObject()) RectTransform::Ensure(*gameObject());
}

}  // namespace engine
