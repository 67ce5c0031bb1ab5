/*
 * Matches each root canvas to the screen and flattens the tree below it into one list of vertices,
 * indices and draw commands. An enabled canvas joins an engine-wide list and makes sure its world
 * has a single Render-phase hook, which runs UpdateWorld: layout, tree walk, then the backend with
 * the sorted result. Layout has to come before the draw list, because the walk reads the
 * transforms and scale factor that UpdateLayout sets. A canvas below another enabled canvas gets
 * no update of its own here; the walk of the root above collects its graphics.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/Layout.h"

namespace engine {
namespace {

// One entry per world: the id needed to remove its hook, and a count of the enabled canvases that
// share it. The entry goes when the count reaches zero.
struct WorldHook {
    int id = 0;
    int canvases = 0;
};

// The engine's canvases, the frame hook each world with canvases got, and the backend that
// draws them.
struct CanvasState {
    std::vector<Canvas*> canvases;
    std::map<World*, WorldHook> hooks;
    // Not owned. While it is null, layouts and draw lists are still built, but nothing is drawn.
    UIRenderBackend* backend = nullptr;
};

CanvasState& State() {
    return Engine::Current().Service<CanvasState>();
}
std::vector<Canvas*>& Canvases() {
    return State().canvases;
}
std::map<World*, WorldHook>& Hooks() {
    return State().hooks;
}

// The search starts at the parent, so a canvas does not rule itself out, and a disabled canvas
// above does not count.
bool IsRootCanvas(const Canvas* c) {
    const SceneObject* o = c->gameObject();
    for (const SceneObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (auto* pc = p->GetComponent<Canvas>(); pc && pc->enabled()) return false;
    return true;
}

// Rectangles that do not meet give zero size, never a negative one: x ranges 0..10 and 20..30 give
// x0 = 20, x1 = 10, and the final max makes the width 0.
Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return Rect::MinMaxRect(x0, y0, std::max(x0, x1), std::max(y0, y1));
}

UIVertex Lerp(const UIVertex& a, const UIVertex& b, float t) {
    UIVertex v;
    v.position = Vector2::LerpUnclamped(a.position, b.position, t);
    v.uv = Vector2::LerpUnclamped(a.uv, b.uv, t);
    // Mixed in float and rounded to nearest: 200 towards 100 at t = 0.25 gives 175. With t between
    // 0 and 1 the result stays within a byte.
    auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (float(y) - float(x)) * t)); };
    v.color =
        Color32(ch(a.color.r, b.color.r), ch(a.color.g, b.color.g), ch(a.color.b, b.color.b), ch(a.color.a, b.color.a));
    return v;
}

// Clips a triangle to an axis-aligned rectangle (Sutherland-Hodgman on its four edges) and
// appends the remaining polygon as a fan.
void AppendClippedTriangle(UIDrawList& dl, const UIVertex& a, const UIVertex& b, const UIVertex& c, const Rect& clip) {
    UIVertex bufA[12], bufB[12];
    int n = 3;
    bufA[0] = a;
    bufA[1] = b;
    bufA[2] = c;
    UIVertex* in = bufA;
    UIVertex* out = bufB;
    for (int edge = 0; edge < 4 && n > 0; ++edge) {
        // Signed distance to the current edge: zero or more is inside, so a vertex exactly on the
        // edge is kept.
        auto dist = [&](const UIVertex& v) {
            switch (edge) {
                case 0:
                    return v.position.x - clip.xMin();
                case 1:
                    return clip.xMax() - v.position.x;
                case 2:
                    return v.position.y - clip.yMin();
                default:
                    return clip.yMax() - v.position.y;
            }
        };
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const UIVertex& p = in[i];
            const UIVertex& q = in[(i + 1) % n];
            const float dp = dist(p), dq = dist(q);
            if (dp >= 0) out[m++] = p;
            // An edge that crosses the boundary adds the crossing point: dp = 3 and dq = -1 give t
            // = 3 / 4. The signs differ here, so the divisor cannot be zero.
            if ((dp >= 0) != (dq >= 0) && m < 12) out[m++] = Lerp(p, q, dp / (dp - dq));
        }
        n = m;
        // After the swap, the latest polygon is in `in`, however many edges were processed.
        std::swap(in, out);
    }
    if (n < 3) return;
    const uint32_t base = uint32_t(dl.vertices.size());
    for (int i = 0; i < n; ++i) dl.vertices.push_back(in[i]);
    // A polygon of five vertices at base 10 becomes 10-11-12, 10-12-13 and 10-13-14.
    for (int i = 1; i + 1 < n; ++i) {
        dl.indices.push_back(base);
        dl.indices.push_back(base + uint32_t(i));
        dl.indices.push_back(base + uint32_t(i) + 1);
    }
}

}  // namespace

// One look at each component: the walks over the tree run every frame.
void ScanUIComponents(const SceneObject& o, Graphic*& graphic, Mask*& mask, CanvasGroup*& group) {
    // Without parts the outputs are left untouched, so the caller has to set them to null first.
    const UIParts* p = UIParts::Of(&o);
    if (!p) return;
    // Unlike the mask and the group, the graphic is returned even when disabled; Walk checks that
    // itself.
    graphic = p->graphic;
    mask = p->mask && p->mask->enabled() ? p->mask : nullptr;
    group = p->group && p->group->enabled() ? p->group : nullptr;
}

namespace {

// What a subtree inherits. Walk takes it by value, so a change reaches the children but not the
// siblings.
struct CollectState {
    Rect clip;
    bool clipping = false;
    float alpha = 1;
};

class Collector {
public:
    Collector(UIDrawList& dl, float scale, Rect screen) : _dl(dl), _scale(scale), _screen(screen) {}

    // Emits an object before its children, so children draw over their parent and later siblings
    // over earlier ones.
    void Walk(SceneObject& o, CollectState st, const Matrix4x4& parentToWorld) {
        if (!o.activeSelf()) return;
        const Transform& t = o.transform();
        const Matrix4x4 m = parentToWorld * Matrix4x4::TRS(t.localPosition, t.localRotation, t.localScale);
        Graphic* graphic = nullptr;
        Mask* mask = nullptr;
        CanvasGroup* group = nullptr;
        ScanUIComponents(o, graphic, mask, group);
        // Under an inherited alpha of 0.5, a group of 0.8 gives 0.4, or 0.8 if it ignores its
        // parents. That is also why zero alpha skips only the graphic and not the subtree: a group
        // further down may start afresh.
        if (group) st.alpha = (group->ignoreParentGroups ? 1.0f : st.alpha) * group->alpha;
        // Comes before the mask narrows the clip, so a mask's own graphic is cut only by the masks
        // above it.
        if (graphic && graphic->enabled() && (!mask || mask->showMaskGraphic) && st.alpha > 0) Emit(*graphic, st, m);
        if (mask) {
            Rect r = mask->rectTransform() ? mask->rectTransform()->WorldRectFrom(m) : Rect{};
            st.clip = st.clipping ? Intersect(st.clip, r) : r;
            st.clipping = true;
            // Nested masks can only shrink the clip, so once it is empty nothing below can show.
            if (st.clip.width <= 0 || st.clip.height <= 0) return;
        }
        for (auto& ch : o.children()) Walk(*ch, st, m);
    }

private:
    void Emit(Graphic& g, const CollectState& st, const Matrix4x4& m) {
        RectTransform* rt = g.rectTransform();
        if (!rt) return;
        // Nothing of it can show: off the screen or outside the mask.
        const Rect bounds = rt->WorldRectFrom(m);
        const Rect visible = st.clipping ? st.clip : _screen;
        // A rectangle with zero width and height is let through, leaving its mesh to decide.
        if (!bounds.Overlaps(visible) && !(bounds.width == 0 && bounds.height == 0)) return;
        const VertexHelper& mesh = g.GetMesh(MeshContext{_scale});
        if (mesh.indices.empty()) return;

        // A graphic that does not tint its vertices still takes the alpha of its color, so it can
        // fade.
        Color tint = g.tintsVertices() ? g.color : Color(1, 1, 1, g.color.a);
        tint = tint * g.stateTint;
        tint.a *= st.alpha;
        if (tint.a <= 0) return;

        std::shared_ptr<Texture> tex = g.mainTexture();
        // Neighbouring graphics with the same texture share one command. Only the last command may
        // grow, since the index order is the drawing order.
        if (_dl.commands.empty() || _dl.commands.back().texture != tex.get()) {
            // A command whose graphics were clipped away entirely is dropped before the next one
            // opens.
            if (!_dl.commands.empty() && _dl.commands.back().indexCount == 0) _dl.commands.pop_back();
            _dl.commands.push_back({tex.get(), uint32_t(_dl.indices.size()), 0});
            // Commands hold bare pointers; this shared reference keeps the texture alive as long
            // as the list holds it.
            if (tex) _dl.textures.push_back(tex);
        }

        _local.resize(mesh.vertices.size());
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            const UIVertex& v = mesh.vertices[i];
            UIVertex w;
            w.position = Vector2(m.MultiplyPoint3x4(Vector3(v.position, 0)));
            w.uv = v.uv;
            w.color = Color32(Color(v.color) * tint);
            _local[i] = w;
        }
        if (mesh.snapQuads) {
            // Glyph bitmaps are drawn at the screen's pixel size: whole-pixel corners keep them sharp.
            for (size_t q = 0; q + 3 < _local.size(); q += 4) {
                // The whole quad shifts by the rounding of its first corner, which keeps its size:
                // a corner at (10.4, 7.6) moves all four by (-0.4, 0.4).
                const Vector2 p = _local[q].position;
                const Vector2 d{std::round(p.x) - p.x, std::round(p.y) - p.y};
                for (size_t k = 0; k < 4; ++k) _local[q + k].position += d;
            }
        }
        const uint32_t before = uint32_t(_dl.indices.size());
        bool inside = !st.clipping;
        if (st.clipping) {
            const Rect c = st.clip;
            inside = bounds.xMin() >= c.xMin() && bounds.xMax() <= c.xMax() && bounds.yMin() >= c.yMin() &&
                     bounds.yMax() <= c.yMax();
        }
        // Fully inside, the mesh is copied with its shared vertices and its indices are rebased;
        // otherwise each triangle is cut separately and gets vertices of its own.
        if (inside) {
            const uint32_t base = uint32_t(_dl.vertices.size());
            _dl.vertices.insert(_dl.vertices.end(), _local.begin(), _local.end());
            for (uint32_t i : mesh.indices) _dl.indices.push_back(base + i);
        } else {
            for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
                AppendClippedTriangle(_dl, _local[mesh.indices[i]], _local[mesh.indices[i + 1]],
                                      _local[mesh.indices[i + 2]], st.clip);
        }
        _dl.commands.back().indexCount += uint32_t(_dl.indices.size()) - before;
        if (_dl.indices.size() > before) ++_dl.graphicsDrawn;
    }

    UIDrawList& _dl;
    float _scale;
    Rect _screen;
    std::vector<UIVertex> _local;
};

}  // namespace

// ---- Canvas ----

const std::vector<Canvas*>& Canvas::allCanvases() {
    return Canvases();
}

void Canvas::Awake() {
    if (gameObject()) RectTransform::Ensure(*gameObject());
}

void Canvas::OnEnable() {
    // Guards against a second entry in the list.
    if (!_listed) {
        Canvases().push_back(this);
        _listed = true;
    }
    World* w = gameObject() ? gameObject()->world() : nullptr;
    if (!w) return;
    WorldHook& h = Hooks()[w];
    // Only the first canvas of a world adds the hook; the others just raise the count.
    if (h.canvases++ == 0) h.id = w->AddPhaseHook(FramePhase::Render, [w] { Canvas::UpdateWorld(*w); });
}

void Canvas::OnDisable() {
    if (_listed) {
        std::erase(Canvases(), this);
        _listed = false;
    }
    World* w = gameObject() ? gameObject()->world() : nullptr;
    auto it = w ? Hooks().find(w) : Hooks().end();
    if (it == Hooks().end()) return;
    // The last canvas to leave removes the hook, which holds a bare pointer to the world.
    if (--it->second.canvases <= 0) {
        w->RemovePhaseHook(it->second.id);
        Hooks().erase(it);
    }
}

void Canvas::UpdateLayout() {
    SceneObject* o = gameObject();
    if (!o) return;
    RectTransform* rt = RectTransform::Ensure(*o);
    // Objects may have moved between parents since the last frame.
    RectTransform::InvalidateRects();
    // At least one pixel, so the scaler never takes the logarithm of zero.
    const Vector2 screen{float(std::max(1, Screen::width)), float(std::max(1, Screen::height))};
    auto* scaler = o->GetComponent<CanvasScaler>();
    _scaleFactor = scaler && scaler->enabled() ? scaler->ScaleFor(screen) : 1.0f;
    // Written as a negation so that NaN falls back to 1 as well as zero and negative scales.
    if (!(_scaleFactor > 0)) _scaleFactor = 1;
    // Set once: each of these re-derives the positions of the whole tree below.
    if (rt->anchorMin() != Vector2(0, 0) || rt->anchorMax() != Vector2(0, 0)) rt->SetAnchors({0, 0}, {0, 0});
    if (rt->pivot() != Vector2(0.5f, 0.5f)) rt->SetPivot({0.5f, 0.5f});
    // A 3840 x 2160 screen at scale 2 gives a 1920 x 1080 rectangle, which localScale enlarges to
    // the full screen. With the pivot in the middle, the position is half the screen.
    rt->SetSizeDelta(screen / _scaleFactor);
    rt->SetAnchoredPosition(screen * 0.5f);
    rt->localRotation = Quaternion::identity();
    rt->localScale = Vector3(_scaleFactor, _scaleFactor, 1);
    LayoutRebuilder::RebuildShownLayout(rt);
}

void Canvas::BuildDrawList() {
    _drawList.Clear();
    SceneObject* o = gameObject();
    if (!o) return;
    const Rect screen(0, 0, float(Screen::width), float(Screen::height));
    Collector collector(_drawList, _scaleFactor, screen);
    // Walk applies the canvas's own local transform, so it must start from the parent's matrix.
    const Transform* parent = o->transform().parent();
    collector.Walk(*o, CollectState{}, parent ? parent->localToWorldMatrix() : Matrix4x4::identity());
    if (!_drawList.commands.empty() && _drawList.commands.back().indexCount == 0) _drawList.commands.pop_back();
    // Hashes the geometry and textures to tell whether anything changed. The texture version is
    // included because new contents can arrive behind the same pointer.
    uint64_t sig = HashBytes(0, _drawList.vertices.data(), _drawList.vertices.size() * sizeof(UIVertex));
    sig = HashBytes(sig, _drawList.indices.data(), _drawList.indices.size() * sizeof(uint32_t));
    for (auto& c : _drawList.commands) sig = HashMix(sig, reinterpret_cast<uintptr_t>(c.texture));
    for (auto& t : _drawList.textures) sig = HashMix(sig, t->version());
    _changed = sig != _signature;
    _signature = sig;
}

// Without a current world, the root canvases of all worlds are laid out. No draw list is built and
// the frame is not marked, so the render phase still does its full update.
void Canvas::ForceUpdateCanvases() {
    World* w = World::Current();
    for (Canvas* c : Canvases())
        if (c->gameObject() && (!w || c->gameObject()->world() == w) && IsRootCanvas(c)) c->UpdateLayout();
}

bool Canvas::UpdateCanvases(World& world, std::vector<const Canvas*>& out) {
    out.clear();
    std::vector<Canvas*> roots;
    for (Canvas* c : Canvases())
        if (c->gameObject() && c->gameObject()->world() == &world && c->isActiveAndEnabled() && IsRootCanvas(c))
            roots.push_back(c);
    // Stable, so canvases with equal sortingOrder keep the order in which they were enabled.
    std::stable_sort(roots.begin(), roots.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    bool changed = false;
    for (Canvas* c : roots) {
        if (c->_updatedFrame != Time::frameCount) {
            c->UpdateLayout();
            c->BuildDrawList();
            c->_updatedFrame = Time::frameCount;
        }
        // Read even when the update was skipped, so a second call in the same frame still reports
        // the change.
        changed = changed || c->changedLastFrame();
        out.push_back(c);
    }
    return changed;
}

void Canvas::UpdateWorld(World& world) {
    std::vector<const Canvas*> drawn;
    const bool changed = UpdateCanvases(world, drawn);
    // The backend is called on unchanged frames too and is told so through the flag.
    if (UIRenderBackend* b = State().backend) b->Draw(drawn, changed);
}

// ---- CanvasScaler ----

float CanvasScaler::ScaleFor(Vector2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const float logW = std::log2(screen.x / referenceResolution.x);
    const float logH = std::log2(screen.y / referenceResolution.y);
    // On a 3840 x 1080 screen with a 1920 x 1080 reference, logW is 1 and logH is 0: match 0 gives
    // 2, match 1 gives 1, and 0.5 gives about 1.41.
    return std::pow(2.0f, logW + (logH - logW) * Mathf::Clamp01(matchWidthOrHeight));
}

// ---- CanvasGroup ----

float CanvasGroup::AlphaAt(const SceneObject* o) {
    float a = 1;
    for (; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
            // Multiplied before the break, so a group that ignores its parents still contributes
            // its own alpha.
            a *= g->alpha;
            if (g->ignoreParentGroups) break;
        }
    return a;
}

bool CanvasGroup::InteractableAt(const SceneObject* o) {
    for (; o; o = o->parent())
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->enabled()) {
            // One enabled group that is not interactable settles it, unless a nearer group ignores
            // its parents and ends the search first.
            if (!g->interactable) return false;
            if (g->ignoreParentGroups) break;
        }
    return true;
}

// ---- backend ----

void UIRenderBackend::Install(UIRenderBackend* backend) {
    // Replaces the previous backend without deleting it; installing null stops the drawing.
    State().backend = backend;
}
UIRenderBackend* UIRenderBackend::Installed() {
    return State().backend;
}

}  // namespace engine
