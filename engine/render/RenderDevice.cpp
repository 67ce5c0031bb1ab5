#include "engine/render/RenderDevice.h"

#include "engine/render/Texture.h"

namespace engine {
namespace {
RenderDevice* g_current = nullptr;
uint32_t g_nextId = 1;

class NullDevice final : public RenderDevice {
public:
    bool isGL() const override { return false; }
    std::string description() const override { return "null renderer"; }
    void BindTarget(RenderTexture*, int, int) override {}
    void SetViewport(int, int, int, int) override {}
    void SetScissor(const Rect*) override {}
    void Clear(bool, bool, Color) override {}
    void SetFrameUniforms(const FrameUniforms&) override {}
    void DrawMesh(Mesh&, int, Material&, const Matrix4x4&) override { ++stats.drawCalls; }
    void UploadDynamic(const std::vector<BatchVertex>&, const std::vector<uint32_t>&) override {}
    void DrawDynamic(int, int count, Material&, Texture*) override {
        ++stats.drawCalls;
        stats.triangles += count / 3;
    }
    void DrawSkybox(Material&) override { ++stats.drawCalls; }
    void DrawOutline(Mesh&, int, const Matrix4x4&, Color, float) override { ++stats.drawCalls; }
    bool BeginSceneTarget(int, int) override { return false; }
    void AmbientOcclusion(float, float) override {}
    void EndSceneTarget(RenderTexture*, int, int, int, int, int, int, const PostParams*) override {}
    bool ReadPixels(RenderTexture*, int, int, int, int, Image&) override { return false; }
};
}  // namespace

RenderDevice::RenderDevice() : _id(g_nextId++) {
    g_current = this;
}

RenderDevice::~RenderDevice() {
    if (g_current == this) g_current = nullptr;
}

RenderDevice* RenderDevice::Current() {
    return g_current;
}

std::unique_ptr<RenderDevice> CreateNullDevice() {
    return std::make_unique<NullDevice>();
}

void ReleaseGpuSlot(GpuKind kind, GpuSlot& slot) {
    if (slot.device != 0 && g_current && g_current->id() == slot.device) g_current->QueueRelease(kind, slot);
    slot.id = 0;
    slot.aux[0] = slot.aux[1] = slot.aux[2] = 0;
    slot.device = 0;
    slot.uploaded = 0;
}

}  // namespace engine
