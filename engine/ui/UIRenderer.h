#pragma once
// Draws the canvases' draw lists with the renderer's device, over what the cameras drew:
// screen pixels through an orthographic projection, one draw per texture run, alpha-blended,
// no depth test.
//
// Until the render pipeline calls overlays itself, Install() makes this the canvas backend:
// after the canvases are updated in the render phase it draws them, and when the pipeline
// skipped its frame (nothing in 3D changed) but the UI did change, it has the pipeline draw
// the scene again first so that the UI is never drawn over a stale picture.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/render/RenderDevice.h"
#include "engine/ui/Canvas.h"

namespace engine {

class Material;
class RenderPipeline;

class UIRenderer : public UIRenderBackend {
public:
    // The current engine's renderer.
    static UIRenderer& Shared();
    // Makes Shared() the canvas backend of the current engine.
    static void Install();

    void Draw(const std::vector<const Canvas*>& canvases, bool changed) override;
    // Draws the lists now onto the screen target of `device`.
    // With clips, the UI is drawn inside each of them only (one upload for all).
    void DrawNow(RenderDevice& device, const std::vector<const Canvas*>& canvases, std::span<const Rect> clips = {});
    // The enabled root canvases of the current world in sorting order, brought up to date
    // this frame, drawn now over the pipeline's last picture (screenshots, render tests).
    void DrawCurrentWorld(RenderPipeline& pipeline);

    int lastDrawCalls() const { return _drawCalls; }

private:
    std::shared_ptr<Material> _material;
    GpuCacheEntry _gpu{[this] { _material.reset(); }};
    std::vector<BatchVertex> _vertices;
    std::vector<uint32_t> _indices;
    int _drawCalls = 0;
};

}  // namespace engine
