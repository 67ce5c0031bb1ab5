/*
 * Flattens the draw lists of the given canvases into one vertex array and one index array, uploads
 * them together and issues a draw for each command that has indices. Draw is the backend's entry,
 * deciding whether the scene must be redrawn first and whether drawing is limited to rectangles;
 * DrawCurrentWorld gathers the canvases itself. Both end in DrawNow, which reuses the arrays and
 * the material from call to call.
 */
#include "engine/ui/UIRenderer.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {

UIRenderer& UIRenderer::Shared() {
    return Engine::Current().Service<UIRenderer>();
}

void UIRenderer::Install() {
    UIRenderBackend::Install(&Shared());
}

void UIRenderer::Draw(const std::vector<const Canvas*>& canvases, bool changed) {
    RenderPipeline* p = RenderPipeline::Instance();
    if (!p || !p->isGL()) return;
    const bool sceneDrawn = p->lastFrameDrawn();
    if (!changed && !sceneDrawn) return;  // the screen still shows the last full frame
    // Invalidate goes first, since the pipeline skips a frame whose picture has not changed. The
    // stats and dirty rectangles read below then belong to this new frame.
    if (!sceneDrawn) {
        p->Invalidate();
        p->Frame();
    }
    RenderDevice& device = p->device();
    // Outside the rectangles a partial frame redrew, retained pixels that keep the UI hold it
    // already: it is drawn inside them only.
    if (p->stats().partial && device.RetainedKeepsLaterDrawing())
        DrawNow(device, canvases, p->dirtyRects());
    else
        DrawNow(device, canvases);
}

void UIRenderer::DrawCurrentWorld(RenderPipeline& pipeline) {
    World* w = World::Current();
    if (!w) return;
    std::vector<const Canvas*> canvases;
    Canvas::UpdateCanvases(*w, canvases);
    // Without GL the canvases are still updated; only the drawing is skipped.
    if (pipeline.isGL()) DrawNow(pipeline.device(), canvases);
}

void UIRenderer::DrawNow(RenderDevice& device, const std::vector<const Canvas*>& canvases,
                         std::span<const Rect> clips) {
    _drawCalls = 0;
    if (!device.isGL()) return;
    // The _gpu callback can drop the material between calls, so it is checked here and rebuilt on
    // demand. After a failed build it stays null, and the next call tries again.
    if (!_material) {
        // Texture (or the glyph atlas's coverage, which samples as white with alpha) times
        // vertex colour, drawn over everything: the packaged "UI/Default".
        auto shader = Shader::Find("UI/Default");
        if (!shader) {
            Log::Error("UI shader UI/Default did not build; the UI is not drawn");
            return;
        }
        _material = std::make_shared<Material>(shader);
    }
    _vertices.clear();
    _indices.clear();
    struct Run {
        Texture* texture;
        int first, count;
    };
    std::vector<Run> runs;
    for (const Canvas* c : canvases) {
        const UIDrawList& dl = c->drawList();
        // Indices count from zero within each canvas. If the first canvas has 4 vertices and 6
        // indices, the second's index 0 becomes 4 and its command starting at 0 starts at 6.
        const uint32_t base = uint32_t(_vertices.size());
        for (const UIVertex& v : dl.vertices) _vertices.push_back({Vector3(v.position, 0), v.uv, v.color});
        const int firstIndex = int(_indices.size());
        for (uint32_t i : dl.indices) _indices.push_back(base + i);
        for (const UIDrawCommand& cmd : dl.commands)
            if (cmd.indexCount > 0)
                runs.push_back({cmd.texture, firstIndex + int(cmd.firstIndex), int(cmd.indexCount)});
    }
    if (runs.empty()) return;
    const int w = Screen::width, h = Screen::height;
    device.BindTarget(nullptr, w, h);
    device.SetViewport(0, 0, w, h);
    FrameUniforms u;
    u.view = Matrix4x4::identity();
    u.proj = Matrix4x4::Ortho(0, float(w), 0, float(h), -1, 1);
    u.viewProj = u.proj;
    u.screen = Vector4(float(w), float(h), 1.0f / float(w), 1.0f / float(h));
    u.cameraPos = Vector3(0, 0, -1);
    device.SetFrameUniforms(u);
    device.UploadDynamic(_vertices, _indices);
    auto drawRuns = [&] {
        for (const Run& r : runs) {
            // White leaves the vertex colour unchanged for commands without a texture.
            device.DrawDynamic(r.first, r.count, *_material, r.texture ? r.texture : Texture::White().get());
            // Counts every rectangle's pass: 5 runs in 2 clips give 10.
            ++_drawCalls;
        }
    };
    // An empty span means unclipped, not nothing to draw.
    if (clips.empty()) {
        drawRuns();
        return;
    }
    // One upload, drawn once inside each rectangle.
    for (const Rect& clip : clips) {
        device.SetClip(&clip);
        drawRuns();
    }
    device.SetClip(nullptr);
}

}  // namespace engine
