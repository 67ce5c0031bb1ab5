/*
 * Builds simple shapes as vertex and index lists and derives bounds and normals from such lists.
 * Builtin parses a short name such as "sphere:2:64", calls the matching Create function and keeps
 * the result in a cache of the current Engine, so equal names share one mesh. The shapes wind
 * their triangles clockwise as seen from the side their normals point to, and new shapes should
 * keep to that.
 */
#include "engine/render/Mesh.h"

#include <charconv>
#include <map>

#include "engine/core/Engine.h"

namespace engine {

// The gpu slot is left out on purpose: the destructor releases it, so two meshes holding one slot
// would release it twice. The version is not carried over either.
Mesh::Mesh(const Mesh& o)
    : name(o.name),
      vertices(o.vertices),
      normals(o.normals),
      uv(o.uv),
      colors(o.colors),
      indices(o.indices),
      subMeshes(o.subMeshes),
      _bounds(o._bounds) {}

Mesh::~Mesh() {
    ReleaseGpuSlot(GpuKind::Mesh, gpu);
}

SubMesh Mesh::GetSubMesh(int i) const {
    // With no list of submeshes the whole index list counts as one, whatever i is. Once there is a
    // list, an index outside it gives an empty SubMesh.
    if (subMeshes.empty()) return {0, int(indices.size())};
    if (i < 0 || i >= int(subMeshes.size())) return {};
    return subMeshes[size_t(i)];
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        _bounds = Bounds();
        return;
    }
    // Starting from the first vertex keeps the origin out of the box: points with x from 5 to 7
    // give 5 to 7, not 0 to 7.
    Vector3 lo = vertices[0], hi = vertices[0];
    for (auto& v : vertices) {
        lo = Vector3::Min(lo, v);
        hi = Vector3::Max(hi, v);
    }
    _bounds.SetMinMax(lo, hi);
}

// Sums the face normals at each vertex, then normalizes. The cross product is twice as long as the
// triangle's area, so larger triangles weigh more. Vertices that share a position but not an index
// are not blended, which keeps a cube's edges hard.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3::zero());
    // Adding to i instead of subtracting from size() avoids unsigned wrap-around on an empty list.
    // One or two left-over indices are ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (auto& n : normals) n = n.normalized();
    ++_version;
}

// Makes (segments + 1) * (rings + 1) vertices, with rows running from the south pole to the north.
// With 8 segments and 4 rings that is 45 vertices and 48 triangles, since the first and last rows
// give one triangle per column instead of two.
std::shared_ptr<Mesh> Mesh::CreateSphere(float radius, int segments, int rings) {
    segments = std::max(3, segments);
    rings = std::max(2, rings);
    auto m = std::make_shared<Mesh>();
    m->name = "Sphere";
    const int cols = segments + 1;  // the seam column is doubled so u runs 0..1 without wrapping
    m->vertices.reserve(size_t(cols * (rings + 1)));
    for (int j = 0; j <= rings; ++j) {
        float v = float(j) / float(rings);
        float lat = (-90.0f + 180.0f * v) * Mathf::Deg2Rad;
        for (int i = 0; i <= segments; ++i) {
            float u = float(i) / float(segments);
            // At the poles every column meets in one point; centring u there keeps the
            // picture's top and bottom rows from twisting.
            if (j == 0 || j == rings) u = (float(i) + 0.5f) / float(segments);
            // Longitude 0, at u = 0.5, points along +X, and 90 degrees, at u = 0.75, along +Z.
            // Code that places things on the sphere must use the same axes.
            float lon = (-180.0f + 360.0f * u) * Mathf::Deg2Rad;
            Vector3 n(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
            // The cosine of 90 degrees is not exactly zero in floats, so the poles are set
            // outright to make all their vertices meet.
            if (j == 0) n = Vector3(0, -1, 0);
            if (j == rings) n = Vector3(0, 1, 0);
            m->vertices.push_back(n * radius);
            m->normals.push_back(n);
            m->uv.emplace_back(u, v);
        }
    }
    for (int j = 0; j < rings; ++j) {
        for (int i = 0; i < segments; ++i) {
            // With 8 segments a row has 9 vertices, so j = 1, i = 2 gives a = 11, b = 12, d = 20,
            // c = 21.
            uint32_t a = uint32_t(j * cols + i), b = a + 1;
            uint32_t d = uint32_t((j + 1) * cols + i), c = d + 1;
            // a bottom-left, b bottom-right, c top-right, d top-left as seen from outside:
            // a-d-c and a-c-b run clockwise from there. Pole rows lose one degenerate triangle.
            if (j != rings - 1) m->indices.insert(m->indices.end(), {a, d, c});
            if (j != 0) m->indices.insert(m->indices.end(), {a, c, b});
        }
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateShell(float radius, float lift, int segments, int rings) {
    auto m = CreateSphere(radius + lift, segments, rings);
    m->name = "Shell";
    return m;
}

// Centred on the origin and facing -Z, with uv (0, 0) at the corner of lowest x and y.
std::shared_ptr<Mesh> Mesh::CreateQuad(float w, float h) {
    auto m = std::make_shared<Mesh>();
    m->name = "Quad";
    float x = w * 0.5f, y = h * 0.5f;
    m->vertices = {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}};
    m->normals.assign(4, Vector3(0, 0, -1));
    m->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->indices = {0, 3, 2, 0, 2, 1};
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::CreateCube(float size) {
    auto m = std::make_shared<Mesh>();
    m->name = "Cube";
    float s = size * 0.5f;
    // Each face: its outward normal and two in-plane axes chosen so that (right, up) seen from
    // outside gives a clockwise a-d-c / a-c-b pair, as for the quad.
    struct Face {
        Vector3 n, r, u;
    };
    // In each row u x r equals n. A row that breaks this winds its face the other way from its
    // normal.
    const Face faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                           {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    for (auto& f : faces) {
        // Each face has four vertices of its own, 24 in all, because a corner needs a different
        // normal on each of its three faces. The second face starts at 4 and uses 4, 7, 6 and 4,
        // 6, 5.
        uint32_t base = uint32_t(m->vertices.size());
        Vector3 c = f.n * s;
        m->vertices.push_back(c - f.r * s - f.u * s);
        m->vertices.push_back(c + f.r * s - f.u * s);
        m->vertices.push_back(c + f.r * s + f.u * s);
        m->vertices.push_back(c - f.r * s + f.u * s);
        for (int k = 0; k < 4; ++k) m->normals.push_back(f.n);
        m->uv.insert(m->uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        m->indices.insert(m->indices.end(), {base, base + 3, base + 2, base, base + 2, base + 1});
    }
    m->RecalculateBounds();
    return m;
}

namespace {
struct BuiltinMeshes {
    // std::less<> lets find take the string_view without building a string.
    std::map<std::string, std::shared_ptr<Mesh>, std::less<>> meshes;
    GpuCacheEntry gpu{[this] { meshes.clear(); }};
};
}  // namespace

// Returns null, without a log line, for an unknown kind or a malformed argument. The mesh is
// shared, so editing it changes it for all holders; copy it first. The cache goes by spelling:
// "sphere" and "sphere:0.5" are separate meshes of equal size.
std::shared_ptr<Mesh> Mesh::Builtin(std::string_view name) {
    auto& cache = Engine::Current().Service<BuiltinMeshes>().meshes;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::string_view kind = name, arg;
    if (size_t colon = name.find(':'); colon != std::string_view::npos) {
        kind = name.substr(0, colon);
        arg = name.substr(colon + 1);
    }
    float radius = 0.5f;
    int segments = 0;  // a sphere's own count of columns ("sphere:R:S", S / 2 rows); 0 the default
    if (!arg.empty()) {
        const char* end = arg.data() + arg.size();
        auto [p, ec] = std::from_chars(arg.data(), end, radius);
        if (ec != std::errc() || radius <= 0) return nullptr;
        if (p != end && kind == "sphere" && *p == ':') {
            auto [q, ec2] = std::from_chars(p + 1, end, segments);
            // The count must be even because the rows are S / 2, which makes a column and a row
            // span the same angle: 64 columns and 32 rows both step by 5.625 degrees.
            if (ec2 != std::errc() || q != end || segments < 8 || segments % 2) return nullptr;
            p = q;
        }
        // Text left after the numbers refuses the whole name, so "shell:2x" gives null, as does
        // "shell:2:64", since a count is read for spheres alone.
        if (p != end) return nullptr;
    }
    std::shared_ptr<Mesh> m;
    if (kind == "sphere") {
        m = segments ? CreateSphere(radius, segments, segments / 2) : CreateSphere(radius);
    } else if (kind == "shell") {
        // The lift grows with the radius, by half a percent: radius 2 gives a shell of 2.01.
        m = CreateShell(radius, radius * 0.005f);
    } else if (kind == "quad" && arg.empty()) {
        m = CreateQuad();
    } else if (kind == "cube" && arg.empty()) {
        m = CreateCube();
    }
    if (m) cache.emplace(std::string(name), m);
    return m;
}

}  // namespace engine
