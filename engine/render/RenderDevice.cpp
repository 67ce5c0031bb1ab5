/*
 * Tracks the engine's current device, provides one that draws nothing, and ties GPU objects to the
 * device that made them. A device takes a process-wide id and, unless detached, records itself in
 * the engine's CurrentDevice service. ReleaseGpuSlot compares a slot's device id with that device
 * to decide whether anything is left to free. GpuCaches keeps drop callbacks, which GpuCacheEntry
 * adds and removes with its own lifetime.
 */
#include "engine/render/RenderDevice.h"

#include <atomic>

#include "engine/core/Engine.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {
// Device ids are stamped into GPU slots; they stay unique over the whole process, across
// engines, so a slot filled by an ended device never matches a later one.
std::atomic<uint32_t> g_nextId{1};

struct CurrentDevice {
    RenderDevice* device = nullptr;
};

// Without creating anything: devices and slots also end during the engine's teardown.
CurrentDevice* FindCurrent() {
    Engine* e = Engine::Live();
    return e ? e->FindService<CurrentDevice>() : nullptr;
}

// Draw calls are counted, but triangles only for dynamic batches: 6 indices add 2. Returning false
// from BeginSceneTarget tells the caller to draw straight to the target.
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
    Engine::Current().Service<CurrentDevice>().device = this;
}

RenderDevice::RenderDevice(Detached) : _id(g_nextId++), _detached(true) {}

// Clears the entry only while it still names this device. With A made and then B, ending A leaves
// B current; ending B first leaves none, not A.
RenderDevice::~RenderDevice() {
    if (_detached) return;
    if (CurrentDevice* c = FindCurrent(); c && c->device == this) c->device = nullptr;
}

bool RenderDevice::Prepare(Shader& shader) {
    return !shader.failed;
}

RenderDevice* RenderDevice::Current() {
    CurrentDevice* c = FindCurrent();
    return c ? c->device : nullptr;
}

std::unique_ptr<RenderDevice> CreateNullDevice() {
    return std::make_unique<NullDevice>();
}

// Queueing comes before the clearing because the device needs the slot's values. A slot of another
// or an ended device is only zeroed.
void ReleaseGpuSlot(GpuKind kind, GpuSlot& slot) {
    if (slot.device != 0)
        if (RenderDevice* d = RenderDevice::Current(); d && d->id() == slot.device) d->QueueRelease(kind, slot);
    slot.id = 0;
    slot.aux[0] = slot.aux[1] = slot.aux[2] = 0;
    slot.device = 0;
    slot.uploaded = 0;
}

GpuCaches& GpuCaches::Of() {
    return Engine::Current().Service<GpuCaches>();
}

// The stored id and the returned one are the same, since the counter rises only afterwards; Remove
// finds the entry by it.
int GpuCaches::Add(Drop drop) {
    _caches.emplace_back(_nextId, std::move(drop));
    return _nextId++;
}

void GpuCaches::Remove(int id) {
    std::erase_if(_caches, [id](const auto& c) { return c.first == id; });
}

void GpuCaches::DropAll() {
    // A drop may end objects whose destructors reach other caches; work on a copy.
    auto caches = _caches;
    for (auto& [id, drop] : caches) drop();
}

// The id's initializer uses _owner, so _owner must be declared before _id. The registry must
// outlive the entry, whose destructor calls it.
GpuCacheEntry::GpuCacheEntry(GpuCaches::Drop drop) : _owner(&GpuCaches::Of()), _id(_owner->Add(std::move(drop))) {}

GpuCacheEntry::~GpuCacheEntry() {
    _owner->Remove(_id);
}

}  // namespace engine
