#pragma once
// The renderer's hold on the GPU copy of a texture, mesh or shader.
//
// Lifetime: the CPU object (Texture, Mesh, Shader) owns its slot. The device that fills a slot
// stamps it with its own id; a slot stamped by another device (a context that has since been
// destroyed) reads as empty and is filled again from the CPU data. When the CPU object dies,
// the GPU objects are handed back to the device that made them and deleted at its next frame,
// on the thread that owns the context. Nothing outside engine/render touches these.
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

enum class GpuKind : uint8_t { Texture, Mesh, Program, Framebuffer };

struct GpuSlot {
    uint32_t id = 0;        // GL name (texture, vertex array, program, framebuffer)
    uint32_t aux[3] = {};   // further GL names the kind needs (buffers, depth)
    uint32_t device = 0;    // id of the device that made them; 0 when empty
    uint32_t uploaded = 0;  // version of the CPU data last uploaded

    GpuSlot() = default;
    // A copied CPU object gets its own GPU copy later; it never shares names.
    GpuSlot(const GpuSlot&) {}
    GpuSlot& operator=(const GpuSlot&) { return *this; }
    ~GpuSlot() = default;
};

// Hands the slot's GPU objects back to their device (if it still exists) and empties it.
void ReleaseGpuSlot(GpuKind kind, GpuSlot& slot);

// The engine's caches of objects with GPU copies (shaders, meshes, materials, models, the glyph
// atlas, the UI renderer's material). A cache registers on creation; it is made after this
// registry, so it ends before it. The render pipeline drops them all before its device ends,
// so what only a cache held is freed in the context that made it, while that context is
// current, instead of outliving it.
class GpuCaches {
public:
    using Drop = std::function<void()>;
    static GpuCaches& Of();  // the current engine's
    int Add(Drop drop);
    void Remove(int id);
    // Every cache lets go of what it holds; the caches stay usable and fill again on demand.
    void DropAll();

private:
    std::vector<std::pair<int, Drop>> _caches;
    int _nextId = 1;
};

// A member that keeps its cache registered for as long as it lives.
class GpuCacheEntry {
public:
    explicit GpuCacheEntry(GpuCaches::Drop drop);
    ~GpuCacheEntry();
    GpuCacheEntry(const GpuCacheEntry&) = delete;
    GpuCacheEntry& operator=(const GpuCacheEntry&) = delete;

private:
    GpuCaches* _owner;
    int _id;
};

}  // namespace engine
