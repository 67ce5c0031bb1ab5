#pragma once
// The drawing backend under the render pipeline: GL ES 3 or null. The pipeline does all the
// CPU work (collecting, culling, sorting, batching) the same way for both, so every test that
// does not look at pixels runs on the null device.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/GpuResource.h"
#include "engine/render/Texture.h"

namespace engine {

class Material;
class Shader;
class Mesh;
class Texture;
class RenderTexture;
class SharedContext;
struct Image;

// A vertex of the dynamic batches (sprites, text, lines): already in world space.
struct BatchVertex {
    Vector3 position;
    Vector2 uv;
    Color32 color;
};
static_assert(sizeof(BatchVertex) == 24);

struct FrameUniforms {
    Matrix4x4 view, proj, viewProj;
    Matrix4x4 invSkyViewProj;  // inverse of proj * view without translation: sky directions
    Vector3 cameraPos;
    float time = 0;
    int lightCount = 0;
    Vector4 lightDir[4];    // towards the light
    Vector4 lightColor[4];  // colour times intensity
    Vector4 ambient;
    Vector4 screen;  // width, height, 1/width, 1/height of the viewport
    float nearClip = 0.3f, farClip = 1000.0f;
    bool orthographic = false;
};

// The vertex arrays a draw reads: a mesh's, the frame's dynamic batches (sprites, text, lines,
// UI), the outline strip's, or none (a full-screen triangle made in the vertex shader).
enum class VertexInput : uint8_t { Mesh, Batches, Outline, FullScreen };

// A kind of texture, as far as a program's compiled code depends on it: its format and sampling,
// and whether both sides are powers of two. The default is a picture's usual kind (and that of
// the stand-ins for unset textures).
struct TextureKind {
    TextureFormat format = TextureFormat::RGBA32;
    FilterMode filter = FilterMode::Trilinear;
    TextureWrapMode wrap = TextureWrapMode::Repeat;
    int maxMipLevel = -1;
    bool powerOfTwo = true;
};

// One way a program is drawn, for a warm-up draw: the shader, the vertices it reads, and the
// samplers drawn with a texture of another kind than the default (by sampler name).
struct ProgramVariant {
    std::string_view shader;
    VertexInput vertices = VertexInput::Mesh;
    std::vector<std::pair<std::string_view, TextureKind>> samplers;
};

struct PostParams {
    float exposure = 1, contrast = 1, saturation = 1, vignette = 0;
};

struct DeviceStats {
    int drawCalls = 0;
    int triangles = 0;
    int textureUploads = 0;
    int programBuilds = 0;
    // Programs drawn for the first time with a combination of state, target, vertex layout and
    // texture kinds: what a software rasterizer compiles code for at the draw (see GLDevice).
    int programVariants = 0;
    // Variants drawn for this device by warm-up threads (WarmInBackground), whose code the
    // driver keeps for this device's first draws. Over the device's life, not a frame's: the
    // frame that takes the workers' results resets the other counts after taking them.
    int programVariantsWarmedElsewhere = 0;
    // Pixels the screen's samples were resolved onto the surface for (presents and read-backs).
    int64_t resolvedPixels = 0;
    void Reset() {
        const int warmed = programVariantsWarmedElsewhere;
        *this = DeviceStats();
        programVariantsWarmedElsewhere = warmed;
    }
};

// A program and one way it is drawn, for warm-up draws on other threads.
struct WarmItem {
    std::shared_ptr<Shader> shader;
    ProgramVariant variant;
};

class RenderDevice {
public:
    RenderDevice();
    virtual ~RenderDevice();
    // Where the device gets GL contexts sharing its own, for work on other threads (the
    // render pipeline sets it from the graphics context). Without one nothing runs elsewhere.
    using SharedContextSource = std::function<std::unique_ptr<SharedContext>()>;
    void SetSharedContexts(SharedContextSource source) { _sharedContexts = std::move(source); }
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    // The current engine's live device (the last one made), or null.
    static RenderDevice* Current();
    uint32_t id() const { return _id; }

    virtual bool isGL() const = 0;
    virtual std::string description() const = 0;

    // Start of a frame: frees GPU objects whose CPU objects have gone.
    virtual void BeginFrame() {}
    virtual void QueueRelease(GpuKind kind, const GpuSlot& slot) {}

    // Samples per pixel of what is drawn to the screen (1: none), at most the context's.
    // With more, "the screen" is a multisampled framebuffer of the screen's size: BindTarget
    // begins drawing into it and Resolve(nullptr) resolves it onto the surface.
    virtual void SetScreenSamples(int samples) {}
    virtual int screenSamples() const { return 1; }

    // Null target: the window (or the offscreen surface) of `width` x `height` pixels.
    virtual void BindTarget(RenderTexture* target, int width, int height) = 0;
    // Makes what was drawn into a multisampled target (null: the screen) visible where it is
    // presented, sampled or read: at the end of a camera with a target texture, when a
    // window's frame is presented, and before a read-back. Does nothing when nothing was drawn
    // since the last resolve.
    virtual void Resolve(RenderTexture* target) {}
    // Resolves the screen's samples onto the surface inside `rects` (pixels) only: for a surface
    // that still holds the last resolve, after a frame that redrew only those rectangles.
    virtual void ResolveScreenRects(const std::vector<Rect>& rects) { Resolve(nullptr); }
    virtual void SetViewport(int x, int y, int w, int h) = 0;
    // Draws only inside the rectangle (pixels of the bound target); null draws everywhere.
    virtual void SetScissor(const Rect* pixels) = 0;
    // Keeps every later draw, clear and scissor inside the rectangle (pixels) until cleared with
    // null: a partial redraw repaints only its dirty rectangle, whatever the passes ask for.
    virtual void SetClip(const Rect* pixels) {}
    virtual void Clear(bool color, bool depth, Color c) = 0;
    virtual void SetFrameUniforms(const FrameUniforms& u) = 0;

    virtual void DrawMesh(Mesh& mesh, int subMesh, Material& material, const Matrix4x4& model) = 0;
    // One upload of the frame's dynamic geometry, then ranges of it drawn.
    virtual void UploadDynamic(const std::vector<BatchVertex>& vertices, const std::vector<uint32_t>& indices) = 0;
    // `mainTexture` stands in for the material's "_MainTex" (sprites, glyph atlas) when set.
    virtual void DrawDynamic(int firstIndex, int indexCount, Material& material, Texture* mainTexture) = 0;
    virtual void DrawSkybox(Material& material) = 0;
    virtual void DrawOutline(Mesh& mesh, int subMesh, const Matrix4x4& model, Color color, float widthPixels) = 0;

    // Drawing a camera into the device's own colour+depth target, for passes that read depth
    // and for post-processing. False: not available, draw straight to the target.
    virtual bool BeginSceneTarget(int width, int height) = 0;
    virtual void AmbientOcclusion(float radius, float intensity) = 0;
    // Copies the scene target into the bound target's viewport, graded when `post` is set.
    virtual void EndSceneTarget(RenderTexture* target, int targetWidth, int targetHeight, int vx, int vy, int vw,
                                int vh, const PostParams* post) = 0;

    // The retained screen: between BeginRetained and EndRetained, drawing to the window goes to
    // a colour and depth buffer of `width` x `height` that keeps its pixels from one frame to
    // the next, so that a later frame can redraw only what changed. EndRetained copies it to the
    // window. False from either: not available here (then draw the whole frame to the window).
    virtual bool BeginRetained(int width, int height) { return false; }
    virtual bool EndRetained() { return false; }
    // True when what is drawn after EndRetained (the UI) lands in the retained pixels as well,
    // so that a partial frame's later drawing must keep to the same rectangles.
    virtual bool RetainedKeepsLaterDrawing() const { return false; }

    // Waits until the GPU has finished every command given so far (measurements).
    virtual void Finish() {}

    // Compiles and links the shader for this context now, so that its first draw does not pay
    // for it. False when it does not build (the error is logged once, as at a draw).
    virtual bool Prepare(Shader& shader);
    // Draws the shader once as `variant` says, into a 1 x 1 target like the screen's (its
    // samples and formats), with stand-in textures of the kinds named: a software rasterizer
    // compiles a program's code at its first draw of each such combination, and a warm-up
    // (the splash) pays that before the scene's first frame. False when it does not build.
    virtual bool Warm(Shader& shader, const ProgramVariant& variant) { return Prepare(shader); }
    // The same warm-up draws, made on worker threads with contexts of their own, while this
    // thread goes on: a driver that keeps what it compiled in its shader cache then finds it
    // there at this device's first draw of each. A draw here of one of the shaders before the workers are done waits
    // for them; the frame after they are done takes their results. A shader that does not build is left to its first
    // draw here. False when no worker could start (no shared contexts here): nothing was queued, warm on this thread
    // instead.
    virtual bool WarmInBackground(std::vector<WarmItem> items) { return false; }
    // True from WarmInBackground until the frame that takes the workers' results.
    virtual bool warmingInBackground() const { return false; }

    // Bottom-up RGBA of a target (null: the window). False when there are no pixels to read.
    virtual bool ReadPixels(RenderTexture* source, int x, int y, int w, int h, Image& out) = 0;

    DeviceStats stats;

protected:
    // A device of a worker thread: not the engine's current device, and never looked up there.
    struct Detached {};
    explicit RenderDevice(Detached);
    const SharedContextSource& sharedContexts() const { return _sharedContexts; }

private:
    uint32_t _id;
    bool _detached = false;
    SharedContextSource _sharedContexts;
};

std::unique_ptr<RenderDevice> CreateNullDevice();
// Needs a current GL ES 3 context. Null (with an error line) when the context is unusable.
std::unique_ptr<RenderDevice> CreateGLDevice();

}  // namespace engine
