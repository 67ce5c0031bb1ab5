#pragma once
// Pictures on the canvas: a sprite (simple or nine-sliced), a whole texture, and a procedural
// rounded rectangle with an outline and a gradient.
#include <memory>
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

// Called UIImage in code, since engine::Image is the renderer's pixel buffer; scene files name it "Image".
class UIImage : public Graphic, public ILayoutElement {
public:
    enum class Type { Simple, Sliced };

    Type type = Type::Simple;
    bool preserveAspect = false;
    bool fillCenter = true;
    // Sliced borders are the sprite's border pixels divided by this.
    float pixelsPerUnitMultiplier = 1.0f;

    const std::shared_ptr<Sprite>& sprite() const { return _sprite; }
    void SetSprite(std::shared_ptr<Sprite> s);
    // Sizes the rectangle to the sprite's pixels.
    void SetNativeSize();

    std::shared_ptr<Texture> mainTexture() const override;
    float preferredWidth() const override;
    float preferredHeight() const override;

protected:
    void OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx) override;
    uint64_t ContentKey() const override;

private:
    std::shared_ptr<Sprite> _sprite;
};

class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};

    std::shared_ptr<Texture> mainTexture() const override { return texture; }

protected:
    void OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx) override;
    uint64_t ContentKey() const override;
};

struct GradientKey {
    float time = 0;
    Color color = Color::white();
};

// Colours along a direction across the rectangle: rotation 0 runs left (time 0) to right
// (time 1); positive angles turn the direction counter-clockwise, so -90 runs top to bottom.
struct UIGradient {
    bool enabled = false;
    float rotation = 0;
    std::vector<GradientKey> keys;
    Color Evaluate(float t) const;
};

// A rounded rectangle drawn from geometry: no texture, crisp at every size. outlineWidth 0
// fills the shape; a positive width draws only a ring of that width inside the edge. With the
// gradient on, its colours (times `color`) replace the plain colour.
class RoundedImage : public Graphic, public ILayoutElement {
public:
    float cornerRadius = 16;
    float outlineWidth = 0;
    UIGradient gradient;

    void SetGradient(UIGradient g) { gradient = std::move(g); }
    bool IsRaycastLocationValid(Vector2 screenPoint) const override;

protected:
    void OnPopulateMesh(VertexHelper& vh, const MeshContext& ctx) override;
    uint64_t ContentKey() const override;
};

}  // namespace engine
