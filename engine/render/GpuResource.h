#pragma once
// The renderer's hold on the GPU copy of a texture, mesh or shader.
//
// Lifetime: the CPU object (Texture, Mesh, Shader) owns its slot. The device that fills a slot
// stamps it with its own id; a slot stamped by another device (a context that has since been
// destroyed) reads as empty and is filled again from the CPU data. When the CPU object dies,
// the GPU objects are handed back to the device that made them and deleted at its next frame,
// on the thread that owns the context. Nothing outside engine/render touches these.
#include <cstdint>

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

}  // namespace engine
