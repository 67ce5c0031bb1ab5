/*
 * Builds and caches the local geometry of graphics and keeps the per-object table of UI parts that
 * tree walks consult. Graphics, masks and canvas groups enter themselves in the table on Awake and
 * leave it in their destructors. GetMesh calls OnPopulateMesh only when the rectangle, scale,
 * content key or version differs from the last build.
 */
#include "engine/ui/Graphic.h"

#include <cstring>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void VertexHelper::AddQuad(const Rect& r, const Rect& uv, Color32 c) {
    // Taken before the vertices are added: with 4 already present, the triangles are 4, 5, 6 and
    // 6, 7, 4.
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
    // Eight bytes a step (the draw lists are hashed whole every frame), then the tail.
    auto* p = static_cast<const unsigned char*>(data);
    // Mixing in the size gives buffers of different length different starting values.
    uint64_t x = 1469598103934665603ULL ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        x = (x ^ w) * 0x9E3779B97F4A7C15ULL;
        x ^= x >> 29;
    }
    for (; i < size; ++i) x = (x ^ p[i]) * 1099511628211ULL;
    return HashMix(h, x);
}

// ---- the UI parts of each object ----

namespace {
struct PartsByObject {
    std::unordered_map<const SceneObject*, UIParts> parts;
};
std::unordered_map<const SceneObject*, UIParts>& Parts() {
    return Engine::Current().Service<PartsByObject>().parts;
}
// The first part of a kind keeps the slot; a second one on the same object is not listed.
template <class T>
void Enter(const SceneObject* o, T* UIParts::*slot, T* c) {
    if (!o) return;
    UIParts& p = Parts()[o];
    if (!(p.*slot)) p.*slot = c;
}
template <class T>
void Leave(const SceneObject* o, T* UIParts::*slot, T* c) {
    auto it = Parts().find(o);
    // A part that never got the slot must not clear the one that holds it.
    if (it == Parts().end() || it->second.*slot != c) return;
    it->second.*slot = nullptr;
    if (!it->second.graphic && !it->second.mask && !it->second.group) Parts().erase(it);
}
}  // namespace

// The pointer holds until the object's last part leaves; adding other objects does not move it.
const UIParts* UIParts::Of(const SceneObject* o) {
    auto it = Parts().find(o);
    return it == Parts().end() ? nullptr : &it->second;
}

Graphic::~Graphic() {
    // The stored address is only a lookup key and is not dereferenced, so the object itself need
    // not be alive.
    Leave(_registeredOn, &UIParts::graphic, this);
}

Canvas* Graphic::canvas() const {
    return gameObject() ? gameObject()->GetComponentInParent<Canvas>() : nullptr;
}

void Graphic::Awake() {
    if (!gameObject()) return;
    RectTransform::Ensure(*gameObject());
    _registeredOn = gameObject();
    Enter(_registeredOn, &UIParts::graphic, this);
}

const VertexHelper& Graphic::GetMesh(const MeshContext& ctx) {
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    uint64_t key = ContentKey();
    if (r != _builtRect || ctx.canvasScale != _builtScale || key != _builtKey || _version != _builtVersion) {
        // OnPopulateMesh appends, so old geometry must go first.
        _mesh.Clear();
        OnPopulateMesh(_mesh, ctx);
        _builtRect = r;
        _builtScale = ctx.canvasScale;
        _builtKey = key;
        // Read after the build, so a SetVerticesDirty made during it does not cause another.
        _builtVersion = _version;
    }
    return _mesh;
}

void Graphic::OnPopulateMesh(VertexHelper& vh, const MeshContext&) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    vh.AddQuad(rt->rect(), Rect(0, 0, 1, 1));
}

Mask::~Mask() {
    Leave(_registeredOn, &UIParts::mask, this);
}

void Mask::Awake() {
    if (!gameObject()) return;
    RectTransform::Ensure(*gameObject());
    _registeredOn = gameObject();
    Enter(_registeredOn, &UIParts::mask, this);
}

CanvasGroup::~CanvasGroup() {
    Leave(_registeredOn, &UIParts::group, this);
}

void CanvasGroup::Awake() {
    _registeredOn = gameObject();
    Enter(_registeredOn, &UIParts::group, this);
}

}  // namespace engine
