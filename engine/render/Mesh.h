#pragma once
// Triangle meshes: positions, normals, texture coordinates, colours and indices, with
// sub-meshes for several materials. Front faces wind clockwise as seen from outside (the
// camera-frame convention), which is what Cross(b - a, c - a) pointing outward means here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/GpuResource.h"

namespace engine {

struct SubMesh {
    int indexStart = 0;
    int indexCount = 0;
};

class Mesh {
public:
    Mesh() = default;
    Mesh(const Mesh& o);
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;  // empty or one per vertex
    std::vector<Vector2> uv;       // empty or one per vertex
    std::vector<Color32> colors;   // empty or one per vertex
    std::vector<uint32_t> indices;
    std::vector<SubMesh> subMeshes;  // empty: one sub-mesh over all indices

    int subMeshCount() const { return subMeshes.empty() ? 1 : int(subMeshes.size()); }
    SubMesh GetSubMesh(int i) const;
    const Bounds& bounds() const { return _bounds; }
    void RecalculateBounds();
    void RecalculateNormals();
    // Call after changing the arrays so the GPU copy is refreshed.
    void MarkChanged() {
        ++_version;
        RecalculateBounds();
    }
    uint32_t version() const { return _version; }

    // A UV sphere laid out for equirectangular pictures: longitude 0 on +X, +90 on +Z, north
    // on +Y; u = (longitude + 180) / 360, v = (latitude + 90) / 180. The seam sits at 180.
    static std::shared_ptr<Mesh> CreateSphere(float radius, int segments = 96, int rings = 48);
    // The globe's overlay: the same layout as the sphere, `lift` further out.
    static std::shared_ptr<Mesh> CreateShell(float radius, float lift, int segments = 96, int rings = 48);
    // In the XY plane, facing -Z (seen by a camera looking along +Z), uv (0,0) bottom left.
    static std::shared_ptr<Mesh> CreateQuad(float width = 1, float height = 1);
    static std::shared_ptr<Mesh> CreateCube(float size = 1);
    // "sphere", "sphere:R", "sphere:R:S" (S columns, an even number from 8, and S / 2 rows),
    // "shell", "shell:R", "quad", "cube"; cached, null for other names.
    // The bare sphere has radius 0.5 (unit diameter); the bare shell sits 0.5% over it.
    static std::shared_ptr<Mesh> Builtin(std::string_view name);

    GpuSlot gpu;

private:
    Bounds _bounds;
    uint32_t _version = 1;
};

}  // namespace engine
