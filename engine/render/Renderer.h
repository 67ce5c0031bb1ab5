#pragma once
// The renderer components: what a scene object draws. A renderer is drawn while it is enabled
// and its object is active in the hierarchy; the render pipeline collects them every frame.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextLayout.h"

namespace engine {

class Font;

enum class RendererKind { Mesh, Sprite, Line, Text };

class Renderer : public Behaviour {
public:
    explicit Renderer(RendererKind kind) : _kind(kind) {}
    Renderer(const Renderer& o);
    ~Renderer() override;

    // Inside a render queue, lower orders draw first (further back).
    int sortingOrder = 0;

    RendererKind kind() const { return _kind; }

    // The material as authored: shared with every renderer that names it.
    const std::shared_ptr<Material>& sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> m);
    // This renderer's own copy of its material, made on the first call; changes to it show on
    // this renderer only. Null when the renderer has no material.
    Material* material();
    std::vector<std::shared_ptr<Material>>& sharedMaterials() { return _materials; }
    const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return _materials; }
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
    // Own copies of every material (see material()).
    const std::vector<std::shared_ptr<Material>>& materials();

    // World-space bounds for culling and distance sorting.
    virtual Bounds bounds() const = 0;
    // Drawn by some camera in the last frame drawn: in view, and for world-space text, large
    // enough on screen to read.
    bool isVisible() const { return _visible; }

    void OnEnable() override;
    void OnDisable() override;

    // Enabled renderers in active objects, in the order they were enabled.
    static const std::vector<Renderer*>& All();

protected:
    std::vector<std::shared_ptr<Material>> _materials;
    std::vector<bool> _instanced;

private:
    friend class RenderPipeline;
    RendererKind _kind;
    bool _listed = false;
    bool _visible = false;
};

class MeshRenderer : public Renderer {
public:
    MeshRenderer() : Renderer(RendererKind::Mesh) {}
    MeshRenderer(const MeshRenderer&) = default;

    // The mesh drawn; sub-mesh i uses material i (the last material repeats).
    std::shared_ptr<Mesh> mesh;

    Bounds bounds() const override;
};

class SpriteRenderer : public Renderer {
public:
    SpriteRenderer() : Renderer(RendererKind::Sprite) {}
    SpriteRenderer(const SpriteRenderer&) = default;

    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    bool flipX = false;
    bool flipY = false;

    // The sprite's material when none is set: the shared "Sprites/Default".
    const std::shared_ptr<Material>& EffectiveMaterial() const;
    Bounds bounds() const override;
};

// A camera-facing ribbon through a list of points.
class LineRenderer : public Renderer {
public:
    LineRenderer() : Renderer(RendererKind::Line) {}
    LineRenderer(const LineRenderer&) = default;

    std::vector<Vector3> positions;
    float startWidth = 0.1f, endWidth = 0.1f;
    float widthMultiplier = 1.0f;
    Color startColor = Color::white(), endColor = Color::white();
    // Points in world space, or in this object's local space.
    bool useWorldSpace = true;
    bool loop = false;

    int positionCount() const { return int(positions.size()); }
    void SetPositionCount(int n) { positions.resize(size_t(n < 0 ? 0 : n)); }
    void SetPosition(int index, Vector3 p);
    Vector3 GetPosition(int index) const;
    void SetPositions(const std::vector<Vector3>& p) { positions = p; }
    Vector3 WorldPoint(int index) const;

    const std::shared_ptr<Material>& EffectiveMaterial() const;
    Bounds bounds() const override;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Text standing in the scene, in the object's XY plane, read from a camera looking along +Z.
class TextMesh : public Renderer {
public:
    TextMesh() : Renderer(RendererKind::Text) {}
    TextMesh(const TextMesh& o);

    std::string text;
    int fontSize = 32;           // font pixels the glyphs are rasterised at
    float characterSize = 0.1f;  // one font pixel is characterSize / 10 world units
    Color color = Color::white();
    TextAnchor anchor = TextAnchor::UpperLeft;
    TextAlignment alignment = TextAlignment::Left;
    float lineSpacing = 1.0f;
    std::shared_ptr<Font> font;  // null: Font::Default()

    // World units per font pixel.
    float unitsPerPixel() const { return characterSize * 0.1f; }
    // Screen pixels of one em (fontSize) of this text, drawn with `model` by a camera with
    // `viewProj` into a viewport of `viewportWidth` x `viewportHeight`: the shorter of the em's
    // two sides as projected at the text's centre, so a label seen edge-on near the globe's
    // limb counts as small as it looks. 0 behind the camera.
    float ScreenEmPixels(const Matrix4x4& model, const Matrix4x4& viewProj, float viewportWidth,
                         float viewportHeight) const;

    // World-space text smaller than this on screen is not drawn: its glyphs would be minified
    // past where their strokes hold together and read as noise. A fraction of the viewport's
    // height, so the same label hides at the same zoom on every screen: 10 px at 720 lines,
    // where a CJK glyph's strokes still come out apart, 15 px at 1080.
    static constexpr float kMinimumEmPerViewportHeight = 10.0f / 720.0f;
    // How much of a text shows at `emPixels` on a viewport `viewportHeight` tall: 0 below the
    // minimum, rising to 1 over the next quarter of it, so labels fade in as the globe nears
    // instead of popping.
    static float Legibility(float emPixels, float viewportHeight);
    // The laid-out text (font pixels), refreshed when text, size, spacing or alignment change.
    const TextLayoutResult& layout();
    // Offset (font pixels) from the layout's top-left to the object's origin, by the anchor.
    Vector2 AnchorOffset();
    Font* EffectiveFont() const;
    const std::shared_ptr<Material>& EffectiveMaterial() const;
    Bounds bounds() const override;

private:
    TextLayoutResult _layout;
    std::string _laidText;
    int _laidSize = -1;
    float _laidSpacing = -1;
    TextAlignment _laidAlign = TextAlignment::Left;
    Font* _laidFont = nullptr;
};

}  // namespace engine
