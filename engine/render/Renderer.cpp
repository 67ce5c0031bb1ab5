/*
 * Keeps the engine's list of enabled renderers and works out the world-space boxes and fallback
 * materials that drawing needs. Enabling puts a renderer in the list, disabling or destroying
 * takes it out, and the pipeline reads it through All(). Materials stay shared until material() or
 * materials() clones them into the slot, and a flag per slot stops a second clone. For text,
 * layout() must run before the measuring methods mean anything, since bounds() and
 * ScreenEmPixels() read the stored layout without refreshing it.
 */
#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Font.h"

namespace engine {
namespace {
// The pointers do not own their renderers, so a renderer has to leave the list before its memory
// goes.
struct RendererList {
    std::vector<Renderer*> renderers;
};

// The list belongs to the current engine, so a renderer must be disabled or destroyed under the
// engine it was enabled in.
std::vector<Renderer*>& List() {
    return Engine::Current().Service<RendererList>().renderers;
}

// Gives an axis-aligned box that encloses the transformed one, so a rotation can enlarge it:
// extents (1, 1, 0) turned 45 degrees about Z become about (1.41, 1.41, 0).
Bounds TransformBounds(const Bounds& local, const Matrix4x4& m) {
    Vector3 c = m.MultiplyPoint3x4(local.center);
    Vector3 e = local.extents;
    // The box around the transformed box: |M| applied to the extents.
    Vector3 ext(std::fabs(m(0, 0)) * e.x + std::fabs(m(0, 1)) * e.y + std::fabs(m(0, 2)) * e.z,
                std::fabs(m(1, 0)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(1, 2)) * e.z,
                std::fabs(m(2, 0)) * e.x + std::fabs(m(2, 1)) * e.y + std::fabs(m(2, 2)) * e.z);
    Bounds b;
    b.center = c;
    b.extents = ext;
    return b;
}
}  // namespace

// The copy shares the materials but starts with no slot marked as its own, so its first material()
// call clones. It is also unlisted and not visible until it is enabled itself.
Renderer::Renderer(const Renderer& o)
    : Behaviour(o), sortingOrder(o.sortingOrder), _materials(o._materials), _instanced(), _kind(o._kind) {}

Renderer::~Renderer() {
    if (_listed) std::erase(List(), this);
}

const std::vector<Renderer*>& Renderer::All() {
    return List();
}

// The flag makes repeated enabling harmless; a second entry would put the renderer in All() twice.
void Renderer::OnEnable() {
    if (!_listed) {
        List().push_back(this);
        _listed = true;
    }
}

void Renderer::OnDisable() {
    _visible = false;
    if (_listed) {
        // Erasing keeps the enable order of the rest but shifts them, so a loop over All() must
        // not enable or disable renderers.
        std::erase(List(), this);
        _listed = false;
    }
}

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
    // Gives the returned reference something lasting to refer to when there are no slots.
    static const std::shared_ptr<Material> none;
    return _materials.empty() ? none : _materials.front();
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> m) {
    if (_materials.empty()) _materials.resize(1);
    _materials[0] = std::move(m);
    // The new material is shared again, so the next material() call must clone it rather than edit
    // it for everyone.
    if (!_instanced.empty()) _instanced[0] = false;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
    _materials = std::move(m);
    _instanced.clear();
}

// The clone replaces the shared material in slot 0, so later calls return the same object and
// sharedMaterial() sees it too.
Material* Renderer::material() {
    if (_materials.empty() || !_materials[0]) return nullptr;
    if (_instanced.size() < _materials.size()) _instanced.resize(_materials.size(), false);
    if (!_instanced[0]) {
        auto copy = std::make_shared<Material>(*_materials[0]);
        copy->name = _materials[0]->name + " (Instance)";
        _materials[0] = std::move(copy);
        _instanced[0] = true;
    }
    return _materials[0].get();
}

const std::vector<std::shared_ptr<Material>>& Renderer::materials() {
    // Matches the flags to the slots before indexing; new slots start as shared. Empty slots are
    // skipped below and stay null.
    _instanced.resize(_materials.size(), false);
    for (size_t i = 0; i < _materials.size(); ++i) {
        if (_instanced[i] || !_materials[i]) continue;
        auto copy = std::make_shared<Material>(*_materials[i]);
        copy->name = _materials[i]->name + " (Instance)";
        _materials[i] = std::move(copy);
        _instanced[i] = true;
    }
    return _materials;
}

Bounds MeshRenderer::bounds() const {
    if (!mesh) return Bounds(transform().position(), Vector3::zero());
    return TransformBounds(mesh->bounds(), transform().localToWorldMatrix());
}

const std::shared_ptr<Material>& SpriteRenderer::EffectiveMaterial() const {
    return _materials.empty() || !_materials[0] ? Material::DefaultSprite() : _materials[0];
}

Bounds SpriteRenderer::bounds() const {
    if (!sprite) return Bounds(transform().position(), Vector3::zero());
    return TransformBounds(sprite->localBounds(), transform().localToWorldMatrix());
}

void LineRenderer::SetPosition(int i, Vector3 p) {
    if (i >= 0 && i < int(positions.size())) positions[size_t(i)] = p;
}

Vector3 LineRenderer::GetPosition(int i) const {
    return i >= 0 && i < int(positions.size()) ? positions[size_t(i)] : Vector3::zero();
}

// An index out of range counts as the zero point, which in local space lands on the object's own
// position.
Vector3 LineRenderer::WorldPoint(int i) const {
    Vector3 p = GetPosition(i);
    return useWorldSpace ? p : transform().TransformPoint(p);
}

const std::shared_ptr<Material>& LineRenderer::EffectiveMaterial() const {
    return _materials.empty() || !_materials[0] ? Material::DefaultLine() : _materials[0];
}

Bounds LineRenderer::bounds() const {
    if (positions.empty()) return Bounds(transform().position(), Vector3::zero());
    // World-space points are already final, so the object's transform must not move them again.
    Matrix4x4 m = useWorldSpace ? Matrix4x4::identity() : transform().localToWorldMatrix();
    Vector3 lo = m.MultiplyPoint3x4(positions[0]), hi = lo;
    for (auto& p : positions) {
        Vector3 w = m.MultiplyPoint3x4(p);
        lo = Vector3::Min(lo, w);
        hi = Vector3::Max(hi, w);
    }
    // Half the widest end, added after the transform, so the object's scale does not change it.
    // Widths of 0.1 and 0.3 with multiplier 1 pad each side by 0.15.
    float pad = std::max(startWidth, endWidth) * widthMultiplier * 0.5f;
    Bounds b;
    b.SetMinMax(lo - Vector3(pad, pad, pad), hi + Vector3(pad, pad, pad));
    return b;
}

// The stored layout is not copied; with no font recorded, the copy lays its text out on its first
// layout() call.
TextMesh::TextMesh(const TextMesh& o)
    : Renderer(o),
      text(o.text),
      fontSize(o.fontSize),
      characterSize(o.characterSize),
      color(o.color),
      anchor(o.anchor),
      alignment(o.alignment),
      lineSpacing(o.lineSpacing),
      font(o.font) {}

Font* TextMesh::EffectiveFont() const {
    return font ? font.get() : Font::Default().get();
}

const std::shared_ptr<Material>& TextMesh::EffectiveMaterial() const {
    return _materials.empty() || !_materials[0] ? Material::DefaultText() : _materials[0];
}

const TextLayoutResult& TextMesh::layout() {
    Font* f = EffectiveFont();
    if (!f) {
        _layout.Clear();
        return _layout;
    }
    // Lays out again only when an input differs from the last run. The text is compared last,
    // after the cheaper checks.
    if (f != _laidFont || _laidSize != fontSize || _laidSpacing != lineSpacing || _laidAlign != alignment ||
        _laidText != text) {
        TextLayoutSettings st;
        st.alignment = alignment;
        st.lineSpacing = lineSpacing;
        st.wrap = false;
        TextLayout::Layout(*f, text, fontSize, st, _layout);
        _laidFont = f;
        _laidSize = fontSize;
        _laidSpacing = lineSpacing;
        _laidAlign = alignment;
        _laidText = text;
    }
    return _layout;
}

// The anchors are numbered row by row, three to a row. LowerCenter is 7: 7 % 3 = 1 gives 0.5 and 7
// / 3 = 2 gives 1, so the offset is half the width left and the full height up.
Vector2 TextMesh::AnchorOffset() {
    const auto& l = layout();
    int a = int(anchor);
    float fx = float(a % 3) * 0.5f;  // 0 left, 0.5 centre, 1 right
    float fy = float(a / 3) * 0.5f;  // 0 upper, 0.5 middle, 1 lower
    return Vector2(-fx * l.width, fy * l.height);
}

float TextMesh::ScreenEmPixels(const Matrix4x4& model, const Matrix4x4& viewProj, float vw, float vh) const {
    const float u = unitsPerPixel();
    const int a = int(anchor);
    const float fx = float(a % 3) * 0.5f, fy = float(a / 3) * 0.5f;
    // The layout runs from -fx to 1 - fx of its width and from fy down to fy - 1 of its height;
    // this is the midpoint of both.
    const Vector3 centre((0.5f - fx) * _layout.width * u, (fy - 0.5f) * _layout.height * u, 0);
    const float em = float(fontSize) * u;
    const Matrix4x4 m = viewProj * model;
    auto screen = [&](Vector3 p, Vector2& out) {
        const Vector4 c = m * Vector4(p.x, p.y, p.z, 1);
        // At or behind the camera plane the divide by w would blow up or mirror the point, so the
        // whole text counts as size 0.
        if (c.w <= 1e-6f) return false;
        // Leaves out the shift to the viewport's corner, because only differences between points
        // are used.
        out = Vector2(c.x / c.w * vw * 0.5f, c.y / c.w * vh * 0.5f);
        return true;
    };
    Vector2 o, x, y;
    if (!screen(centre, o) || !screen(centre + Vector3(em, 0, 0), x) || !screen(centre + Vector3(0, em, 0), y))
        return 0;
    return std::min((x - o).magnitude(), (y - o).magnitude());
}

float TextMesh::Legibility(float emPixels, float viewportHeight) {
    const float least = kMinimumEmPerViewportHeight * viewportHeight;
    // Written as a negation so that a NaN size also gives 0. On 720 lines the minimum is 10
    // pixels: 11.25 gives 0.5, and 12.5 or more gives 1.
    if (!(emPixels >= least)) return 0;
    return std::min(1.0f, (emPixels - least) / (0.25f * least));
}

Bounds TextMesh::bounds() const {
    // Computed from the last layout; a text never laid out is a point until it draws once.
    float u = unitsPerPixel();
    int a = int(anchor);
    float fx = float(a % 3) * 0.5f, fy = float(a / 3) * 0.5f;
    float x0 = -fx * _layout.width, y1 = fy * _layout.height;
    Bounds local;
    // Y points up, so y1 is the top edge. With LowerLeft, y1 equals the height and the text stands
    // on its origin.
    local.SetMinMax(Vector3(x0 * u, (y1 - _layout.height) * u, 0), Vector3((x0 + _layout.width) * u, y1 * u, 0));
    return TransformBounds(local, transform().localToWorldMatrix());
}

}  // namespace engine
