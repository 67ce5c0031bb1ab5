#pragma once
// What the canvas draws: graphics build their geometry in their rectangle's local space (cached
// until their content or size changes); the canvas moves it to the screen every frame with the
// colour, the canvas groups' alpha and the masks' clipping applied on the CPU. The draw list
// that comes out is the same with or without GL, so tests of clipping and order need no pixels.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class Canvas;
class CanvasGroup;
class Graphic;
class Mask;
class Texture;

// The drawing parts of an object, listed when they wake up: the walks over the tree run every
// frame and look them up here instead of searching every component.
struct UIParts {
    Graphic* graphic = nullptr;
    Mask* mask = nullptr;
    CanvasGroup* group = nullptr;
    static const UIParts* Of(const SceneObject* o);
};

struct UIVertex {
    Vector2 position;
    Vector2 uv;
    Color32 color{255, 255, 255, 255};
};

// A graphic's geometry in local units.
class VertexHelper {
public:
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    // Quads whose corners are snapped to whole screen pixels when drawn (glyphs).
    bool snapQuads = false;

    void Clear() {
        vertices.clear();
        indices.clear();
        snapQuads = false;
    }
    uint32_t AddVert(Vector2 p, Color32 c, Vector2 uv) {
        vertices.push_back({p, uv, c});
        return uint32_t(vertices.size() - 1);
    }
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
    // Lower-left, upper-left, upper-right, lower-right; uv likewise.
    void AddQuad(const Rect& r, const Rect& uv, Color32 c = {255, 255, 255, 255});
};

// Ranges of the canvas's vertex list drawn with one texture (null: plain colour).
struct UIDrawCommand {
    Texture* texture = nullptr;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// A canvas's frame, in screen pixels (origin bottom-left, y up), in drawing order.
struct UIDrawList {
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UIDrawCommand> commands;
    std::vector<std::shared_ptr<Texture>> textures;  // kept alive while the list is drawn
    int graphicsDrawn = 0;
    void Clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
        textures.clear();
        graphicsDrawn = 0;
    }
};

struct MeshContext {
    float canvasScale = 1;  // screen pixels per canvas unit
};

class Graphic : public Behaviour {
public:
    Graphic() = default;
    Graphic(const Graphic& o) : Behaviour(o), color(o.color), raycastTarget(o.raycastTarget) {}
    ~Graphic() override;

    Color color = Color::white();
    bool raycastTarget = true;

    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    // The nearest canvas above (or on) this object.
    Canvas* canvas() const;

    // The texture the geometry samples; null for plain colour.
    virtual std::shared_ptr<Texture> mainTexture() const { return nullptr; }
    // Multiplies `color` into the vertices when drawn; text carries its colours in the
    // vertices already (colour tags replace the base colour rather than tint it).
    virtual bool tintsVertices() const { return true; }
    // Set by selectables (pressed, disabled look); multiplies everything.
    Color stateTint = Color::white();

    // Content changed in a way the cache key does not see.
    void SetVerticesDirty() { ++_version; }
    // Local geometry, rebuilt when the rectangle, the scale or the content changed.
    const VertexHelper& GetMesh(const MeshContext& ctx);

    // A further hit test inside the rectangle (rounded corners); screen point.
    virtual bool IsRaycastLocationValid(Vector2 screenPoint) const { return true; }

    void Awake() override;

protected:
    virtual void OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx);
    // A summary of the content fields; a change rebuilds the geometry.
    virtual uint64_t ContentKey() const { return 0; }

private:
    VertexHelper _mesh;
    const SceneObject* _registeredOn = nullptr;
    Rect _builtRect{0, 0, -1, -1};
    float _builtScale = -1;
    uint64_t _builtKey = 0;
    uint32_t _builtVersion = 0;
    uint32_t _version = 1;
};

// Hash helpers for ContentKey.
inline uint64_t HashMix(uint64_t h, uint64_t v) {
    return (h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)));
}
uint64_t HashFloat(uint64_t h, float f);
uint64_t HashBytes(uint64_t h, const void* data, size_t size);

// Clips its children (drawing and ray casts) to its rectangle. Its own graphic, if any, is
// drawn unless showMaskGraphic is false; it still catches the pointer either way.
class Mask : public Behaviour {
public:
    Mask() = default;
    Mask(const Mask& o) : Behaviour(o), showMaskGraphic(o.showMaskGraphic) {}
    ~Mask() override;
    bool showMaskGraphic = true;
    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    void Awake() override;

private:
    const SceneObject* _registeredOn = nullptr;
};

}  // namespace engine
