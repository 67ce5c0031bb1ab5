#pragma once
// The render pipeline: once a frame (the world's Render phase) it draws every enabled camera,
// target-texture cameras first, each group in ascending depth. Per camera: clear, opaque
// geometry front to back, the skybox, the render features in list order, then transparent
// renderers back to front (render queue, then sortingOrder, then distance) with sprites,
// text and lines batched into one draw per run of the same material and texture; then the
// post-processing pass when a volume is active.
//
// Redraw only on change: before drawing, the pipeline folds everything that shows (cameras,
// renderer transforms and states, material versions, lights, settings, features, screen size)
// into a signature. A frame whose signature matches the last drawn one is not drawn;
// lastFrameDrawn() tells the player whether there is anything to present. Invalidate() forces
// the next frame.
//
// Partial redraw: when the only change since the last drawn frame is the picture some sprites
// show (an animated marker's next frame), and the device can keep the window's last frame in a
// retained buffer, only the window rectangles those sprites covered before and cover now are
// redrawn (each with what lies under and over it, culled to the rectangle and scissored to it),
// and the retained buffer is copied to the window: on a multisampled screen only those
// rectangles resolve onto it when the window still holds the frame before (see Present).
// Anything else that changes, a camera that fills a texture, a pass that reads the scene back
// (ambient occlusion, post-processing) or a change that covers about half the window draws the
// whole frame.
//
// GPU resources: the pipeline owns its device; textures, meshes and shaders keep their GPU
// copies in slots the device fills on first draw and frees a frame after the CPU object dies.
// Before the device ends, the pipeline has the engine's caches (GpuCaches) let go of what they
// hold, so nothing cached outlives the context it was made in.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Effects.h"
#include "engine/render/OverlayBatch.h"
#include "engine/render/RenderDevice.h"

namespace engine {

class Camera;
class GraphicsContext;
class World;
class Renderer;
class RenderTexture;
struct Image;

struct RenderStats {
    int cameras = 0;
    int renderersDrawn = 0;  // after culling
    int drawCalls = 0;
    int batches = 0;  // dynamic draws (sprites, text, lines)
    int triangles = 0;
    int textsTooSmall = 0;  // world-space texts left out: too small on screen to read
    bool drawn = false;
    bool partial = false;     // only the dirty rectangles were redrawn
    float redrawnPixels = 0;  // of a partial frame: the area of its rectangles
};

class RenderPipeline {
public:
    explicit RenderPipeline(std::unique_ptr<RenderDevice> device);
    ~RenderPipeline();
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    // On the context's GL, or the null device when it has none.
    static std::unique_ptr<RenderPipeline> Create(GraphicsContext& context);
    static std::unique_ptr<RenderPipeline> CreateNull();
    // The current engine's live pipeline (the last one made), or null.
    static RenderPipeline* Instance();

    // Adds the Render-phase hook that calls Frame(). Safe if the pipeline dies first.
    static int Install(World& world);

    void Frame();
    // Shows the last frame drawn in the context's window: the screen's samples resolve onto
    // the surface (ResolveScreen), then the buffers swap. Call after a frame that lastFrameDrawn().
    void Present(GraphicsContext& context);
    // Resolves the screen's samples onto the surface. After a partial frame, and when the
    // surface still holds the frame before it (`surfaceKept`: a back buffer preserved across
    // swaps, or an offscreen surface), only the redrawn rectangles are resolved; otherwise (the
    // first frames, a resize, a whole frame, a drawn frame that was never resolved) the whole.
    void ResolveScreen(bool surfaceKept);
    void Invalidate() { _forceDraw = true; }
    bool lastFrameDrawn() const { return _stats.drawn; }
    const RenderStats& stats() const { return _stats; }
    RenderDevice& device() { return *_device; }
    bool isGL() const { return _device->isGL(); }

    // Draws one camera now, into its target texture or the screen (Camera::Render).
    void RenderCamera(Camera& camera);
    // The window's pixels as last drawn, bottom-up; false without GL.
    bool ReadScreen(Image& out);
    bool ReadPixels(RenderTexture& texture, Image& out);
    // Draws one camera now into its target texture (or, without one, a texture the size of the
    // screen) and reads it back, bottom-up: a snapshot of what that camera sees. False without GL.
    bool CaptureCamera(Camera& camera, Image& out);

    // Passes run after each camera's opaque geometry, in this order. By default the outline
    // glow (active) and screen-space ambient occlusion (inactive), the second.
    std::vector<std::shared_ptr<RenderFeature>>& features() { return _features; }
    RenderFeature* FindFeature(const std::string& name) const;
    // The post-processing switch: off, volumes are ignored.
    bool postProcessing = true;
    // Set while an opaque screen of the overlay covers the whole window (a loading screen): the
    // cameras behind it are not drawn, since nothing of theirs would show, and a change behind
    // it draws no frame. Only the overlay is drawn, over a cleared screen.
    void SetSceneCovered(bool covered) {
        if (covered != _sceneCovered) _forceDraw = true;
        _sceneCovered = covered;
    }
    bool sceneCovered() const { return _sceneCovered; }
    // Off: every change redraws the whole frame.
    bool partialRedraw = true;
    // The window rectangles (pixels) the last partial frame redrew; empty after a whole frame.
    const std::vector<Rect>& dirtyRects() const { return _dirty; }

    // Screen-space content drawn after every camera (the UI canvas).
    OverlayBatch& overlay() { return _overlay; }
    // Run at the start of every Frame(), before the pipeline decides whether to draw: the
    // place to bring the overlay up to date. Returns an id for RemoveFrameStartHook.
    int AddFrameStartHook(std::function<void()> fn);
    void RemoveFrameStartHook(int id);

private:
    struct Item;
    struct DrawCmd;
    void DrawCamera(Camera& cam, const Rect* clip = nullptr);
    void DrawScreen(const Rect* clip);
    uint64_t Signature();
    bool PartialAllowed() const;
    void FindDirty();
    void KeepShown();
    void Collect(Camera& cam, const Rect* clip = nullptr);
    void BuildDynamic(Camera& cam);
    void GroupBatches(std::vector<Item*>& items);
    void PrepareWorlds();
    void DrawOverlay();

    std::unique_ptr<RenderDevice> _device;
    std::shared_ptr<Material> _overlayMaterial;  // ends before the device (see the destructor)
    std::vector<std::shared_ptr<RenderFeature>> _features;
    RenderStats _stats;
    uint64_t _lastSignature = 0;
    bool _forceDraw = true;
    bool _sceneCovered = false;
    // Per-frame scratch, kept to avoid allocation.
    std::vector<Item> _items;
    std::vector<Item*> _opaque, _transparent;
    std::vector<Item*> _grouped, _passed;  // GroupBatches' scratch
    std::vector<uint8_t> _taken;
    std::vector<Matrix4x4> _worlds;  // of Renderer::All(), this frame
    std::vector<DrawCmd> _cmds;
    std::vector<BatchVertex> _verts;
    std::vector<uint32_t> _indices;
    std::vector<Camera*> _cameras;
    OverlayBatch _overlay;
    // Partial redraw. Per renderer of Renderer::All(), in its order: what its sprite shows (0
    // for the rest) this frame and in the last frame drawn, and where it showed then.
    std::vector<uint64_t> _pictures, _shownPictures;
    std::vector<Bounds> _shownBounds;
    std::vector<uint8_t> _shownVisible;
    std::vector<Rect> _dirty;
    bool _retainedValid = false;        // the device's retained buffer holds the last frame drawn
    int _unresolvedFrames = 0;          // frames drawn since the surface was last brought up to date
    bool _backBufferHoldsLast = false;  // the window's back buffer holds the last frame shown
    std::vector<std::pair<int, std::function<void()>>> _frameStartHooks;
    int _nextHook = 1;
};

// What a render feature can do while a camera draws.
class FeatureContext {
public:
    Camera& camera;
    RenderDevice& device;
    bool hasDepthTexture;
    float pixelScale;  // screen pixels per viewport pixel
};

}  // namespace engine
