#include "engine/render/RenderPipeline.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/DirtyRects.h"
#include "engine/render/Font.h"
#include "engine/render/GlyphAtlas.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Lighting.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

namespace {
// The engine's pipeline: the last one made that has not ended.
struct CurrentPipeline {
    // Not owned; the pipeline's destructor clears it if it still points there.
    RenderPipeline* pipeline = nullptr;
};

CurrentPipeline* FindCurrent() {
    Engine* e = Engine::Live();
    return e ? e->FindService<CurrentPipeline>() : nullptr;
}

// A fast running hash of everything that shows, a word at a time. It only has to tell this
// frame from the last one drawn.
struct Hasher {
    uint64_t h = 1469598103934665603ull;
    // A product carries differences only towards the higher bits, so the shift folds them back
    // into the low ones before the next word comes in.
    void Word(uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    // Hashes whole 8-byte words, then the remaining 0 to 7 bytes in one padded word that also
    // carries the length. For 20 bytes it takes the words at 0 and 8, then a 4-byte tail mixed
    // with 20 in the top byte. The length keeps a text apart from the same text with zero bytes
    // added.
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            // Copied instead of read through a cast pointer, because the data need not be aligned
            // to 8 bytes.
            std::memcpy(&w, b + i, 8);
            Word(w);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, b + i, n - i);
        Word(tail ^ (uint64_t(n) << 56));
    }
    template <class T>
    void Add(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        if constexpr (sizeof(T) <= 8) {
            // Starting from zero gives the bytes beyond a short value a fixed content; otherwise
            // equal values could hash differently.
            uint64_t w = 0;
            std::memcpy(&w, &v, sizeof(T));
            Word(w);
        } else {
            Bytes(&v, sizeof(T));
        }
    }
    void Str(const std::string& s) { Bytes(s.data(), s.size()); }
};

// Covers a swapped material, an edited one and new content in one of its textures, which changes
// the texture's version but not necessarily the material's.
void HashMaterial(Hasher& h, const Material* m) {
    h.Add(m);
    if (!m) return;
    h.Add(m->version());
    for (auto& p : m->properties())
        if (p.texture) h.Add(p.texture->version());
}

// Six planes taken from a view-projection matrix, used to reject boxes that lie wholly outside one
// of them. The test errs towards visible: a box beyond a corner, outside no single plane, is kept.
struct Frustum {
    Vector4 planes[6];
    explicit Frustum(const Matrix4x4& vp) {
        Vector4 r0 = vp.GetRow(0), r1 = vp.GetRow(1), r2 = vp.GetRow(2), r3 = vp.GetRow(3);
        // A point is inside when -w <= x <= w in clip space, and likewise for y and z. So x + w >=
        // 0 gives row 3 plus row 0, and w - x >= 0 gives row 3 minus row 0. The planes are not
        // normalised, which is fine because only the sign of the result is used.
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
    }
    bool Visible(const Bounds& b) const {
        for (auto& p : planes) {
            float d = p.x * b.center.x + p.y * b.center.y + p.z * b.center.z + p.w;
            // r is how far the box reaches towards the plane's inner side. For the plane (1, 0, 0,
            // 1), a centre at x = -3 gives d = -2; with extent 1 the sum is -1 and the box is
            // culled, with extent 2 it is 0 and the box stays.
            float r = std::fabs(p.x) * b.extents.x + std::fabs(p.y) * b.extents.y + std::fabs(p.z) * b.extents.z;
            if (d + r < 0) return false;
        }
        return true;
    }
};

// Axis-aligned box around a transformed box. Absolute values of the matrix add up the reach of
// each local axis, so rotation cannot make extents cancel out: a quarter turn about z makes
// extents (2, 1, 0) into (1, 2, 0).
Bounds WorldBounds(const Bounds& local, const Matrix4x4& m) {
    Vector3 e = local.extents;
    Bounds b;
    b.center = m.MultiplyPoint3x4(local.center);
    b.extents = Vector3(std::fabs(m(0, 0)) * e.x + std::fabs(m(0, 1)) * e.y + std::fabs(m(0, 2)) * e.z,
                        std::fabs(m(1, 0)) * e.x + std::fabs(m(1, 1)) * e.y + std::fabs(m(1, 2)) * e.z,
                        std::fabs(m(2, 0)) * e.x + std::fabs(m(2, 1)) * e.y + std::fabs(m(2, 2)) * e.z);
    return b;
}

// Multiplies a byte colour by a float colour, bringing the bytes to the range 0 to 1 first: 128
// times 0.5 gives about 0.25.
Color32 Mul(Color32 a, Color b) {
    return Color32(Color(a.r / 255.0f * b.r, a.g / 255.0f * b.g, a.b / 255.0f * b.b, a.a / 255.0f * b.a));
}

// Cameras of the screen draw after the ones that fill textures, so their textures are ready.
bool CameraOrder(const Camera* a, const Camera* b) {
    bool ta = a->targetTexture != nullptr, tb = b->targetTexture != nullptr;
    // When just one of the two has a target texture, returning ta puts that one first whatever the
    // depths are. Equal cameras compare as neither before the other, which the stable sort in
    // Frame turns into their original order.
    if (ta != tb) return ta;
    return a->depth < b->depth;
}

// A blended pass whose pictures all default to clear, with none set, adds nothing to the
// screen: shells that wait for a picture (a country highlight) cost a full pass otherwise.
bool ShowsNothing(const Material& m) {
    // The shader must not be null here; Collect tests it before calling.
    const Shader& sh = *m.shader();
    if (sh.state().blend != BlendMode::Alpha && sh.state().blend != BlendMode::Premultiplied) return false;
    bool anyPicture = false;
    for (const ShaderPropertyDefault& d : sh.defaults()) {
        if (!d.isTexture) continue;
        // A default other than clear shows something by itself, so the pass has to be drawn.
        if (d.texture != DefaultTexture::Clear) return false;
        anyPicture = true;
        if (auto t = m.GetTexture(d.name); t && t != Texture::Clear()) return false;
    }
    // A blended shader without any picture property, such as a plain tint, does show something and
    // must not be skipped.
    return anyPicture;
}

// A partial frame redraws at most this many rectangles; past this share of the window it
// redraws the whole frame instead.
constexpr size_t kMaxDirtyRects = 8;
constexpr float kMaxDirtyShare = 0.5f;
// Pixels added around a sprite's rectangle: filtering and rounding reach a little past it.
constexpr float kDirtyPad = 2;
constexpr float kCullMargin = 16;

Rect ViewportOf(const Camera& cam) {
    const float W = float(Screen::width), H = float(Screen::height);
    const int vx = int(cam.rect.x * W), vy = int(cam.rect.y * H);
    const int vw = std::max(1, int(cam.rect.width * W)), vh = std::max(1, int(cam.rect.height * H));
    return Rect(float(vx), float(vy), float(vw), float(vh));
}

// The camera's own enabled Skybox with a material wins over the scene-wide one. The result can be
// null.
Material* SkyboxOf(Camera& cam) {
    if (auto* s = cam.GetComponent<Skybox>(); s && s->enabled() && s->material) return s->material.get();
    return RenderSettings::skybox.get();
}
}  // namespace

struct RenderPipeline::Item {
    Renderer* renderer = nullptr;
    Material* material = nullptr;
    Texture* texture = nullptr;  // dynamic items: the texture standing in for "_MainTex"
    Matrix4x4 model;
    int subMesh = 0;
    int queue = 0;
    int order = 0;
    float distance = 0;
    uint32_t seq = 0;
    bool dynamic = false;
    int first = 0, count = 0;  // index range in the frame's dynamic buffer
    float fade = 1;            // text: how much of it shows at its size on screen
    // What it covers on screen, in clip-space x and y over w (everything when it reaches
    // behind the camera): transparent items that do not overlap can be drawn in either order.
    float x0 = -1e30f, y0 = -1e30f, x1 = 1e30f, y1 = 1e30f;
    bool Overlaps(const Item& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

struct RenderPipeline::DrawCmd {
    Item* item = nullptr;
    int first = 0, count = 0;
};

// Sets up the two standard features and becomes the engine's current pipeline, taking the place of
// an earlier one.
RenderPipeline::RenderPipeline(std::unique_ptr<RenderDevice> device) : _device(std::move(device)) {
    _features.push_back(std::make_shared<OutlineGlowFeature>());
    _features.push_back(std::make_shared<AmbientOcclusionFeature>());
    Engine::Current().Service<CurrentPipeline>().pipeline = this;
}

RenderPipeline::~RenderPipeline() {
    if (CurrentPipeline* c = FindCurrent(); c && c->pipeline == this) c->pipeline = nullptr;
    // What only the engine's caches hold is freed while this device and its context still
    // exist; the device deletes it as it ends.
    _overlayMaterial.reset();
    if (Engine* e = Engine::Live())
        if (GpuCaches* caches = e->FindService<GpuCaches>()) caches->DropAll();
    _device.reset();
}

std::unique_ptr<RenderPipeline> RenderPipeline::Create(GraphicsContext& context) {
    std::unique_ptr<RenderDevice> dev;
    if (context.hasGL()) {
        context.MakeCurrent();
        dev = CreateGLDevice();
    }
    if (!dev) {
        Log::Info("renderer: null (nothing is drawn; layout, text measurement and ray casts still work)");
        dev = CreateNullDevice();
    } else {
        Log::Info(std::string("renderer: ") + dev->description() + ", " + context.modeName());
        dev->SetScreenSamples(context.msaa());
        // The graphics context outlives the pipeline and its device.
        dev->SetSharedContexts([&context] { return context.CreateShared(); });
    }
    return std::make_unique<RenderPipeline>(std::move(dev));
}

std::unique_ptr<RenderPipeline> RenderPipeline::CreateNull() {
    return std::make_unique<RenderPipeline>(CreateNullDevice());
}

RenderPipeline* RenderPipeline::Instance() {
    CurrentPipeline* c = FindCurrent();
    return c ? c->pipeline : nullptr;
}

int RenderPipeline::Install(World& world) {
    // A frame that drew the whole picture is followed by another: what changed in it (a drag,
    // a line growing in Update) usually changes again. A partial frame is not: only sprite
    // pictures changed, on the ticks of their timed routines, which wake the loop themselves.
    return world.AddPhaseHook(
        FramePhase::Render,
        [] {
            if (RenderPipeline* p = Instance()) p->Frame();
        },
        [] {
            RenderPipeline* p = Instance();
            return p && p->lastFrameDrawn() && !p->stats().partial ? 0.0 : kNoFrameNeeded;
        });
}

RenderFeature* RenderPipeline::FindFeature(const std::string& name) const {
    for (auto& f : _features)
        if (f && f->name() == name) return f.get();
    return nullptr;
}

uint64_t RenderPipeline::Signature() {
    Hasher h;
    h.Add(Screen::width);
    h.Add(Screen::height);
    if (_sceneCovered) {
        // Only the overlay shows.
        h.Add(GlyphAtlas::Shared().generation());
        h.Add(_overlay.version());
        return h.h;
    }
    h.Add(postProcessing);
    for (Camera* c : Camera::allCameras()) {
        if (!c->isActiveAndEnabled()) continue;
        const Transform& t = c->transform();
        h.Add(c);
        h.Add(t.position());
        h.Add(t.rotation());
        h.Add(c->fieldOfView);
        h.Add(c->nearClipPlane);
        h.Add(c->farClipPlane);
        h.Add(c->orthographic);
        h.Add(c->orthographicSize);
        h.Add(c->clearFlags);
        h.Add(c->backgroundColor);
        h.Add(c->depth);
        h.Add(c->cullingMask);
        h.Add(c->rect);
        h.Add(c->targetTexture.get());
        HashMaterial(h, SkyboxOf(*c));
    }
    h.Add(RenderSettings::ambientLight);
    for (Light* l : Light::All()) {
        h.Add(l);
        h.Add(l->direction());
        h.Add(l->color);
        h.Add(l->intensity);
    }
    for (auto& f : _features) {
        h.Add(f.get());
        h.Add(f->isActive());
        if (auto* g = dynamic_cast<OutlineGlowFeature*>(f.get())) h.Add(g->widthScale);
        if (auto* a = dynamic_cast<AmbientOcclusionFeature*>(f.get())) {
            h.Add(a->radius);
            h.Add(a->intensity);
        }
    }
    for (HighlightEffect* e : HighlightEffect::All()) {
        h.Add(e);
        h.Add(e->glowWidth);
        h.Add(e->glowColor);
    }
    if (PostProcessVolume* v = PostProcessVolume::Active()) {
        h.Add(v);
        h.Add(v->exposure);
        h.Add(v->contrast);
        h.Add(v->saturation);
        h.Add(v->vignette);
    }
    h.Add(GlyphAtlas::Shared().generation());
    h.Add(_overlay.version());
    PrepareWorlds();
    const auto& all = Renderer::All();
    _pictures.assign(all.size(), 0);
    for (size_t i = 0; i < all.size(); ++i) {
        Renderer* r = all[i];
        h.Add(r);
        h.Add(_worlds[i]);
        h.Add(r->gameObject()->layer);
        h.Add(r->sortingOrder);
        for (auto& m : r->sharedMaterials()) HashMaterial(h, m.get());
        switch (r->kind()) {
            case RendererKind::Mesh: {
                auto* mr = static_cast<MeshRenderer*>(r);
                h.Add(mr->mesh.get());
                if (mr->mesh) h.Add(mr->mesh->version());
                break;
            }
            case RendererKind::Sprite: {
                auto* sr = static_cast<SpriteRenderer*>(r);
                // The picture is kept apart: a change of it alone can redraw just its rectangle.
                Hasher p;
                p.Add(sr->sprite.get());
                if (sr->sprite) {
                    p.Add(sr->sprite->rect);
                    p.Add(sr->sprite->pivot);
                    p.Add(sr->sprite->pixelsPerUnit);
                    p.Add(sr->sprite->texture.get());
                    if (sr->sprite->texture) p.Add(sr->sprite->texture->version());
                }
                _pictures[i] = p.h;
                h.Add(sr->color);
                h.Add(sr->flipX);
                h.Add(sr->flipY);
                break;
            }
            case RendererKind::Line: {
                auto* lr = static_cast<LineRenderer*>(r);
                h.Add(lr->positions.size());
                if (!lr->positions.empty()) h.Bytes(lr->positions.data(), lr->positions.size() * sizeof(Vector3));
                h.Add(lr->startWidth);
                h.Add(lr->endWidth);
                h.Add(lr->widthMultiplier);
                h.Add(lr->startColor);
                h.Add(lr->endColor);
                h.Add(lr->useWorldSpace);
                h.Add(lr->loop);
                break;
            }
            case RendererKind::Text: {
                auto* tm = static_cast<TextMesh*>(r);
                h.Str(tm->text);
                h.Add(tm->fontSize);
                h.Add(tm->characterSize);
                h.Add(tm->color);
                h.Add(tm->anchor);
                h.Add(tm->alignment);
                h.Add(tm->lineSpacing);
                h.Add(tm->font.get());
                break;
            }
        }
    }
    return h.h;
}

// Fills _worlds so that entry i belongs to entry i of Renderer::All(). It has to run again
// whenever that list or a transform may have changed.
void RenderPipeline::PrepareWorlds() {
    const auto& all = Renderer::All();
    _worlds.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) _worlds[i] = all[i]->transform().localToWorldMatrix();
}

// Returns the id that RemoveFrameStartHook takes. Ids count upwards and are not reused after a
// removal.
int RenderPipeline::AddFrameStartHook(std::function<void()> fn) {
    _frameStartHooks.emplace_back(_nextHook, std::move(fn));
    return _nextHook++;
}

void RenderPipeline::RemoveFrameStartHook(int id) {
    std::erase_if(_frameStartHooks, [id](const auto& h) { return h.first == id; });
}

void RenderPipeline::Frame() {
    _device->BeginFrame();
    // Large picture decodes take turns while the warm-up threads compile (see Texture.cpp).
    Texture::BudgetLargeDecodes(_device->warmingInBackground());
    for (size_t i = 0; i < _frameStartHooks.size(); ++i)
        if (_frameStartHooks[i].second) _frameStartHooks[i].second();
    uint64_t sig = Signature();
    // Only pictures changed: the rest of the frame is as last drawn.
    const bool onlyPictures = !_forceDraw && sig == _lastSignature;
    if (onlyPictures && _pictures == _shownPictures) {
        _stats.drawn = false;
        return;
    }
    _stats = RenderStats();
    _device->stats.Reset();
    _dirty.clear();

    for (Renderer* r : Renderer::All()) r->_visible = false;
    _cameras.clear();
    if (!_sceneCovered)
        for (Camera* c : Camera::allCameras())
            if (c->isActiveAndEnabled()) _cameras.push_back(c);
    std::stable_sort(_cameras.begin(), _cameras.end(), CameraOrder);

    const bool retainable = onlyPictures && partialRedraw && PartialAllowed();
    if (retainable) {
        FindDirty();
        if (_dirty.empty()) {
            // The pictures that changed are all out of sight.
            KeepShown();
            return;
        }
    }
    const bool retained = retainable && _device->BeginRetained(Screen::width, Screen::height);
    const float window = float(Screen::width) * float(Screen::height);
    if (retained && _retainedValid && TotalArea(_dirty) <= kMaxDirtyShare * window) {
        for (const Rect& r : _dirty) DrawScreen(&r);
        _stats.partial = true;
        _stats.redrawnPixels = TotalArea(_dirty);
    } else {
        _dirty.clear();
        DrawScreen(nullptr);
    }
    // A frame drawn straight to the window leaves the retained buffer behind.
    _retainedValid = retained && _device->EndRetained();
    if (retained && !_retainedValid) {
        // The copy to the window failed: draw this frame on the window itself.
        _dirty.clear();
        _stats.partial = false;
        _stats.redrawnPixels = 0;
        DrawScreen(nullptr);
    }
    _forceDraw = false;
    _lastSignature = sig;
    KeepShown();
    _stats.drawCalls = _device->stats.drawCalls;
    _stats.triangles = _device->stats.triangles;
    _stats.drawn = true;
    ++_unresolvedFrames;
}

void RenderPipeline::DrawScreen(const Rect* clip) {
    _device->SetClip(clip);
    for (Camera* c : _cameras) DrawCamera(*c, clip);
    if (_cameras.empty()) {
        // Nothing looks at the scene: show black rather than whatever the surface held.
        _device->BindTarget(nullptr, Screen::width, Screen::height);
        _device->SetViewport(0, 0, Screen::width, Screen::height);
        _device->Clear(true, true, Color::black());
    }
    DrawOverlay();
    _device->SetClip(nullptr);
}

bool RenderPipeline::PartialAllowed() const {
    for (Camera* c : _cameras)
        if (c->targetTexture) return false;
    for (auto& f : _features)
        if (f && f->isActive() && f->NeedsDepthTexture()) return false;
    if (PostProcessVolume* v = postProcessing ? PostProcessVolume::Active() : nullptr; v && !v->IsNeutral())
        return false;
    return true;
}

void RenderPipeline::FindDirty() {
    const auto& all = Renderer::All();
    for (size_t i = 0; i < all.size() && i < _shownPictures.size(); ++i) {
        if (_pictures[i] == _shownPictures[i] || all[i]->kind() != RendererKind::Sprite) continue;
        auto* sr = static_cast<SpriteRenderer*>(all[i]);
        const bool visible = sr->sprite && sr->sprite->texture && sr->color.a > 0;
        const Bounds now = visible ? WorldBounds(sr->sprite->localBounds(), _worlds[i]) : Bounds();
        for (Camera* c : _cameras) {
            if (!((c->cullingMask >> (sr->gameObject()->layer & 31)) & 1)) continue;
            const Matrix4x4 vp = c->projectionMatrix() * c->worldToCameraMatrix();
            const Rect viewport = ViewportOf(*c);
            Rect r;
            if (_shownVisible[i] && ScreenRectOf(_shownBounds[i], vp, viewport, kDirtyPad, r)) _dirty.push_back(r);
            if (visible && ScreenRectOf(now, vp, viewport, kDirtyPad, r)) _dirty.push_back(r);
        }
    }
    MergeRects(_dirty, kMaxDirtyRects);
}

void RenderPipeline::KeepShown() {
    const auto& all = Renderer::All();
    _shownBounds.resize(all.size());
    _shownVisible.assign(all.size(), 0);
    if (_sceneCovered || _worlds.size() < all.size() || _pictures.size() < all.size()) {
        // Behind an opaque screen nothing of the scene was drawn, and its renderers were not
        // looked at this frame: no sprite is on screen.
        _shownPictures.clear();
        return;
    }
    _shownPictures = _pictures;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->kind() != RendererKind::Sprite) continue;
        auto* sr = static_cast<SpriteRenderer*>(all[i]);
        if (!sr->sprite || !sr->sprite->texture || sr->color.a <= 0) continue;
        _shownVisible[i] = 1;
        _shownBounds[i] = WorldBounds(sr->sprite->localBounds(), _worlds[i]);
    }
}

void RenderPipeline::Present(GraphicsContext& context) {
    // Offscreen surfaces have no one looking at them: their samples resolve when read back,
    // which spares a headless run a full-screen resolve every frame.
    if (context.mode() != GraphicsMode::Window) {
        context.SwapBuffers();
        return;
    }
    if (_stats.partial && _unresolvedFrames == 1 && !_dirty.empty() && context.canShowRects()) {
        // No swap: the back buffer keeps what was resolved into it, and only the rectangles
        // travel to the window. After a swap it first takes the whole picture once.
        ResolveScreen(_backBufferHoldsLast);
        context.ShowRects(_dirty);
        _backBufferHoldsLast = true;
        return;
    }
    ResolveScreen(context.keepsBackBuffer());
    context.SwapBuffers();
    _backBufferHoldsLast = context.keepsBackBuffer();
}

void RenderPipeline::ResolveScreen(bool surfaceKept) {
    // A still globe's marker step redraws a few small rectangles; resolving the whole window
    // for them would cost most of that frame.
    if (surfaceKept && _stats.partial && _unresolvedFrames == 1 && !_dirty.empty())
        _device->ResolveScreenRects(_dirty);
    else
        _device->Resolve(nullptr);
    _unresolvedFrames = 0;
}

void RenderPipeline::RenderCamera(Camera& camera) {
    _device->BeginFrame();
    PrepareWorlds();
    DrawCamera(camera);
    _forceDraw = true;  // the screen no longer holds the last full frame
    _retainedValid = false;
}

void RenderPipeline::Collect(Camera& cam, const Rect* clip) {
    _items.clear();
    _opaque.clear();
    _transparent.clear();
    Matrix4x4 vp = cam.projectionMatrix() * cam.worldToCameraMatrix();
    // A redraw of one rectangle needs only what shows inside it. Culled against a wider one:
    // lines and glyphs reach a little past the bounds they report.
    if (clip) {
        const Rect wide(clip->x - kCullMargin, clip->y - kCullMargin, clip->width + 2 * kCullMargin,
                        clip->height + 2 * kCullMargin);
        vp = NarrowToRect(wide, ViewportOf(cam)) * vp;
    }
    const Frustum frustum(vp);
    const RenderTexture* target = cam.targetTexture.get();
    const float viewW = std::max(1.0f, cam.rect.width * float(target ? target->width() : Screen::width));
    const float viewH = std::max(1.0f, cam.rect.height * float(target ? target->height() : Screen::height));
    const Vector3 camPos = cam.transform().position();
    const Vector3 camFwd = cam.transform().forward();
    uint32_t seq = 0;
    auto push = [&](Item&& it, const Bounds& b) {
        it.seq = seq++;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        bool behind = false;
        for (int k = 0; k < 8 && !behind; ++k) {
            const Vector3 c = b.center + Vector3(k & 1 ? b.extents.x : -b.extents.x, k & 2 ? b.extents.y : -b.extents.y,
                                                 k & 4 ? b.extents.z : -b.extents.z);
            const Vector4 p = vp * Vector4(c, 1);
            if (p.w <= 1e-6f) {
                behind = true;
                break;
            }
            x0 = std::min(x0, p.x / p.w);
            x1 = std::max(x1, p.x / p.w);
            y0 = std::min(y0, p.y / p.w);
            y1 = std::max(y1, p.y / p.w);
        }
        if (!behind) {
            it.x0 = x0;
            it.y0 = y0;
            it.x1 = x1;
            it.y1 = y1;
        }
        // Orthographic cameras sort by depth along the view; perspective ones by distance.
        it.distance = cam.orthographic ? Vector3::Dot(b.center - camPos, camFwd) : (b.center - camPos).sqrMagnitude();
        it.queue = it.material->renderQueue();
        it.order = it.renderer->sortingOrder;
        it.renderer->_visible = true;
        _items.push_back(std::move(it));
    };
    const auto& all = Renderer::All();
    for (size_t index = 0; index < all.size(); ++index) {
        Renderer* r = all[index];
        if (!r->isActiveAndEnabled() || !((cam.cullingMask >> (r->gameObject()->layer & 31)) & 1)) continue;
        Item it;
        it.renderer = r;
        it.model = index < _worlds.size() ? _worlds[index] : r->transform().localToWorldMatrix();
        switch (r->kind()) {
            case RendererKind::Mesh: {
                auto* mr = static_cast<MeshRenderer*>(r);
                if (!mr->mesh || mr->mesh->indices.empty() || r->sharedMaterials().empty()) continue;
                Bounds b = WorldBounds(mr->mesh->bounds(), it.model);
                if (!frustum.Visible(b)) continue;
                const auto& mats = r->sharedMaterials();
                for (int s = 0; s < mr->mesh->subMeshCount(); ++s) {
                    Material* m = mats[size_t(std::min(s, int(mats.size()) - 1))].get();
                    if (!m || !m->shader() || ShowsNothing(*m)) continue;
                    Item sub = it;
                    sub.material = m;
                    sub.subMesh = s;
                    push(std::move(sub), b);
                }
                break;
            }
            case RendererKind::Sprite: {
                auto* sr = static_cast<SpriteRenderer*>(r);
                if (!sr->sprite || !sr->sprite->texture || sr->color.a <= 0) continue;
                Bounds b = WorldBounds(sr->sprite->localBounds(), it.model);
                if (!frustum.Visible(b)) continue;
                it.material = sr->EffectiveMaterial().get();
                if (!it.material || !it.material->shader()) continue;
                it.texture = sr->sprite->texture.get();
                it.dynamic = true;
                push(std::move(it), b);
                break;
            }
            case RendererKind::Line: {
                auto* lr = static_cast<LineRenderer*>(r);
                if (lr->positions.size() < 2) continue;
                Bounds b = lr->bounds();
                if (!frustum.Visible(b)) continue;
                it.material = lr->EffectiveMaterial().get();
                if (!it.material || !it.material->shader()) continue;
                it.dynamic = true;
                push(std::move(it), b);
                break;
            }
            case RendererKind::Text: {
                auto* tm = static_cast<TextMesh*>(r);
                if (tm->text.empty() || !tm->EffectiveFont()) continue;
                tm->layout();
                Bounds b = tm->bounds();
                if (!frustum.Visible(b)) continue;
                it.fade = TextMesh::Legibility(tm->ScreenEmPixels(it.model, vp, viewW, viewH), viewH);
                if (it.fade <= 0) {
                    ++_stats.textsTooSmall;
                    continue;
                }
                it.material = tm->EffectiveMaterial().get();
                if (!it.material || !it.material->shader()) continue;
                it.texture = GlyphAtlas::Shared().texture().get();
                it.dynamic = true;
                push(std::move(it), b);
                break;
            }
        }
    }
    // Sorted as pointers: an item carries its matrix and is too big to move around.
    for (Item& it : _items) (it.queue <= RenderQueue::GeometryLast ? _opaque : _transparent).push_back(&it);
    std::sort(_opaque.begin(), _opaque.end(), [](const Item* a, const Item* b) {
        if (a->queue != b->queue) return a->queue < b->queue;
        if (a->material != b->material) return a->material < b->material;
        if (a->distance != b->distance) return a->distance < b->distance;
        return a->seq < b->seq;
    });
    std::sort(_transparent.begin(), _transparent.end(), [](const Item* a, const Item* b) {
        if (a->queue != b->queue) return a->queue < b->queue;
        if (a->order != b->order) return a->order < b->order;
        if (a->distance != b->distance) return a->distance > b->distance;
        return a->seq < b->seq;
    });
    GroupBatches(_transparent);
    _stats.renderersDrawn += int(_opaque.size() + _transparent.size());
}

// Back to front, neighbouring transparent items seldom share a texture: markers of different
// pages alternate with distance. An item moves forward to join an earlier one of the same
// material and texture when it overlaps none of the items it passes on screen: blending order
// matters only where things overlap, so the picture is the same and the run is one batch.
void RenderPipeline::GroupBatches(std::vector<Item*>& items) {
    // A bound on the items a run looks past, so that the work stays linear in the items.
    constexpr size_t kLookPast = 48;
    const size_t n = items.size();
    _grouped.clear();
    _taken.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
        if (_taken[i]) continue;
        Item& a = *items[i];
        _taken[i] = 1;
        _grouped.push_back(&a);
        if (!a.dynamic) continue;
        _passed.clear();
        for (size_t j = i + 1; j < n && _passed.size() < kLookPast; ++j) {
            if (_taken[j]) continue;
            Item& b = *items[j];
            bool joins = b.dynamic && b.material == a.material && b.texture == a.texture;
            for (size_t k = 0; joins && k < _passed.size(); ++k) joins = !b.Overlaps(*_passed[k]);
            if (joins) {
                _taken[j] = 1;
                _grouped.push_back(&b);
            } else {
                _passed.push_back(&b);
            }
        }
    }
    items.swap(_grouped);
}

void RenderPipeline::BuildDynamic(Camera& cam) {
    _verts.clear();
    _indices.clear();
    const Vector3 camPos = cam.transform().position();
    const Vector3 camFwd = cam.transform().forward();
    GlyphAtlas& atlas = GlyphAtlas::Shared();

    auto quad = [&](const Vector3 p[4], Rect uv, Color32 c) {
        uint32_t base = uint32_t(_verts.size());
        _verts.push_back({p[0], {uv.xMin(), uv.yMin()}, c});
        _verts.push_back({p[1], {uv.xMax(), uv.yMin()}, c});
        _verts.push_back({p[2], {uv.xMax(), uv.yMax()}, c});
        _verts.push_back({p[3], {uv.xMin(), uv.yMax()}, c});
        _indices.insert(_indices.end(), {base, base + 3, base + 2, base, base + 2, base + 1});
    };

    auto build = [&](Item& it) {
        it.first = int(_indices.size());
        switch (it.renderer->kind()) {
            case RendererKind::Sprite: {
                auto* sr = static_cast<SpriteRenderer*>(it.renderer);
                Vector3 c[4];
                sr->sprite->LocalCorners(c, sr->flipX, sr->flipY);
                for (auto& p : c) p = it.model.MultiplyPoint3x4(p);
                quad(c, sr->sprite->uvRect(), Color32(sr->color));
                break;
            }
            case RendererKind::Text: {
                auto* tm = static_cast<TextMesh*>(it.renderer);
                Font* font = tm->EffectiveFont();
                const TextLayoutResult& l = tm->layout();
                Vector2 off = tm->AnchorOffset();
                float u = tm->unitsPerPixel();
                Color tint = tm->color;
                tint.a *= it.fade;
                for (const LaidGlyph& g : l.glyphs) {
                    if (g.codepoint == ' ' || g.codepoint == '\t') continue;
                    const GlyphAtlas::Glyph& e = atlas.Get(*font, g.codepoint, g.fontSize);
                    if (!e.visible) continue;
                    float x0 = g.x + float(e.bearingX) + off.x, y1 = g.baseline + float(e.bearingY) + off.y;
                    float x1 = x0 + float(e.width), y0 = y1 - float(e.height);
                    Vector3 c[4] = {{x0 * u, y0 * u, 0}, {x1 * u, y0 * u, 0}, {x1 * u, y1 * u, 0}, {x0 * u, y1 * u, 0}};
                    for (auto& p : c) p = it.model.MultiplyPoint3x4(p);
                    quad(c, e.uv, Mul(g.color, tint));
                }
                break;
            }
            case RendererKind::Line: {
                auto* lr = static_cast<LineRenderer*>(it.renderer);
                const int n = lr->positionCount();
                const int pts = lr->loop ? n + 1 : n;
                uint32_t base = uint32_t(_verts.size());
                for (int k = 0; k < pts; ++k) {
                    int i = k % n;
                    Vector3 p = lr->WorldPoint(i);
                    Vector3 prev = k > 0 ? lr->WorldPoint((k - 1) % n) : (lr->loop ? lr->WorldPoint(n - 1) : p);
                    Vector3 next = k < pts - 1 ? lr->WorldPoint((k + 1) % n) : (lr->loop ? lr->WorldPoint(1 % n) : p);
                    Vector3 tangent = (next - prev).normalized();
                    Vector3 toCam = cam.orthographic ? -camFwd : (camPos - p).normalized();
                    Vector3 side = Vector3::Cross(tangent, toCam).normalized();
                    float t = pts > 1 ? float(k) / float(pts - 1) : 0.0f;
                    float w = Mathf::Lerp(lr->startWidth, lr->endWidth, t) * lr->widthMultiplier * 0.5f;
                    Color32 col(Color::Lerp(lr->startColor, lr->endColor, t));
                    _verts.push_back({p - side * w, {t, 0}, col});
                    _verts.push_back({p + side * w, {t, 1}, col});
                }
                for (int k = 0; k + 1 < pts; ++k) {
                    uint32_t a = base + uint32_t(2 * k);
                    _indices.insert(_indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
                }
                break;
            }
            case RendererKind::Mesh:
                break;
        }
        it.count = int(_indices.size()) - it.first;
    };

    // A glyph atlas that filled up and started over mid-build invalidates what came before.
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t gen = atlas.generation();
        _verts.clear();
        _indices.clear();
        for (Item* it : _opaque)
            if (it->dynamic) build(*it);
        for (Item* it : _transparent)
            if (it->dynamic) build(*it);
        if (gen == atlas.generation()) break;
    }
}

void RenderPipeline::DrawCamera(Camera& cam, const Rect* clip) {
    RenderTexture* target = cam.targetTexture.get();
    const int W = target ? target->width() : Screen::width;
    const int H = target ? target->height() : Screen::height;
    const int vx = int(cam.rect.x * float(W)), vy = int(cam.rect.y * float(H));
    const int vw = std::max(1, int(cam.rect.width * float(W))), vh = std::max(1, int(cam.rect.height * float(H)));
    if (clip && (clip->xMax() <= float(vx) || clip->xMin() >= float(vx + vw) || clip->yMax() <= float(vy) ||
                 clip->yMin() >= float(vy + vh)))
        return;  // the rectangle is outside this camera's part of the window
    ++_stats.cameras;

    Collect(cam, clip);
    BuildDynamic(cam);

    bool needDepth = false;
    for (auto& f : _features)
        if (f && f->isActive() && f->NeedsDepthTexture()) needDepth = true;
    PostProcessVolume* volume = postProcessing ? PostProcessVolume::Active() : nullptr;
    // A neutral volume would cost a scene target and a full-screen pass for no change.
    if (volume && volume->IsNeutral()) volume = nullptr;
    PostParams post;
    if (volume) post = {volume->exposure, volume->contrast, volume->saturation, volume->vignette};
    // A camera that does not clear draws over what is there: it cannot use a separate target.
    const bool clears = cam.clearFlags == CameraClearFlags::Skybox || cam.clearFlags == CameraClearFlags::SolidColor;
    _device->BindTarget(target, W, H);
    _device->SetViewport(vx, vy, vw, vh);
    const bool sceneTarget = clears && (needDepth || volume) && _device->BeginSceneTarget(vw, vh);

    Material* sky = cam.clearFlags == CameraClearFlags::Skybox ? SkyboxOf(cam) : nullptr;
    if (sky && !sky->shader()) sky = nullptr;
    switch (cam.clearFlags) {
        case CameraClearFlags::Skybox:
            _device->Clear(true, true, sky ? Color::black() : cam.backgroundColor);
            break;
        case CameraClearFlags::SolidColor:
            _device->Clear(true, true, cam.backgroundColor);
            break;
        case CameraClearFlags::Depth:
            _device->Clear(false, true, Color::black());
            break;
        case CameraClearFlags::Nothing:
            break;
    }

    // Fresh for each camera: the light slots past lightCount stay zero, and the shaders sum all four.
    FrameUniforms u;
    u.view = cam.worldToCameraMatrix();
    u.proj = cam.projectionMatrix();
    u.viewProj = u.proj * u.view;
    Matrix4x4 rotOnly = u.view;
    rotOnly.m[12] = rotOnly.m[13] = rotOnly.m[14] = 0;
    u.invSkyViewProj = (u.proj * rotOnly).inverse();
    u.cameraPos = cam.transform().position();
    u.time = float(Time::time);
    for (Light* l : Light::All()) {
        if (u.lightCount >= 4) break;
        Vector3 d = -l->direction();
        u.lightDir[u.lightCount] = Vector4(d, 0);
        u.lightColor[u.lightCount] =
            Vector4(l->color.r * l->intensity, l->color.g * l->intensity, l->color.b * l->intensity, 1);
        ++u.lightCount;
    }
    const Color& amb = RenderSettings::ambientLight;
    u.ambient = Vector4(amb.r, amb.g, amb.b, amb.a);
    u.screen = Vector4(float(vw), float(vh), 1.0f / float(vw), 1.0f / float(vh));
    u.nearClip = cam.nearClipPlane;
    u.farClip = cam.farClipPlane;
    u.orthographic = cam.orthographic;
    _device->SetFrameUniforms(u);
    _device->UploadDynamic(_verts, _indices);

    // Runs of dynamic items with the same material and texture become one draw.
    auto drawList = [&](std::vector<Item*>& items) {
        for (size_t i = 0; i < items.size();) {
            Item& it = *items[i];
            if (!it.dynamic) {
                auto* mr = static_cast<MeshRenderer*>(it.renderer);
                _device->DrawMesh(*mr->mesh, it.subMesh, *it.material, it.model);
                ++i;
                continue;
            }
            int first = it.first, count = it.count;
            size_t j = i + 1;
            while (j < items.size() && items[j]->dynamic && items[j]->material == it.material &&
                   items[j]->texture == it.texture && items[j]->first == first + count) {
                count += items[j]->count;
                ++j;
            }
            if (count > 0) {
                _device->DrawDynamic(first, count, *it.material, it.texture);
                ++_stats.batches;
            }
            i = j;
        }
    };
    drawList(_opaque);
    if (sky) _device->DrawSkybox(*sky);
    FeatureContext ctx{cam, *_device, sceneTarget, 1.0f};
    for (auto& f : _features)
        if (f && f->isActive() && (!f->NeedsDepthTexture() || sceneTarget)) f->Execute(ctx);
    drawList(_transparent);
    if (sceneTarget) _device->EndSceneTarget(target, W, H, vx, vy, vw, vh, volume ? &post : nullptr);
    // A target texture is sampled by later cameras and the UI: its samples resolve now. The
    // screen resolves once, after the overlay (Frame).
    if (target) _device->Resolve(target);
}

// Draws the overlay batch over the finished screen. It replaces the frame uniforms and the dynamic
// buffer of the last camera, so it must follow all camera drawing.
void RenderPipeline::DrawOverlay() {
    if (_overlay.empty()) return;
    std::shared_ptr<Material>& uiDefault = _overlayMaterial;
    // Created on first use, and again on later calls for as long as the material has no shader.
    if (!uiDefault || !uiDefault->shader()) uiDefault = std::make_shared<Material>("UI/Default");
    const int W = Screen::width, H = Screen::height;
    _device->BindTarget(nullptr, W, H);
    _device->SetViewport(0, 0, W, H);
    FrameUniforms u;
    // Maps x from 0 to W and y from 0 to H onto the screen. The view matrix is left alone, so
    // pixel positions go in directly.
    u.proj = Matrix4x4::Ortho(0, float(W), 0, float(H), -1, 1);
    u.viewProj = u.proj;
    u.invSkyViewProj = u.proj.inverse();
    u.screen = Vector4(float(W), float(H), 1.0f / float(W), 1.0f / float(H));
    _device->SetFrameUniforms(u);
    _device->UploadDynamic(_overlay.vertices(), _overlay.indices());
    for (const auto& run : _overlay.runs()) {
        // A run stays empty when the triangles given to it were all dropped.
        if (run.indexCount <= 0) continue;
        Material* m = run.material ? run.material : uiDefault.get();
        if (!m->shader()) continue;
        // Set for each run, also to null, because otherwise the clip of the run before would still
        // apply.
        _device->SetScissor(run.clipped ? &run.clip : nullptr);
        _device->DrawDynamic(run.firstIndex, run.indexCount, *m, run.texture);
        ++_stats.batches;
    }
    // The last run may have left a clip set, which would cut off later drawing.
    _device->SetScissor(nullptr);
}

bool RenderPipeline::ReadScreen(Image& out) {
    // A read-back resolves whatever is left to resolve, the whole picture.
    _unresolvedFrames = 0;
    return _device->ReadPixels(nullptr, 0, 0, Screen::width, Screen::height, out);
}

bool RenderPipeline::CaptureCamera(Camera& camera, Image& out) {
    if (!isGL()) return false;
    std::shared_ptr<RenderTexture> target = camera.targetTexture;
    if (!target) {
        target = std::make_shared<RenderTexture>(Screen::width, Screen::height);
        target->antiAliasing = _device->screenSamples();  // the snapshot looks as the screen does
        camera.targetTexture = target;
        RenderCamera(camera);
        camera.targetTexture.reset();
    } else {
        RenderCamera(camera);
    }
    return ReadPixels(*target, out);
}

bool RenderPipeline::ReadPixels(RenderTexture& t, Image& out) {
    return _device->ReadPixels(&t, 0, 0, t.width(), t.height(), out);
}

// ---- the two standard features ----

void OutlineGlowFeature::Execute(FeatureContext& ctx) {
    for (HighlightEffect* e : HighlightEffect::All()) {
        if (!e->isActiveAndEnabled() || e->glowWidth <= 0) continue;
        for (auto& ref : e->targets()) {
            // A target may have gone since the effect listed it; its reference then gives null and
            // is skipped.
            MeshRenderer* mr = ref.get();
            if (!mr || !mr->isActiveAndEnabled() || !mr->mesh) continue;
            if (!((ctx.camera.cullingMask >> (mr->gameObject()->layer & 31)) & 1)) continue;
            // Taken from the transform, since these renderers are reached by reference and have no
            // index into _worlds.
            Matrix4x4 m = mr->transform().localToWorldMatrix();
            for (int s = 0; s < mr->mesh->subMeshCount(); ++s)
                ctx.device.DrawOutline(*mr->mesh, s, m, e->glowColor, e->glowWidth * widthScale * ctx.pixelScale);
        }
    }
}

void AmbientOcclusionFeature::Execute(FeatureContext& ctx) {
    // Needs the depth of the separate scene target, and an intensity of 0 would cost a pass for no
    // change.
    if (ctx.hasDepthTexture && intensity > 0) ctx.device.AmbientOcclusion(radius, intensity);
}

}  // namespace engine
