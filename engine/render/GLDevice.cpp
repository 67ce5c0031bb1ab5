// The GL ES 3 device. Everything GL lives in this file (and the context set-up and the
// multisampled target).
#include <GLES3/gl3.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MultisampleTarget.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace engine {
namespace {

// Attribute slots that GetProgram binds in every program before linking, so one vertex array
// layout works with whichever shader draws it.
constexpr GLuint kPosition = 0, kNormal = 1, kTexCoord = 2, kColor = 3;
// The last of the 16 units tracked in _lastTexture. GetProgram hands out units 0 to 14 to
// samplers, which leaves this one free for uploads.
constexpr int kUploadUnit = 15;

// The interleaved layout of static meshes and outlines: position at byte 0, normal at 12, uv at 24
// and color at 32. The attribute pointers repeat these offsets as plain numbers, so a change here
// must be made there too.
struct MeshVertex {
    Vector3 position;
    Vector3 normal;
    Vector2 uv;
    Color32 color;
};
// 12 + 12 + 8 + 4 bytes: padding or a resized member would shift the offsets, and this stops the
// build instead.
static_assert(sizeof(MeshVertex) == 36);

// An active uniform whose name is not one of the built-in u_ names. Use looks its value up in the
// material by that name on behalf of the shader.
struct Uniform {
    std::string name;
    GLint location = -1;
    GLenum type = 0;
    int unit = -1;         // samplers
    GLint texelSize = -1;  // samplers: the location of "<name>_TexelSize"
};

// A linked program with what was last sent to it. GL keeps uniform values per program, so
// remembering the material, its version and the frame generation lets Use skip values that are
// already there. A location of -1 means the shader has no such uniform.
struct Program {
    GLuint id = 0;
    GLint model = -1, view = -1, proj = -1, viewProj = -1, normal = -1, camPos = -1, time = -1, lightCount = -1,
          lightDir = -1, lightColor = -1, ambient = -1, screen = -1, invSky = -1, clip = -1;
    std::vector<Uniform> props;  // everything else: filled from the material by name
    // Compared by address and not read through, so it does not keep the material alive.
    const Material* lastMaterial = nullptr;
    uint32_t lastVersion = 0;
    // Starts at 0 while the device's generation starts at 1, so a new program gets the frame
    // uniforms on its first use.
    uint32_t frameStamp = 0;  // frame uniforms last set in this generation
    const Texture* lastMain = nullptr;
};

GLenum Compare(CompareFunction f) {
    switch (f) {
        case CompareFunction::Less:
            return GL_LESS;
        case CompareFunction::LessEqual:
            return GL_LEQUAL;
        case CompareFunction::Always:
            return GL_ALWAYS;
        case CompareFunction::Equal:
            return GL_EQUAL;
        case CompareFunction::GreaterEqual:
            return GL_GEQUAL;
        case CompareFunction::Greater:
            return GL_GREATER;
    }
    // Reached only by a value outside the enum.
    return GL_LEQUAL;
}

// What a warm-up worker's device copies from the main one: the screen's samples and colour
// format, for a warm-up target like the main device's.
struct WorkerTarget {
    int samples = 1;
    GLenum surfaceFormat = 0;
};

class GLDevice final : public RenderDevice {
public:
    GLDevice() { Init(); }

    // A device for a warm-up thread, on a context sharing the main one's objects. It touches
    // nothing of the engine's that other threads use: its programs, stand-in textures and mesh
    // are its own, and it logs nothing (errors are kept in `workerError`).
    explicit GLDevice(const WorkerTarget& target) : RenderDevice(Detached{}), _worker(true) {
        Init();
        _screenSamples = target.samples;
        _surfaceFormat = target.surfaceFormat;
        _traceVariants = false;
    }

    void Init() {
        const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        _description = std::string(v ? v : "?") + " (" + (r ? r : "?") + ")";
        glGenVertexArrays(1, &_dynVao);
        glGenBuffers(1, &_dynVbo);
        glGenBuffers(1, &_dynIbo);
        glBindVertexArray(_dynVao);
        glBindBuffer(GL_ARRAY_BUFFER, _dynVbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _dynIbo);
        glEnableVertexAttribArray(kPosition);
        glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), reinterpret_cast<void*>(0));
        glEnableVertexAttribArray(kTexCoord);
        glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(BatchVertex), reinterpret_cast<void*>(12));
        glEnableVertexAttribArray(kColor);
        glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(BatchVertex), reinterpret_cast<void*>(20));
        glVertexAttrib3f(kNormal, 0, 0, -1);
        glGenVertexArrays(1, &_emptyVao);
        glBindVertexArray(0);
        glFrontFace(GL_CW);  // front faces wind clockwise on screen (see Math.h)
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetIntegerv(GL_MAX_SAMPLES, &_maxSamples);
    }

    ~GLDevice() override {
        FinishBackgroundWarm(false);
        if (_worker) ForgetWorkerObjects();
        _skyMesh.reset();  // its GPU copy joins the garbage deleted just below
        _warmMesh.reset();
        _standIns.clear();
        BeginFrame();
        for (auto& [id, p] : _programs) glDeleteProgram(id);
        glDeleteVertexArrays(1, &_dynVao);
        glDeleteVertexArrays(1, &_emptyVao);
        if (_outlineVao) glDeleteVertexArrays(1, &_outlineVao);
        if (_outlineVbo) glDeleteBuffers(1, &_outlineVbo);
        glDeleteBuffers(1, &_dynVbo);
        glDeleteBuffers(1, &_dynIbo);
        DeleteSceneTarget();
        _screenMs.Release();
        DeleteRetained();
        DeleteWarmTarget();
    }

    bool isGL() const override { return true; }
    std::string description() const override { return _description; }

    void BeginFrame() override {
        if (_background && _background->finished.load() == int(_background->threads.size())) FinishBackgroundWarm(true);
        for (auto& [kind, slot] : _garbage) {
            switch (kind) {
                case GpuKind::Texture:
                    glDeleteTextures(1, &slot.id);
                    _sampling.erase(slot.id);
                    _storage.erase(slot.id);
                    // A deleted texture unbinds itself; forget it so its name can be bound anew.
                    for (auto& t : _lastTexture)
                        if (t == slot.id) t = 0;
                    break;
                case GpuKind::Mesh:
                    glDeleteVertexArrays(1, &slot.id);
                    glDeleteBuffers(2, slot.aux);
                    break;
                case GpuKind::Program:
                    glDeleteProgram(slot.id);
                    _programs.erase(slot.id);
                    if (_currentProgram == slot.id) _currentProgram = 0;
                    break;
                case GpuKind::Framebuffer:
                    glDeleteFramebuffers(1, &slot.id);
                    for (GLuint rb : {slot.aux[0], slot.aux[1]})
                        if (rb) glDeleteRenderbuffers(1, &rb);
                    break;
            }
        }
        _garbage.clear();
        ++_frame;
    }

    // Copies the id and the auxiliary names, which is what deletion needs. An id of 0 means
    // nothing was created, so nothing is queued.
    void QueueRelease(GpuKind kind, const GpuSlot& slot) override {
        if (slot.id) {
            GpuSlot copy;
            copy.id = slot.id;
            std::memcpy(copy.aux, slot.aux, sizeof(slot.aux));
            _garbage.emplace_back(kind, copy);
        }
    }

    // ---- targets ----

    void SetScreenSamples(int samples) override {
        _screenSamples = MultisampleTarget::SupportedSamples(samples);
        if (_screenSamples <= 1) _screenMs.Release();
        Log::Info(_screenSamples > 1 ? "multisampling: " + std::to_string(_screenSamples) + "x"
                                     : std::string("multisampling: off"));
    }
    int screenSamples() const override { return _screenSamples; }

    void BindTarget(RenderTexture* target, int w, int h) override {
        if (!target) {
            if (ScreenTargetReady(w, h))
                _screenMs.Bind();
            else
                // While a frame is kept in the retained screen, the window's drawing goes there.
                glBindFramebuffer(GL_FRAMEBUFFER, _retainedOn && _retainedFbo ? _retainedFbo : 0);
            _targetW = w;
            _targetH = h;
            return;
        }
        EnsureRenderTexture(*target);
        if (target->multisample.id) {
            glBindFramebuffer(GL_FRAMEBUFFER, target->multisample.id);
            target->multisample.uploaded = 1;  // drawn since its resolve
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer.id);
        }
        _targetW = target->width();
        _targetH = target->height();
    }

    void Resolve(RenderTexture* target) override {
        if (!target) {
            if (!_screenMs.ready() || !_screenMs.dirty) return;
            stats.resolvedPixels += int64_t(_screenMs.width()) * int64_t(_screenMs.height());
            if (!_screenMs.ResolveInto(0)) {
                // Nothing shows this frame; the next one draws straight onto the surface.
                Log::Error("multisampling: the frame could not be resolved onto the surface; drawing without it");
                DropScreenTarget();
            }
            return;
        }
        GpuSlot& ms = target->multisample;
        if (!ms.id || ms.device != id() || !ms.uploaded) return;
        ms.uploaded = 0;
        if (!MultisampleTarget::Blit(ms.id, target->framebuffer.id, target->width(), target->height()))
            Log::Error("multisampling: render texture " + std::to_string(target->width()) + "x" +
                       std::to_string(target->height()) + " could not be resolved");
    }

    void ResolveScreenRects(const std::vector<Rect>& rects) override {
        if (!_screenMs.ready() || !_screenMs.dirty) return;
        int64_t area = 0;
        if (_screenMs.ResolveRectsInto(0, rects, area)) {
            stats.resolvedPixels += area;
            return;
        }
        // Some rectangles may have landed: the whole picture puts the surface right.
        _screenMs.dirty = true;
        Resolve(nullptr);
    }

    // The rectangle is remembered because Clear limits itself to it.
    void SetViewport(int x, int y, int w, int h) override {
        glViewport(x, y, w, h);
        _vp[0] = x;
        _vp[1] = y;
        _vp[2] = w;
        _vp[3] = h;
    }

    void SetScissor(const Rect* r) override {
        if (!r) {
            RestoreScissor();
            return;
        }
        int x0 = int(std::floor(r->xMin())), y0 = int(std::floor(r->yMin()));
        int x1 = int(std::ceil(r->xMax())), y1 = int(std::ceil(r->yMax()));
        ScissorTo(x0, y0, x1, y1);
    }

    void SetClip(const Rect* r) override {
        _clipOn = r != nullptr;
        if (r) {
            _clip[0] = int(std::floor(r->xMin()));
            _clip[1] = int(std::floor(r->yMin()));
            _clip[2] = int(std::ceil(r->xMax()));
            _clip[3] = int(std::ceil(r->yMax()));
        }
        RestoreScissor();
    }

    void Clear(bool color, bool depth, Color c) override {
        if (!color && !depth) return;
        ScissorTo(_vp[0], _vp[1], _vp[0] + _vp[2], _vp[1] + _vp[3]);
        GLbitfield bits = 0;
        if (color) {
            glClearColor(c.r, c.g, c.b, c.a);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if (depth) {
            SetDepthWrite(true);
            glClearDepthf(1.0f);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        glClear(bits);
        RestoreScissor();
    }

    void SetFrameUniforms(const FrameUniforms& u) override {
        // Stores the values and starts a new generation without calling GL. Use sends them to a
        // program when its stamp is behind, so programs not drawn with cost nothing.
        _frameUniforms = u;
        ++_uniformGeneration;
    }

    // ---- draws ----

    void DrawMesh(Mesh& mesh, int subMesh, Material& material, const Matrix4x4& model) override {
        if (mesh.vertices.empty() || mesh.indices.empty()) return;
        Program* p = Use(material, nullptr, VertexInput::Mesh);
        if (!p) return;
        EnsureMesh(mesh);
        SetModel(*p, model);
        SubMesh sm = mesh.GetSubMesh(subMesh);
        if (sm.indexCount <= 0) return;
        // A mirroring scale turns the winding on screen; the outside stays the outside.
        const bool mirrored = Mirrored(model);
        if (mirrored) glFrontFace(GL_CCW);
        glBindVertexArray(mesh.gpu.id);
        glDrawElements(GL_TRIANGLES, sm.indexCount, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(uintptr_t(sm.indexStart) * sizeof(uint32_t)));
        if (mirrored) glFrontFace(GL_CW);
        Drawn();
        ++stats.drawCalls;
        stats.triangles += sm.indexCount / 3;
    }

    // Fills the shared batch buffers; DrawDynamic then draws ranges of them, so this has to come
    // first. With empty input the previous contents stay.
    void UploadDynamic(const std::vector<BatchVertex>& v, const std::vector<uint32_t>& idx) override {
        if (v.empty() || idx.empty()) return;
        glBindVertexArray(_dynVao);
        glBindBuffer(GL_ARRAY_BUFFER, _dynVbo);
        // Orphaning: a fresh store each time, so the driver never waits on last frame's draws.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(BatchVertex)), v.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * sizeof(uint32_t)), idx.data(), GL_STREAM_DRAW);
    }

    void DrawDynamic(int first, int count, Material& material, Texture* mainTexture) override {
        if (count <= 0) return;
        Program* p = Use(material, mainTexture, VertexInput::Batches);
        if (!p) return;
        SetModel(*p, Matrix4x4::identity());
        glBindVertexArray(_dynVao);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(uintptr_t(first) * sizeof(uint32_t)));
        Drawn();
        ++stats.drawCalls;
        stats.triangles += count / 3;
    }

    void DrawSkybox(Material& material) override {
        Program* p = Use(material, nullptr, VertexInput::Mesh);
        if (!p) return;
        if (!_skyMesh) _skyMesh = SkySphere();
        EnsureMesh(*_skyMesh);
        glBindVertexArray(_skyMesh->gpu.id);
        glDrawElements(GL_TRIANGLES, GLsizei(_skyMesh->indices.size()), GL_UNSIGNED_INT, nullptr);
        Drawn();
        ++stats.drawCalls;
        stats.triangles += int(_skyMesh->indices.size() / 3);
    }

    // A unit sphere seen from inside whose texture coordinates are the equirectangular sky's:
    // longitude 0 (straight ahead, +Z) at u 0.5, -90 (-X) at u 0.25, the north pole at v 1.
    // The fragment shader then only reads the picture; the doubled seam column keeps u from
    // wrapping inside a triangle. 64 x 32 cells bend the picture less than a tenth of a texel.
    static std::shared_ptr<Mesh> SkySphere() {
        constexpr int kCols = 64, kRows = 32;
        auto m = std::make_shared<Mesh>();
        m->name = "Sky";
        for (int j = 0; j <= kRows; ++j) {
            const float v = float(j) / float(kRows);
            // v from 0 to 1 maps to latitudes from -90 to +90 degrees, so row 0 is the south pole.
            const float lat = (v - 0.5f) * Mathf::PI;
            for (int i = 0; i <= kCols; ++i) {
                float u = float(i) / float(kCols);
                // Every column meets at a pole: the pole's u is the middle of its cell.
                if (j == 0 || j == kRows) u = (float(i) + 0.5f) / float(kCols);
                // For example u = 0.25 gives -90 degrees, and on the equator the point (-1, 0, 0).
                const float lng = (u - 0.5f) * 2.0f * Mathf::PI;
                m->vertices.emplace_back(std::cos(lat) * std::sin(lng), std::sin(lat), std::cos(lat) * std::cos(lng));
                m->uv.emplace_back(u, v);
            }
        }
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kCols; ++i) {
                // A row holds 65 vertices, so the cell at j = 1, i = 2 has a = 67, b = 68, d = 132
                // and c = 133.
                const uint32_t a = uint32_t(j * (kCols + 1) + i), b = a + 1;
                const uint32_t d = a + uint32_t(kCols + 1), c = d + 1;
                // Two triangles a cell. In the first and last rows one of the two has both pole
                // vertices as corners and collapses to zero area.
                m->indices.insert(m->indices.end(), {a, d, c, a, c, b});
            }
        return m;
    }

    void DrawOutline(Mesh& mesh, int subMesh, const Matrix4x4& model, Color color, float width) override {
        if (!_outline) {
            _outline = std::make_shared<Material>("Hidden/Outline");
            if (!_outline->shader()) return;
        }
        if (mesh.vertices.empty() || mesh.normals.size() != mesh.vertices.size()) return;
        const OutlineEdges& edges = EdgesOf(mesh, subMesh);
        // Where the camera is, seen from the mesh: a face turned towards it is a front face.
        const Matrix4x4 toLocal = model.inverse();
        const bool ortho = _frameUniforms.orthographic;
        const Vector3 eye = toLocal.MultiplyPoint3x4(_frameUniforms.cameraPos);
        const Vector3 look = toLocal.MultiplyVector(_frameUniforms.view.inverse().MultiplyVector(Vector3(0, 0, 1)));
        auto front = [&](uint32_t f) {
            if (f == kNoFace) return false;
            const Vector3 toEye = ortho ? -look : eye - edges.faceCentre[f];
            return Vector3::Dot(edges.faceNormal[f], toEye) > 0;
        };
        // The silhouette: edges between a face turned towards the camera and one turned away
        // (or none). Each becomes a quad whose outer side the shader pushes out; neighbouring
        // quads share their corners' normals, so the strip has no gaps.
        _outlineVerts.clear();
        for (const OutlineEdge& e : edges.edges) {
            if (front(e.f0) == front(e.f1)) continue;
            MeshVertex in0{mesh.vertices[e.a], mesh.normals[e.a], {0, 0}, {255, 255, 255, 255}};
            MeshVertex in1{mesh.vertices[e.b], mesh.normals[e.b], {0, 0}, {255, 255, 255, 255}};
            MeshVertex out0 = in0, out1 = in1;
            out0.uv.x = out1.uv.x = 1;
            _outlineVerts.insert(_outlineVerts.end(), {in0, in1, out1, in0, out1, out0});
        }
        if (_outlineVerts.empty()) return;
        _outline->SetColor("_GlowColor", color);
        _outline->SetFloat("_GlowWidth", width);
        Program* p = Use(*_outline, nullptr, VertexInput::Outline);
        if (!p) return;
        SetModel(*p, model);
        UploadOutline(_outlineVerts);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(_outlineVerts.size()));
        Drawn();
        ++stats.drawCalls;
        stats.triangles += int(_outlineVerts.size() / 3);
    }

    void UploadOutline(const std::vector<MeshVertex>& verts) {
        if (!_outlineVao) {
            glGenVertexArrays(1, &_outlineVao);
            glGenBuffers(1, &_outlineVbo);
            glBindVertexArray(_outlineVao);
            glBindBuffer(GL_ARRAY_BUFFER, _outlineVbo);
            glEnableVertexAttribArray(kPosition);
            glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(0));
            glEnableVertexAttribArray(kNormal);
            glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
            glEnableVertexAttribArray(kTexCoord);
            glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
        }
        glBindVertexArray(_outlineVao);
        glBindBuffer(GL_ARRAY_BUFFER, _outlineVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(MeshVertex)), verts.data(), GL_STREAM_DRAW);
    }

    // The largest uint32_t, which no real face index reaches.
    static constexpr uint32_t kNoFace = ~0u;
    struct OutlineEdge {
        uint32_t a, b;    // vertex indices
        uint32_t f0, f1;  // the faces on either side; kNoFace on an open edge
    };
    // Cached edge data for one submesh. The first four fields are the key; faceNormal and
    // faceCentre are parallel lists indexed by the edges' f0 and f1.
    struct OutlineEdges {
        const Mesh* mesh = nullptr;
        uint32_t version = 0;
        int subMesh = -1;
        size_t vertexCount = 0;
        std::vector<OutlineEdge> edges;
        std::vector<Vector3> faceNormal, faceCentre;
    };

    // The edges of a mesh's faces, kept while the mesh is unchanged. Vertices at the same
    // place are one (a sphere's seam column and its poles are doubled in the vertex list), so
    // a closed mesh has no open edge at its seams.
    const OutlineEdges& EdgesOf(Mesh& mesh, int subMesh) {
        // The mesh's address, version, submesh and vertex count must all match for an entry to be
        // reused.
        for (auto& c : _edgeCache)
            if (c.mesh == &mesh && c.version == mesh.version() && c.subMesh == subMesh &&
                c.vertexCount == mesh.vertices.size())
                return c;
        // At most four entries, with the oldest built dropped first. The reference returned points
        // into this vector, so it holds only until the next call that adds an entry.
        if (_edgeCache.size() >= 4) _edgeCache.erase(_edgeCache.begin());
        OutlineEdges& c = _edgeCache.emplace_back();
        c.mesh = &mesh;
        c.version = mesh.version();
        c.subMesh = subMesh;
        c.vertexCount = mesh.vertices.size();
        // Places closer than a millionth of the mesh's size are one: a seam's two columns are
        // computed from -180 and +180 degrees and differ in their last bits.
        const Bounds bounds = mesh.bounds();
        // The tiny floor keeps the division below finite for a mesh whose vertices all share one
        // point.
        const float size = std::max({bounds.extents.x, bounds.extents.y, bounds.extents.z, 1e-20f});
        const float perUnit = 1e6f / size;
        auto cell = [&](const Vector3& v) {
            // Rounds a coordinate to a grid and keeps 21 bits, which span about ±1,048,576. For a
            // mesh centred on its origin the coordinates reach ±1,000,000 and fit; -1,000,000 is
            // stored as 1,097,152.
            auto q = [&](float x) { return uint64_t(int64_t(std::llround(double(x) * perUnit)) & 0x1FFFFF); };
            // Three 21-bit fields make a 63-bit key, one for each grid cell.
            return q(v.x) << 42 | q(v.y) << 21 | q(v.z);
        };
        std::unordered_map<uint64_t, uint32_t> weldOf;
        std::vector<uint32_t> weld(mesh.vertices.size());
        // emplace keeps the first entry of a cell, so every vertex maps to the lowest index found
        // at its place.
        for (uint32_t i = 0; i < weld.size(); ++i) weld[i] = weldOf.emplace(cell(mesh.vertices[i]), i).first->second;
        std::unordered_map<uint64_t, size_t> edgeOf;
        const SubMesh sm = mesh.GetSubMesh(subMesh);
        // The bound drops a trailing group of fewer than three indices.
        for (int t = 0; t + 2 < sm.indexCount; t += 3) {
            const uint32_t* tri = &mesh.indices[size_t(sm.indexStart + t)];
            const uint32_t f = uint32_t(c.faceNormal.size());
            // Summing the corner normals gives the side the face looks to, whichever way its
            // indices wind. The length is irrelevant to the sign test in DrawOutline.
            const Vector3 n = mesh.normals[tri[0]] + mesh.normals[tri[1]] + mesh.normals[tri[2]];
            c.faceNormal.push_back(n);
            c.faceCentre.push_back((mesh.vertices[tri[0]] + mesh.vertices[tri[1]] + mesh.vertices[tri[2]]) / 3.0f);
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = tri[k], b = tri[(k + 1) % 3];
                uint32_t wa = weld[a], wb = weld[b];
                if (wa == wb) continue;  // a collapsed edge, at a pole
                // The smaller index goes in the high half, so both directions give one key: 3 to 7
                // and 7 to 3 are the same edge. Neighbouring faces usually walk their shared edge
                // in opposite directions.
                const uint64_t key = wa < wb ? (uint64_t(wa) << 32 | wb) : (uint64_t(wb) << 32 | wa);
                // The value is the position the edge would take in the list. If the key is new the
                // edge is appended there; otherwise this face becomes its second side. A third
                // face on the same edge is ignored.
                auto [it, added] = edgeOf.emplace(key, c.edges.size());
                if (added)
                    c.edges.push_back({a, b, f, kNoFace});
                else if (c.edges[it->second].f1 == kNoFace)
                    c.edges[it->second].f1 = f;
            }
        }
        return c;
    }

    // ---- scene target, ambient occlusion, post ----

    bool BeginSceneTarget(int w, int h) override {
        if (w <= 0 || h <= 0) return false;
        if (w != _sceneW || h != _sceneH || !_sceneFbo) {
            DeleteSceneTarget();
            _sceneW = w;
            _sceneH = h;
            glGenTextures(1, &_sceneColor);
            BindForUpload(_sceneColor);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            SetSampling(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
            glGenTextures(1, &_sceneDepth);
            BindForUpload(_sceneDepth);
            // Depth is a texture rather than a renderbuffer so that ambient occlusion can sample
            // it. It uses nearest sampling because GL ES 3 does not filter plain depth values.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
            SetSampling(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
            glGenFramebuffers(1, &_sceneFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _sceneColor, 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _sceneDepth, 0);
            bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            // The same colour without the depth: ambient occlusion samples depth while it writes.
            glGenFramebuffers(1, &_sceneColorOnly);
            glBindFramebuffer(GL_FRAMEBUFFER, _sceneColorOnly);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _sceneColor, 0);
            ok = ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            // The texture names have changed, so the record of bindings is emptied and the next
            // draws bind their textures again.
            _lastTexture.fill(0);
            if (!ok) {
                Log::Error("render: the scene target is not supported here; features and post-processing are off");
                // Leaves _sceneFbo at 0, which makes AmbientOcclusion and EndSceneTarget return at
                // once.
                DeleteSceneTarget();
                return false;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
        SetViewport(0, 0, w, h);
        return true;
    }

    void AmbientOcclusion(float radius, float intensity) override {
        if (!_sceneFbo) return;
        if (!_ssao) {
            _ssao = std::make_shared<Material>("Hidden/SSAO");
            if (!_ssao->shader()) return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, _sceneColorOnly);
        _ssao->SetFloat("_Radius", radius);
        _ssao->SetFloat("_Intensity", intensity);
        Program* p = Use(*_ssao, nullptr, VertexInput::FullScreen);
        if (p) {
            BindRaw(p, "_Depth", _sceneDepth);
            glBindVertexArray(_emptyVao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            Drawn();
            ++stats.drawCalls;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, _sceneFbo);
    }

    void EndSceneTarget(RenderTexture* target, int tw, int th, int vx, int vy, int vw, int vh,
                        const PostParams* post) override {
        if (!_sceneFbo) return;
        BindTarget(target, tw, th);
        SetViewport(vx, vy, vw, vh);
        auto& mat = post ? _post : _blit;
        if (!mat) mat = std::make_shared<Material>(post ? "Hidden/Post" : "Hidden/Blit");
        if (!mat->shader()) return;
        if (post) {
            mat->SetFloat("_Exposure", post->exposure);
            mat->SetFloat("_Contrast", post->contrast);
            mat->SetFloat("_Saturation", post->saturation);
            mat->SetFloat("_Vignette", post->vignette);
        }
        Program* p = Use(*mat, nullptr, VertexInput::FullScreen);
        if (!p) return;
        BindRaw(p, "_Source", _sceneColor);
        glBindVertexArray(_emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Drawn();
        ++stats.drawCalls;
    }

    void Finish() override { glFinish(); }

    // ---- the retained screen ----

    bool BeginRetained(int w, int h) override {
        if (w <= 0 || h <= 0) return false;
        // A multisampled screen keeps its pixels from frame to frame: it is the retained screen,
        // and its resolve when the frame is shown is the copy to the window. It keeps what is
        // drawn after the frame too (the UI), so that must redraw only the same rectangles.
        _retainedInScreenMs = ScreenTargetReady(w, h);
        if (_retainedInScreenMs) {
            _retainedOn = true;
            return true;
        }
        if (_retainedBroken) return false;
        if (w != _retainedW || h != _retainedH || !_retainedFbo) {
            DeleteRetained();
            _retainedW = w;
            _retainedH = h;
            glGenRenderbuffers(2, _retainedRb);
            glBindRenderbuffer(GL_RENDERBUFFER, _retainedRb[0]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
            glBindRenderbuffer(GL_RENDERBUFFER, _retainedRb[1]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glGenFramebuffers(1, &_retainedFbo);
            glBindFramebuffer(GL_FRAMEBUFFER, _retainedFbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _retainedRb[0]);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _retainedRb[1]);
            const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (!ok) {
                Log::Error("render: the retained screen is not supported here; every change redraws the whole frame");
                _retainedBroken = true;
                DeleteRetained();
                return false;
            }
        }
        _retainedOn = true;
        return true;
    }

    bool RetainedKeepsLaterDrawing() const override { return _retainedInScreenMs; }

    bool EndRetained() override {
        if (!_retainedOn) return false;
        _retainedOn = false;
        SetClip(nullptr);
        if (_retainedInScreenMs) return true;
        // An error left by an earlier draw is not the copy's.
        while (glGetError() != GL_NO_ERROR) {
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, _retainedFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, _retainedW, _retainedH, 0, 0, _retainedW, _retainedH, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (glGetError() != GL_NO_ERROR) {
            // A window whose pixels cannot take a copy (a multisampled one, for one).
            Log::Error(
                "render: the retained screen cannot be copied to the window; every change redraws the whole frame");
            _retainedBroken = true;
            DeleteRetained();
            return false;
        }
        return true;
    }

    bool ReadPixels(RenderTexture* src, int x, int y, int w, int h, Image& out) override {
        if (w <= 0 || h <= 0) return false;
        // Samples cannot be read: what is read is the picture they resolve to.
        Resolve(src);
        if (src) {
            if (src->framebuffer.device != id()) return false;  // never drawn into
            glBindFramebuffer(GL_FRAMEBUFFER, src->framebuffer.id);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        out.width = w;
        out.height = h;
        out.pixels.resize(size_t(w) * size_t(h) * 4);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
        return glGetError() == GL_NO_ERROR;
    }

private:
    // ---- resources ----

    // Creation and uploads use a unit no sampler is given, so they never disturb bindings.
    void BindForUpload(GLuint tex) {
        glActiveTexture(GL_TEXTURE0 + kUploadUnit);
        glBindTexture(GL_TEXTURE_2D, tex);
        // Recorded so the cache stays true. The active unit is left at 15, which is harmless to
        // BindUnit because it selects its own unit before binding.
        _lastTexture[kUploadUnit] = tex;
    }

    // Acts on the texture bound to the active unit, so BindForUpload has to come first.
    void SetSampling(GLint minF, GLint magF, GLint wrap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minF);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magF);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }

    // The screen's multisampled target at this size, made on first use. A driver that cannot
    // make one, or cannot resolve it onto this surface, is asked once; the screen is then drawn
    // without multisampling, and the log says so.
    bool ScreenTargetReady(int w, int h) {
        if (_screenSamples <= 1 || _screenMsFailed) return false;
        if (_screenMs.ready() && _screenMs.width() == w && _screenMs.height() == h) return true;
        if (!_surfaceFormat) _surfaceFormat = FramebufferColorFormat(0);
        const bool fresh = !_screenMs.ready();
        if (!_screenMs.Ensure(w, h, _screenSamples, _surfaceFormat)) {
            Log::Error("multisampling: no " + std::to_string(_screenSamples) + "x target of " + std::to_string(w) +
                       "x" + std::to_string(h) + " here; drawing without it");
            DropScreenTarget();
            return false;
        }
        if (fresh) {
            // A trial resolve before anything is drawn: a surface whose format the blit refuses
            // is found now, not as a lost frame.
            _screenMs.dirty = true;
            if (!_screenMs.ResolveInto(0)) {
                Log::Error("multisampling: this surface does not take a resolved frame; drawing without it");
                DropScreenTarget();
                return false;
            }
        }
        return true;
    }

    void DropScreenTarget() {
        _screenMs.Release();
        _screenMsFailed = true;
        _screenSamples = 1;
    }

    // Scissors to the rectangle within the clip, if any.
    void ScissorTo(int x0, int y0, int x1, int y1) {
        if (_clipOn) {
            x0 = std::max(x0, _clip[0]);
            y0 = std::max(y0, _clip[1]);
            x1 = std::min(x1, _clip[2]);
            y1 = std::min(y1, _clip[3]);
        }
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }

    // Back to drawing everywhere, or everywhere inside the clip.
    void RestoreScissor() {
        if (_clipOn) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(_clip[0], _clip[1], std::max(0, _clip[2] - _clip[0]), std::max(0, _clip[3] - _clip[1]));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }

    void DeleteRetained() {
        if (_retainedFbo) glDeleteFramebuffers(1, &_retainedFbo);
        if (_retainedRb[0]) glDeleteRenderbuffers(2, _retainedRb);
        _retainedFbo = 0;
        _retainedRb[0] = _retainedRb[1] = 0;
        _retainedW = _retainedH = 0;
        _retainedOn = false;
    }

    // The names are zeroed after deletion, so calling it again, or before a target exists, does
    // nothing. GL unbinds deleted textures, hence the emptied record.
    void DeleteSceneTarget() {
        if (_sceneFbo) glDeleteFramebuffers(1, &_sceneFbo);
        if (_sceneColorOnly) glDeleteFramebuffers(1, &_sceneColorOnly);
        if (_sceneColor) glDeleteTextures(1, &_sceneColor);
        if (_sceneDepth) glDeleteTextures(1, &_sceneDepth);
        _sceneFbo = _sceneColorOnly = _sceneColor = _sceneDepth = 0;
        _sceneW = _sceneH = 0;
        _lastTexture.fill(0);
    }

    GLuint EnsureTexture(Texture& t) {
        if (auto* rt = dynamic_cast<RenderTexture*>(&t)) {
            // Sampled before its camera drew: an empty target until then.
            EnsureRenderTexture(*rt);
            return rt->gpu.id;
        }
        const bool mine = t.gpu.device == id();
        if (mine && t.gpu.uploaded == t.version()) return t.gpu.id;
        if (!t.hasPixels() && (mine || !t.ReloadPixels())) {
            if (mine) return t.gpu.id;  // changed after its pixels were dropped: keep the old copy
            if (_missingLogged.insert(&t).second)
                Log::Error("texture " + t.name +
                           " has no pixels left to upload to this context (it was uploaded to an earlier one)");
            return 0;
        }
        if (!mine) {
            t.gpu = GpuSlot();
            glGenTextures(1, &t.gpu.id);
            t.gpu.device = id();
            t.ClearDirty();
            t.Apply();  // whole upload
        }
        BindForUpload(t.gpu.id);
        const bool alpha = t.format() == TextureFormat::Alpha8, gray = t.format() == TextureFormat::Gray8;
        const bool rgb565 = t.format() == TextureFormat::RGB565;
        const GLenum internal = alpha || gray ? GL_R8 : rgb565 ? GL_RGB565 : GL_RGBA8;
        const GLenum format = alpha || gray ? GL_RED : rgb565 ? GL_RGB : GL_RGBA;
        const GLenum type = rgb565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE;
        // Rows of one-byte pixels are packed, not padded to four bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (t.dirtyAll() || t.gpu.uploaded == 0) {
            const bool mips = t.mipmaps && t.filterMode == FilterMode::Trilinear;
            // Levels left out from the top: the chain is needed on the CPU to start lower down.
            std::vector<std::vector<uint8_t>> built;
            const std::vector<std::vector<uint8_t>>* chain = &t.mipLevels();
            size_t drop = 0;
            // A picture's chain comes with its decode; anything else (stand-ins, atlases drawn
            // into) gets one built here. Not generated by the driver: that compiles a blit for
            // each format in each context, tens of milliseconds under a software rasterizer.
            if (mips && chain->empty() && !t.pixels().empty()) {
                built = rgb565 ? BuildMipChainRgb565(t.pixels().data(), t.width(), t.height())
                               : BuildMipChain(t.pixels().data(), t.width(), t.height(), t.bytesPerPixel());
                chain = &built;
            }
            if (mips && t.droppedLevels > 0 && !chain->empty()) drop = std::min(size_t(t.droppedLevels), chain->size());
            int w0 = t.width(), h0 = t.height();
            for (size_t i = 0; i < drop; ++i) {
                w0 = std::max(1, w0 / 2);
                h0 = std::max(1, h0 / 2);
            }
            // Storage for every level at once: given level 0 alone, the driver first makes room
            // for that level and then, when the chain completes, for the whole chain and copies
            // level 0 across, so a large picture briefly cost its size twice over in the driver.
            // Only the levels sampled are made (an atlas that stops early makes no more).
            int levels = 1;
            if (mips) {
                for (int w = w0, h = h0; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) ++levels;
                if (t.maxMipLevel >= 0) levels = std::min(levels, t.maxMipLevel + 1);
                if (!chain->empty()) levels = std::min(levels, int(chain->size() - drop) + 1);
            }
            GLuint& name = t.gpu.id;
            const uint64_t shape =
                uint64_t(internal) << 40 | uint64_t(levels) << 32 | uint64_t(w0) << 16 | uint64_t(h0);
            if (auto st = _storage.find(name); st != _storage.end() && st->second != shape) {
                // Storage is immutable: a picture uploaded anew at another shape gets a new name.
                glDeleteTextures(1, &name);
                _storage.erase(st);
                _sampling.erase(name);
                for (auto& bound : _lastTexture)
                    if (bound == name) bound = 0;
                glGenTextures(1, &name);
                BindForUpload(name);
            }
            if (_storage.emplace(name, shape).second) glTexStorage2D(GL_TEXTURE_2D, levels, internal, w0, h0);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w0, h0, format, type,
                            drop > 0 ? (*chain)[drop - 1].data() : t.pixels().data());
            GLint minF = t.filterMode == FilterMode::Point ? GL_NEAREST : (mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            SetSampling(minF, t.filterMode == FilterMode::Point ? GL_NEAREST : GL_LINEAR,
                        t.wrapMode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
            if (mips && t.maxMipLevel >= 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t.maxMipLevel);
            _sampling[t.gpu.id] = SamplingKey(int(t.format()), t.filterMode == FilterMode::Point ? 0 : (mips ? 2 : 1),
                                              t.wrapMode == TextureWrapMode::Repeat, mips && t.maxMipLevel >= 0, w0, h0,
                                              !mips || (w0 == 1 && h0 == 1) || t.maxMipLevel == 0);
            if (alpha) {
                // Glyph coverage reads as white with that alpha, so text shares the sprite path.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
            } else if (gray) {
                // A grey picture reads as it did decoded to RGBA: grey in colour, opaque.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
            }
            if (mips && levels > 1) {
                const auto& chainLevels = *chain;
                if (!chainLevels.empty()) {
                    int w = w0, h = h0;
                    // Only the levels sampled (storage was made for those).
                    for (size_t i = drop; i < chainLevels.size() && int(i + 1 - drop) < levels; ++i) {
                        w = std::max(1, w / 2);
                        h = std::max(1, h / 2);
                        glTexSubImage2D(GL_TEXTURE_2D, GLint(i + 1 - drop), 0, 0, w, h, format, type,
                                        chainLevels[i].data());
                    }
                } else if (w0 > 1 || h0 > 1) {
                    glGenerateMipmap(GL_TEXTURE_2D);  // no pixels here to build levels from
                }
            }
        } else if (!t.dirty.empty()) {
            const auto& d = t.dirty;
            glPixelStorei(GL_UNPACK_ROW_LENGTH, t.width());
            const uint8_t* base =
                t.pixels().data() + (size_t(d.y0) * size_t(t.width()) + size_t(d.x0)) * size_t(t.bytesPerPixel());
            glTexSubImage2D(GL_TEXTURE_2D, 0, d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0, format, type, base);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            if (t.mipmaps && t.filterMode == FilterMode::Trilinear) {
                if (rgb565 || t.droppedLevels > 0)
                    glGenerateMipmap(GL_TEXTURE_2D);
                else
                    UploadMipRegion(t, d.x0, d.y0, d.x1, d.y1, format, type);
            }
        }
        t.ClearDirty();
        t.gpu.uploaded = t.version();
        ++stats.textureUploads;
        t.DropPixelsAfterUpload();
        return t.gpu.id;
    }

    // The levels below a changed rectangle of level 0, each pixel the average of its block of
    // level 0 (the box filter of the chain, for sides that are powers of two).
    static void UploadMipRegion(const Texture& t, int x0, int y0, int x1, int y1, GLenum format, GLenum type) {
        const int bpp = t.bytesPerPixel(), w0 = t.width(), h0 = t.height();
        const uint8_t* src = t.pixels().data();
        int levels = 0;
        for (int w = w0, h = h0; w > 1 || h > 1; w = std::max(1, w / 2), h = std::max(1, h / 2)) ++levels;
        if (t.maxMipLevel >= 0) levels = std::min(levels, t.maxMipLevel);
        std::vector<uint8_t> out;
        for (int level = 1; level <= levels; ++level) {
            const int side = 1 << level, lw = std::max(1, w0 >> level), lh = std::max(1, h0 >> level);
            const int lx0 = std::min(x0 >> level, lw - 1), ly0 = std::min(y0 >> level, lh - 1);
            const int lx1 = std::min(lw, (x1 + side - 1) >> level), ly1 = std::min(lh, (y1 + side - 1) >> level);
            if (lx1 <= lx0 || ly1 <= ly0) continue;
            out.resize(size_t(lx1 - lx0) * size_t(ly1 - ly0) * size_t(bpp));
            uint8_t* o = out.data();
            for (int y = ly0; y < ly1; ++y)
                for (int x = lx0; x < lx1; ++x)
                    for (int c = 0; c < bpp; ++c) {
                        uint32_t sum = 0;
                        for (int j = 0; j < side; ++j) {
                            const uint8_t* row =
                                src + size_t(std::min(y * side + j, h0 - 1)) * size_t(w0) * size_t(bpp);
                            for (int i = 0; i < side; ++i)
                                sum += row[size_t(std::min(x * side + i, w0 - 1)) * size_t(bpp) + size_t(c)];
                        }
                        *o++ = uint8_t((sum + uint32_t(side * side / 2)) / uint32_t(side * side));
                    }
            glTexSubImage2D(GL_TEXTURE_2D, level, lx0, ly0, lx1 - lx0, ly1 - ly0, format, type, out.data());
        }
    }

    void EnsureRenderTexture(RenderTexture& rt) {
        if (rt.framebuffer.device == id() && rt.gpu.device == id()) {
            // Sampled (or read) after a camera drew into its samples: resolve first.
            if (rt.multisample.uploaded) Resolve(&rt);
            return;
        }
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        rt.gpu = GpuSlot();
        rt.framebuffer = GpuSlot();
        rt.multisample = GpuSlot();
        if (rt.antiAliasing > 1) {
            int samples = 1;
            while (samples * 2 <= rt.antiAliasing && samples * 2 <= _maxSamples) samples *= 2;
            MultisampleTarget ms;
            if (samples > 1 && ms.Ensure(rt.width(), rt.height(), samples, GL_RGBA8)) {
                rt.multisample.id = ms.framebuffer();
                rt.multisample.aux[0] = ms.colorBuffer();
                rt.multisample.aux[1] = ms.depthBuffer();
                rt.multisample.device = id();
                ms.Forget();
            } else if (_msTextureLogged.insert(rt.antiAliasing).second) {
                Log::Warning("multisampling: render textures get no " + std::to_string(rt.antiAliasing) +
                             "x here; drawn without it");
            }
        }
        glGenTextures(1, &rt.gpu.id);
        BindForUpload(rt.gpu.id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rt.width(), rt.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        SetSampling(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
        _sampling[rt.gpu.id] = SamplingKey(0, 1, false, false, rt.width(), rt.height(), true);
        rt.gpu.device = id();
        rt.gpu.uploaded = rt.version();
        glGenFramebuffers(1, &rt.framebuffer.id);
        glBindFramebuffer(GL_FRAMEBUFFER, rt.framebuffer.id);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rt.gpu.id, 0);
        // With samples the camera's depth lives beside them; the resolved picture needs none.
        if (rt.hasDepth() && !rt.multisample.id) {
            glGenRenderbuffers(1, &rt.framebuffer.aux[0]);
            glBindRenderbuffer(GL_RENDERBUFFER, rt.framebuffer.aux[0]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, rt.width(), rt.height());
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rt.framebuffer.aux[0]);
        }
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            Log::Error("render texture " + std::to_string(rt.width()) + "x" + std::to_string(rt.height()) +
                       " is not usable here");
        rt.framebuffer.device = id();
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    }

    // Uploads the mesh when its version has moved on. It leaves the mesh's vertex array bound only
    // when it uploads, so the draw methods bind it themselves afterwards.
    void EnsureMesh(Mesh& m) {
        if (m.gpu.device == id() && m.gpu.uploaded == m.version()) return;
        // Vertex array and buffers are created once per device; a changed mesh refills the same
        // buffers and the attribute layout stands.
        if (m.gpu.device != id()) {
            m.gpu = GpuSlot();
            glGenVertexArrays(1, &m.gpu.id);
            glGenBuffers(2, m.gpu.aux);
            m.gpu.device = id();
            glBindVertexArray(m.gpu.id);
            glBindBuffer(GL_ARRAY_BUFFER, m.gpu.aux[0]);
            // Recorded in the vertex array. That is why the other branch binds just the vertex
            // buffer, yet the index upload below reaches the right one.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.gpu.aux[1]);
            glEnableVertexAttribArray(kPosition);
            glVertexAttribPointer(kPosition, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(0));
            glEnableVertexAttribArray(kNormal);
            glVertexAttribPointer(kNormal, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(12));
            glEnableVertexAttribArray(kTexCoord);
            glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
            glEnableVertexAttribArray(kColor);
            glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                                  reinterpret_cast<void*>(32));
        } else {
            glBindVertexArray(m.gpu.id);
            glBindBuffer(GL_ARRAY_BUFFER, m.gpu.aux[0]);
        }
        std::vector<MeshVertex> v(m.vertices.size());
        for (size_t i = 0; i < v.size(); ++i) {
            v[i].position = m.vertices[i];
            // Attribute lists may be shorter than the positions. Missing normals and uvs become
            // zero and missing colors white, which changes nothing when multiplied.
            v[i].normal = i < m.normals.size() ? m.normals[i] : Vector3::zero();
            v[i].uv = i < m.uv.size() ? m.uv[i] : Vector2::zero();
            v[i].color = i < m.colors.size() ? m.colors[i] : Color32(255, 255, 255, 255);
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(MeshVertex)), v.data(), GL_STATIC_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                     GL_STATIC_DRAW);
        m.gpu.uploaded = m.version();
    }

    // Compiles and links ahead of the first draw, which then finds the program ready. False if the
    // build fails.
    bool Prepare(Shader& shader) override { return GetProgram(shader) != nullptr; }

    bool Warm(Shader& shader, const ProgramVariant& variant) override {
        if (!GetProgram(shader)) return false;
        return WarmWith(Shader::Find(shader.name()), variant, true);
    }

    // The warm-up draw of `variant`; with `draw` false, everything up to the draw and no draw:
    // the variant is noted as known (its code is in the driver's cache, put there by a worker),
    // and nothing of the frame's own geometry is touched, so it may run between a frame's draws.
    bool WarmWith(const std::shared_ptr<Shader>& sh, const ProgramVariant& variant, bool draw) {
        if (!sh || !GetProgram(*sh)) return false;
        if (!WarmTargetReady()) return true;  // built; its first real draw compiles the rest
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        const int vp[4] = {_vp[0], _vp[1], _vp[2], _vp[3]};
        const FrameUniforms frame = _frameUniforms;
        const bool clipOn = _clipOn;
        glBindFramebuffer(GL_FRAMEBUFFER, _warmFbo);
        SetViewport(0, 0, 1, 1);
        _clipOn = false;
        RestoreScissor();
        // Identity matrices: the triangle below covers the pixel, so the draw runs to the end.
        SetFrameUniforms(FrameUniforms{});
        Material mat(sh);
        for (const auto& [name, kind] : variant.samplers) mat.SetTexture(std::string(name), StandIn(kind));
        const Vector3 corners[3] = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}};
        if (!draw) {
            _noteOnly = true;
            Use(mat, nullptr, variant.vertices);
            _noteOnly = false;
        } else {
            switch (variant.vertices) {
                case VertexInput::Mesh:
                    if (!_warmMesh) {
                        _warmMesh = std::make_shared<Mesh>();
                        _warmMesh->vertices.assign(corners, corners + 3);
                        _warmMesh->normals.assign(3, Vector3(0, 0, -1));
                        _warmMesh->uv.assign(3, Vector2(0.5f, 0.5f));
                        _warmMesh->indices = {0, 1, 2};
                    }
                    DrawMesh(*_warmMesh, 0, mat, Matrix4x4::identity());
                    break;
                case VertexInput::Batches: {
                    std::vector<BatchVertex> v;
                    for (const Vector3& c : corners) v.push_back({c, {0.5f, 0.5f}, Color32(255, 255, 255, 255)});
                    UploadDynamic(v, {0, 1, 2});
                    DrawDynamic(0, 3, mat, nullptr);
                    break;
                }
                case VertexInput::Outline:
                    if (Program* p = Use(mat, nullptr, VertexInput::Outline)) {
                        SetModel(*p, Matrix4x4::identity());
                        std::vector<MeshVertex> v;
                        for (const Vector3& c : corners) v.push_back({c, {0, 0, -1}, {0, 0}, {255, 255, 255, 255}});
                        UploadOutline(v);
                        glDrawArrays(GL_TRIANGLES, 0, 3);
                        Drawn();
                    }
                    break;
                case VertexInput::FullScreen:
                    if (Use(mat, nullptr, VertexInput::FullScreen)) {
                        glBindVertexArray(_emptyVao);
                        glDrawArrays(GL_TRIANGLES, 0, 3);
                        Drawn();
                    }
                    break;
            }
        }
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        SetViewport(vp[0], vp[1], vp[2], vp[3]);
        _clipOn = clipOn;
        RestoreScissor();
        SetFrameUniforms(frame);
        return true;
    }

    // ---- warm-up on worker threads ----
    //
    // Each worker binds a context sharing this one's objects and makes the warm-up draws with a
    // device of its own; the driver compiles their code there, in parallel, and keeps it in its
    // shader cache, where this device's first draws find it. At most a few workers: each holds
    // the compiler's working memory while it runs.
    static constexpr int kWarmThreads = 4;

    struct BackgroundWarm {
        std::vector<WarmItem> items;
        std::vector<std::thread> threads;
        std::atomic<int> finished{0}, drawn{0};
        std::mutex mutex;
        std::condition_variable itemDone;
        // Per item, under the mutex: free, taken (by a worker, or by this device's own first
        // draw when no worker had started it), done.
        enum : char { kFree, kTaken, kDone };
        std::vector<char> state;
        std::vector<char> noted;          // per item: noted by this device (its thread only)
        std::vector<std::string> errors;  // logged on this thread, when the results are taken
        std::chrono::steady_clock::time_point start, end;
        std::chrono::steady_clock::duration waited{};
    };

    bool WarmInBackground(std::vector<WarmItem> items) override {
        if (_worker || _background || !sharedContexts()) return false;
        if (items.empty()) return false;
        const int cores = CoresAvailable();
        const int wanted = std::min({int(items.size()), cores, kWarmThreads});
        auto job = std::make_unique<BackgroundWarm>();
        std::vector<std::unique_ptr<SharedContext>> contexts;
        for (int i = 0; i < wanted; ++i) {
            auto c = sharedContexts()();
            if (!c) break;
            contexts.push_back(std::move(c));
        }
        if (contexts.empty()) return false;
        if (!_surfaceFormat) _surfaceFormat = FramebufferColorFormat(0);
        const WorkerTarget target{_screenMsFailed ? 1 : _screenSamples, _surfaceFormat};
        job->state.assign(items.size(), BackgroundWarm::kFree);
        job->noted.assign(items.size(), 0);
        job->items = std::move(items);
        job->start = std::chrono::steady_clock::now();
        BackgroundWarm* j = job.get();
        // Each worker ends its own context when it is done.
        for (auto& c : contexts)
            job->threads.emplace_back([j, ctx = std::move(c), target]() mutable {
                RunWarmWorker(*j, *ctx, target);
                ctx.reset();
                SharedContext::EndThread();
                ReturnFreedMemory();
            });
        _background = std::move(job);
        return true;
    }

    bool warmingInBackground() const override { return _background != nullptr; }

    // The cores this process may run on (a pinned process has fewer than the machine).
    static int CoresAvailable() {
#ifdef __linux__
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
        return int(std::max(1u, std::thread::hardware_concurrency()));
    }

    // The first free item, taken; -1 when none is left.
    static int TakeWarmItem(BackgroundWarm& job) {
        std::lock_guard lock(job.mutex);
        for (size_t i = 0; i < job.state.size(); ++i)
            if (job.state[i] == BackgroundWarm::kFree) {
                job.state[i] = BackgroundWarm::kTaken;
                return int(i);
            }
        return -1;
    }

    // The compiler's working memory, freed by a worker, is handed back to the system rather
    // than kept in that thread's heap: the globe's first frame, which uploads its pictures
    // just then, would otherwise peak on top of it.
    static void ReturnFreedMemory() {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    }

    static void RunWarmWorker(BackgroundWarm& job, SharedContext& context, WorkerTarget target) {
        std::string error;
        int drawn = 0;
        if (context.Bind()) {
            {
                GLDevice worker(target);
                for (int i; (i = TakeWarmItem(job)) >= 0;) {
                    const WarmItem& item = job.items[size_t(i)];
                    const bool ok = worker.WarmWith(item.shader, item.variant, true);
                    // Compiled at the draw; done once the draw has run.
                    glFinish();
                    if (ok)
                        ++drawn;
                    else if (error.empty())
                        error = worker.workerError.empty()
                                    ? "a warm-up draw of " + std::string(item.variant.shader) + " failed"
                                    : worker.workerError;
                    std::lock_guard lock(job.mutex);
                    job.state[size_t(i)] = BackgroundWarm::kDone;
                    job.itemDone.notify_all();
                }
            }
            context.Unbind();
        } else {
            error = "a shared GL context could not be bound on its thread";
        }
        std::lock_guard lock(job.mutex);
        if (!error.empty()) job.errors.push_back(error);
        job.end = std::chrono::steady_clock::now();
        job.drawn += drawn;
        job.finished.fetch_add(1);
        job.itemDone.notify_all();
    }

    // Before a draw with `sh`: its variants no worker has started are left to the draws here
    // (the driver compiles them here, as without workers); those a worker is drawing are
    // waited for. All are then noted as known to this device, without drawing: they were in
    // the warm-up, and the draws here find the workers' code in the driver's cache.
    void AwaitBackgroundWarm(const Shader* sh) {
        BackgroundWarm& job = *_background;
        std::vector<size_t> mine, warmed;
        for (size_t i = 0; i < job.items.size(); ++i)
            if (job.items[i].shader.get() == sh && !job.noted[i]) mine.push_back(i);
        if (mine.empty()) return;
        for (size_t i : mine) job.noted[i] = 1;  // first: the noting comes back through Use
        {
            std::unique_lock lock(job.mutex);
            for (size_t i : mine) {
                if (job.state[i] == BackgroundWarm::kFree)
                    job.state[i] = BackgroundWarm::kTaken;  // never done: the device's own draw compiles it
                else
                    warmed.push_back(i);
            }
            const auto from = std::chrono::steady_clock::now();
            job.itemDone.wait(lock, [&] {
                for (size_t i : warmed)
                    if (job.state[i] != BackgroundWarm::kDone) return false;
                return true;
            });
            job.waited += std::chrono::steady_clock::now() - from;
        }
        NoteWarmed(job, mine);
    }

    void NoteWarmed(const BackgroundWarm& job, const std::vector<size_t>& which) {
        for (size_t i : which) WarmWith(job.items[i].shader, job.items[i].variant, false);
    }

    // Once every worker is done: joins them and notes what is left.
    void FinishBackgroundWarm(bool take) {
        if (!_background) return;
        std::unique_ptr<BackgroundWarm> job = std::move(_background);
        for (auto& t : job->threads) t.join();
        if (!take) return;
        const auto ms = [](auto d) { return std::to_string(int(d / std::chrono::milliseconds(1))); };
        for (const std::string& e : job->errors) Log::Error("program warm-up: " + e);
        Log::Info("program warm-up: " + std::to_string(job->drawn.load()) + " of " + std::to_string(job->items.size()) +
                  " variants drawn on " + std::to_string(job->threads.size()) + " threads in " +
                  ms(job->end - job->start) + " ms; draws waited " + ms(job->waited) + " ms for them");
        stats.programVariantsWarmedElsewhere += job->drawn.load();
        std::vector<size_t> left;
        for (size_t i = 0; i < job->items.size(); ++i)
            if (!job->noted[i] && job->state[i] == BackgroundWarm::kDone) left.push_back(i);
        NoteWarmed(*job, left);
    }

    // A worker's stand-ins and mesh end with GPU slots of no device, so that their destructors
    // reach nothing of the engine's from the worker's thread.
    void ForgetWorkerObjects() {
        for (auto& [kind, t] : _standIns)
            if (t->gpu.device == id()) {
                glDeleteTextures(1, &t->gpu.id);
                t->gpu = GpuSlot();
            }
        if (_warmMesh && _warmMesh->gpu.device == id()) {
            glDeleteVertexArrays(1, &_warmMesh->gpu.id);
            glDeleteBuffers(2, _warmMesh->gpu.aux);
            _warmMesh->gpu = GpuSlot();
        }
    }

    // A 1 x 1 target like the one the screen is drawn into: the screen's samples and colour
    // format with depth, or the retained screen's formats without samples.
    bool WarmTargetReady() {
        if (_warmFbo) return true;
        if (!_surfaceFormat) _surfaceFormat = FramebufferColorFormat(0);
        if (_screenSamples > 1 && !_screenMsFailed) {
            if (!_warmMs.Ensure(1, 1, _screenSamples, _surfaceFormat)) return false;
            _warmFbo = _warmMs.framebuffer();
            return true;
        }
        glGenRenderbuffers(2, _warmRb);
        glBindRenderbuffer(GL_RENDERBUFFER, _warmRb[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, _warmRb[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 1, 1);
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        glGenFramebuffers(1, &_warmFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, _warmFbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _warmRb[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, _warmRb[1]);
        const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        if (!ok) DeleteWarmTarget();
        return ok;
    }

    void DeleteWarmTarget() {
        if (_warmRb[0]) {
            glDeleteFramebuffers(1, &_warmFbo);
            glDeleteRenderbuffers(2, _warmRb);
        }
        _warmMs.Release();
        _warmFbo = _warmRb[0] = _warmRb[1] = 0;
    }

    // A small texture of the kind, made once.
    std::shared_ptr<Texture> StandIn(const TextureKind& k) {
        const int side = k.powerOfTwo ? 4 : 3;
        for (auto& [kind, t] : _standIns)
            if (kind.format == k.format && kind.filter == k.filter && kind.wrap == k.wrap &&
                kind.maxMipLevel == k.maxMipLevel && kind.powerOfTwo == k.powerOfTwo)
                return t;
        auto t = std::make_shared<Texture>(side, side, k.format);
        t->SetPixels(std::vector<uint8_t>(size_t(side * side * t->bytesPerPixel()), 255));
        t->name = "warm-up stand-in";
        t->filterMode = k.filter;
        t->wrapMode = k.wrap;
        t->mipmaps = k.filter == FilterMode::Trilinear;
        t->maxMipLevel = k.maxMipLevel;
        _standIns.emplace_back(k, t);
        return t;
    }

    static GLuint Compile(GLenum type, const std::string& src, const std::string& name, bool quiet) {
        GLuint s = glCreateShader(type);
        const char* p = src.c_str();
        glShaderSource(s, 1, &p, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
            if (!quiet)
                Log::Error("shader " + name + (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
                           " does not compile: " + log);
            glDeleteShader(s);
            return 0;
        }
        return s;
    }

    Program* GetProgram(Shader& sh) {
        // A worker keeps its programs by shader: the shader's own slot is the main device's.
        if (_worker) {
            auto it = _workerPrograms.find(&sh);
            if (it != _workerPrograms.end()) return it->second ? &_programs.at(it->second) : nullptr;
        } else {
            if (sh.failed) return nullptr;
            if (sh.gpu.device == id()) {
                auto it = _programs.find(sh.gpu.id);
                if (it != _programs.end()) return &it->second;
            }
        }
        GLuint vs = Compile(GL_VERTEX_SHADER, sh.vertexSource(), sh.name(), _worker);
        GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, sh.fragmentSource(), sh.name(), _worker) : 0;
        if (!vs || !fs) {
            if (vs) glDeleteShader(vs);
            if (_worker) {
                _workerPrograms[&sh] = 0;
                workerError = "shader " + sh.name() + " does not compile";
            } else {
                sh.failed = true;
            }
            return nullptr;
        }
        GLuint prog = glCreateProgram();
        glAttachShader(prog, vs);
        glAttachShader(prog, fs);
        glBindAttribLocation(prog, kPosition, "a_Position");
        glBindAttribLocation(prog, kNormal, "a_Normal");
        glBindAttribLocation(prog, kTexCoord, "a_TexCoord");
        glBindAttribLocation(prog, kColor, "a_Color");
        glLinkProgram(prog);
        glDeleteShader(vs);
        glDeleteShader(fs);
        GLint ok = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            glGetProgramInfoLog(prog, sizeof(log) - 1, nullptr, log);
            glDeleteProgram(prog);
            if (_worker) {
                _workerPrograms[&sh] = 0;
                workerError = "shader " + sh.name() + " does not link: " + log;
                return nullptr;
            }
            Log::Error("shader " + sh.name() + " does not link: " + log);
            sh.failed = true;
            return nullptr;
        }
        ++stats.programBuilds;
        Program p;
        p.id = prog;
        glUseProgram(prog);
        _currentProgram = prog;
        GLint count = 0;
        glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
        int unit = 0;
        for (GLint i = 0; i < count; ++i) {
            char name[256];
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(prog, GLuint(i), sizeof(name), &len, &size, &type, name);
            std::string n(name, size_t(len));
            if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
            GLint loc = glGetUniformLocation(prog, n.c_str());
            if (n == "u_Model")
                p.model = loc;
            else if (n == "u_View")
                p.view = loc;
            else if (n == "u_Proj")
                p.proj = loc;
            else if (n == "u_ViewProj")
                p.viewProj = loc;
            else if (n == "u_NormalMatrix")
                p.normal = loc;
            else if (n == "u_CameraPos")
                p.camPos = loc;
            else if (n == "u_Time")
                p.time = loc;
            else if (n == "u_LightCount")
                p.lightCount = loc;
            else if (n == "u_LightDir")
                p.lightDir = loc;
            else if (n == "u_LightColor")
                p.lightColor = loc;
            else if (n == "u_Ambient")
                p.ambient = loc;
            else if (n == "u_ScreenParams")
                p.screen = loc;
            else if (n == "u_InvSkyViewProj")
                p.invSky = loc;
            else if (n == "u_ClipParams")
                p.clip = loc;
            else {
                Uniform u{n, loc, type, -1};
                if (type == GL_SAMPLER_2D && unit < kUploadUnit) {
                    u.unit = unit++;
                    glUniform1i(loc, u.unit);
                }
                p.props.push_back(std::move(u));
            }
        }
        for (auto& u : p.props) {
            if (u.unit < 0) continue;
            for (auto& t : p.props)
                if (t.type == GL_FLOAT_VEC4 && t.name == u.name + "_TexelSize") {
                    u.texelSize = t.location;
                    t.location = -1;  // set with the texture, not from the material
                }
        }
        std::erase_if(p.props, [](const Uniform& u) { return u.location < 0; });
        if (_worker) {
            _workerPrograms[&sh] = prog;
            return &_programs.emplace(prog, std::move(p)).first->second;
        }
        sh.gpu = GpuSlot();
        sh.gpu.id = prog;
        sh.gpu.device = id();
        return &_programs.emplace(prog, std::move(p)).first->second;
    }

    // ---- state ----

    void SetDepthWrite(bool on) {
        if (_depthWrite != int(on)) {
            glDepthMask(on ? GL_TRUE : GL_FALSE);
            _depthWrite = int(on);
        }
    }

    // Sends just the state that differs from the last draw's. The cached values start at -1, which
    // matches no enum value, so the first call sets everything. Blending, depth and culling must
    // be changed through here or SetDepthWrite, or the cache goes stale.
    void ApplyState(const RenderState& s) {
        if (_blend != int(s.blend)) {
            _blend = int(s.blend);
            if (s.blend == BlendMode::Opaque) {
                glDisable(GL_BLEND);
            } else {
                glEnable(GL_BLEND);
                switch (s.blend) {
                    case BlendMode::Alpha:
                        // Alpha has factors of its own so that it adds up as coverage: 0.5 drawn
                        // over an opaque target gives 0.5 + 1 x 0.5 = 1, where the color factors
                        // would give 0.75.
                        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                        break;
                    case BlendMode::Additive:
                        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
                        break;
                    case BlendMode::Premultiplied:
                        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                        break;
                    case BlendMode::Multiply:
                        glBlendFunc(GL_DST_COLOR, GL_ZERO);
                        break;
                    case BlendMode::Opaque:
                        break;
                }
            }
        }
        SetDepthWrite(s.zWrite);
        if (_depthFunc != int(s.zTest)) {
            _depthFunc = int(s.zTest);
            if (s.zTest == CompareFunction::Always) {
                // GL writes no depth while the test is disabled, so with Always the zWrite setting
                // has no effect.
                glDisable(GL_DEPTH_TEST);
            } else {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(Compare(s.zTest));
            }
        }
        if (_cull != int(s.cull)) {
            _cull = int(s.cull);
            if (s.cull == CullMode::Off) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                // Which side counts as back depends on glFrontFace: clockwise by default, reversed
                // by DrawMesh for mirrored models.
                glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
            }
        }
    }

    // Skips the GL calls when the unit already holds the texture, so each bind or deletion
    // elsewhere has to be reflected in _lastTexture.
    void BindUnit(int unit, GLuint tex) {
        if (unit < 0 || unit >= int(_lastTexture.size())) return;
        if (_lastTexture[size_t(unit)] == tex) return;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, tex);
        _lastTexture[size_t(unit)] = tex;
    }

    void BindRaw(Program* p, const char* sampler, GLuint tex) {
        for (auto& u : p->props)
            if (u.unit >= 0 && u.name == sampler) BindUnit(u.unit, tex);
    }

    Texture& DefaultTextureFor(const Shader& sh, const std::string& name) {
        // The engine's one-colour textures hold the main device's slots; a worker draws its own
        // stand-in of the same kind (only the kind matters to the compiled code).
        if (_worker) return *StandIn(TextureKind{});
        const ShaderPropertyDefault* d = sh.FindDefault(name);
        switch (d && d->isTexture ? d->texture : DefaultTexture::White) {
            case DefaultTexture::Black:
                return *Texture::Black();
            case DefaultTexture::Gray:
                return *Texture::Gray();
            case DefaultTexture::Bump:
                return *Texture::Bump();
            case DefaultTexture::Clear:
                return *Texture::Clear();
            case DefaultTexture::White:
                break;
        }
        return *Texture::White();
    }

    Program* Use(Material& mat, Texture* mainOverride, VertexInput layout) {
        const auto& sh = mat.shader();
        if (!sh) return nullptr;
        if (_background) AwaitBackgroundWarm(sh.get());
        Program* p = GetProgram(*sh);
        if (!p) return nullptr;
        uint64_t variant = 0;
        int sampler = 0;
        if (_currentProgram != p->id) {
            glUseProgram(p->id);
            _currentProgram = p->id;
        }
        ApplyState(sh->state());
        if (p->frameStamp != _uniformGeneration) {
            const FrameUniforms& f = _frameUniforms;
            if (p->view >= 0) glUniformMatrix4fv(p->view, 1, GL_FALSE, f.view.m);
            if (p->proj >= 0) glUniformMatrix4fv(p->proj, 1, GL_FALSE, f.proj.m);
            if (p->viewProj >= 0) glUniformMatrix4fv(p->viewProj, 1, GL_FALSE, f.viewProj.m);
            if (p->invSky >= 0) glUniformMatrix4fv(p->invSky, 1, GL_FALSE, f.invSkyViewProj.m);
            if (p->camPos >= 0) glUniform3f(p->camPos, f.cameraPos.x, f.cameraPos.y, f.cameraPos.z);
            if (p->time >= 0) glUniform1f(p->time, f.time);
            if (p->lightCount >= 0) glUniform1i(p->lightCount, f.lightCount);
            if (p->lightDir >= 0) glUniform4fv(p->lightDir, 4, &f.lightDir[0].x);
            if (p->lightColor >= 0) glUniform4fv(p->lightColor, 4, &f.lightColor[0].x);
            if (p->ambient >= 0) glUniform4fv(p->ambient, 1, &f.ambient.x);
            if (p->screen >= 0) glUniform4fv(p->screen, 1, &f.screen.x);
            if (p->clip >= 0) glUniform4f(p->clip, f.nearClip, f.farClip, f.orthographic ? 1.0f : 0.0f, 0.0f);
            p->frameStamp = _uniformGeneration;
            p->lastMaterial = nullptr;
        }
        const bool sameMaterial =
            p->lastMaterial == &mat && p->lastVersion == mat.version() && p->lastMain == mainOverride;
        for (auto& u : p->props) {
            if (u.unit >= 0) {
                Texture* used = nullptr;
                GLuint tex = 0;
                if (mainOverride && u.name == "_MainTex") {
                    used = mainOverride;
                } else if (auto t = mat.GetTexture(u.name)) {
                    used = t.get();
                }
                if (used) tex = EnsureTexture(*used);
                if (!tex) {
                    used = &DefaultTextureFor(*sh, u.name);
                    tex = EnsureTexture(*used);
                }
                BindUnit(u.unit, tex);
                variant = variant * 131 + SamplingOf(tex) + uint64_t(++sampler) * 7;
                if (_traceVariants)
                    _traceTextures += " " + u.name + "=" + used->name + "/" + std::to_string(used->width()) + "x" +
                                      std::to_string(used->height());
                if (u.texelSize >= 0) {
                    // The one-colour stand-ins read as 1x1, whatever their size: "unset".
                    const bool solid = used == Texture::White().get() || used == Texture::Black().get() ||
                                       used == Texture::Gray().get() || used == Texture::Bump().get() ||
                                       used == Texture::Clear().get();
                    float w = solid ? 1.0f : float(used->width()), h = solid ? 1.0f : float(used->height());
                    glUniform4f(u.texelSize, 1.0f / w, 1.0f / h, w, h);
                }
                continue;
            }
            if (sameMaterial) continue;
            switch (u.type) {
                case GL_FLOAT:
                    glUniform1f(u.location, mat.GetFloat(u.name));
                    break;
                case GL_INT:
                    glUniform1i(u.location, mat.GetInt(u.name));
                    break;
                case GL_FLOAT_VEC4: {
                    Vector4 v = mat.GetVector(u.name, Vector4(1, 1, 1, 1));
                    glUniform4f(u.location, v.x, v.y, v.z, v.w);
                    break;
                }
                case GL_FLOAT_VEC3: {
                    Vector4 v = mat.GetVector(u.name, Vector4(1, 1, 1, 1));
                    glUniform3f(u.location, v.x, v.y, v.z);
                    break;
                }
                case GL_FLOAT_VEC2: {
                    Vector4 v = mat.GetVector(u.name);
                    glUniform2f(u.location, v.x, v.y);
                    break;
                }
                default:
                    break;
            }
        }
        p->lastMaterial = &mat;
        p->lastVersion = mat.version();
        p->lastMain = mainOverride;
        NoteVariant(*p, *sh, variant, layout);
        return p;
    }

    // ---- program variants ----
    //
    // A software rasterizer (Mesa's llvmpipe) turns a program into machine code at its first
    // draw, not at link, and again for every combination of what it specialises the code on:
    // the render state, the target's samples and depth, the vertex layout and, per sampler,
    // the texture's format and sampling. Each costs tens to hundreds of milliseconds. The device
    // keeps the combinations it has drawn, so that a warm-up can draw each one early, and
    // counts the new ones in `stats.programVariants`.

    // What the code depends on for a bound texture: format, filtering, wrapping, a mipmap
    // limit, whether its sides are powers of two, and whether it has a single level.
    uint32_t SamplingOf(GLuint tex) const {
        auto it = _sampling.find(tex);
        return it == _sampling.end() ? 0 : it->second;
    }
    static uint32_t SamplingKey(int format, int filter, bool repeat, bool mipLimit, int w, int h, bool oneLevel) {
        auto pot = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
        return uint32_t(1 + format) | uint32_t(filter) << 3 | uint32_t(repeat) << 5 | uint32_t(mipLimit) << 6 |
               uint32_t(pot(w)) << 7 | uint32_t(pot(h)) << 8 | uint32_t(oneLevel) << 9;
    }

    void NoteVariant(const Program& p, const Shader& sh, uint64_t samplers, VertexInput layout) {
        GLint samples = 0, depth = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        const RenderState& st = sh.state();
        const uint64_t state = uint64_t(st.blend) | uint64_t(st.zWrite) << 3 | uint64_t(st.zTest) << 4 |
                               uint64_t(samples & 31) << 7 | uint64_t(depth > 0) << 12 | uint64_t(layout) << 13;
        const uint64_t key = (uint64_t(p.id) << 48) ^ (state << 32) ^ samplers;
        if (!_variants.insert(key).second) {
            // A known variant whose draw is still slow: the driver compiled for something the
            // key leaves out.
            if (_traceVariants) {
                _coldStart = std::chrono::steady_clock::now();
                _slowWhat = sh.name() + _traceTextures;
            }
            _traceTextures.clear();
            return;
        }
        if (_noteOnly) return;
        ++stats.programVariants;
        if (_traceVariants) {
            _coldStart = std::chrono::steady_clock::now();
            _coldWhat = sh.name() + " state " + std::to_string(state) + " samplers " + std::to_string(samplers) +
                        _traceTextures;
        }
        _traceTextures.clear();
    }

    // After a draw: with GLOBE_TRACE_VARIANTS set, how long a draw of a new variant took.
    // With GLOBE_TRACE_VARIANTS set, each draw waits for the GPU, so that a slow one is seen.
    void Drawn() {
        if (_coldWhat.empty() && _slowWhat.empty()) return;
        glFinish();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _coldStart).count();
        if (!_coldWhat.empty())
            Log::Info("program variant " + _coldWhat + ": " + std::to_string(ms) + " ms");
        else if (ms > 15)
            Log::Info("slow draw of a known variant " + _slowWhat + ": " + std::to_string(ms) + " ms");
        _coldWhat.clear();
        _slowWhat.clear();
    }

    // The sign of the 3x3 determinant tells whether the matrix reverses orientation: a scale of
    // (-1, 1, 1) gives -1, while two negative axes cancel out to +1.
    static bool Mirrored(const Matrix4x4& m) {
        float det = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                    m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                    m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
        return det < 0;
    }

    void SetModel(Program& p, const Matrix4x4& model) {
        if (p.model >= 0) glUniformMatrix4fv(p.model, 1, GL_FALSE, model.m);
        if (p.normal >= 0) {
            // The inverse transpose keeps normals perpendicular under uneven scale. Stretching x
            // by 2 turns normal (1, 1, 0) into (0.5, 1, 0), still at right angles to the stretched
            // tangent (2, -1, 0). Skipped when the shader does not use it.
            Matrix4x4 n = model.inverse().transpose();
            glUniformMatrix4fv(p.normal, 1, GL_FALSE, n.m);
        }
    }

    std::string _description;
    std::unordered_map<GLuint, Program> _programs;
    std::vector<std::pair<GpuKind, GpuSlot>> _garbage;
    std::unordered_set<const Texture*> _missingLogged;
    GLuint _dynVao = 0, _dynVbo = 0, _dynIbo = 0, _emptyVao = 0;
    GLuint _currentProgram = 0;
    std::array<GLuint, 16> _lastTexture{};
    int _blend = -1, _depthWrite = -1, _depthFunc = -1, _cull = -1;
    int _vp[4] = {0, 0, 0, 0};
    int _targetW = 0, _targetH = 0;
    FrameUniforms _frameUniforms;
    uint32_t _uniformGeneration = 1;
    uint32_t _frame = 0;
    GLuint _sceneFbo = 0, _sceneColorOnly = 0, _sceneColor = 0, _sceneDepth = 0;
    MultisampleTarget _screenMs;
    int _screenSamples = 1;
    bool _screenMsFailed = false;
    GLenum _surfaceFormat = 0;
    GLint _maxSamples = 0;
    std::unordered_set<int> _msTextureLogged;
    int _sceneW = 0, _sceneH = 0;
    // The retained screen: the window's last frame kept for partial redraws.
    GLuint _retainedFbo = 0, _retainedRb[2] = {0, 0};
    int _retainedW = 0, _retainedH = 0;
    bool _retainedOn = false, _retainedBroken = false, _retainedInScreenMs = false;
    bool _clipOn = false;
    int _clip[4] = {0, 0, 0, 0};  // x0, y0, x1, y1 in the bound target's pixels
    std::shared_ptr<Material> _outline, _ssao, _post, _blit;
    std::shared_ptr<Mesh> _skyMesh;
    GLuint _outlineVao = 0, _outlineVbo = 0;
    std::vector<MeshVertex> _outlineVerts;
    std::vector<OutlineEdges> _edgeCache;
    std::unordered_map<GLuint, uint32_t> _sampling;  // texture name -> SamplingKey
    // Texture names with storage made by glTexStorage2D -> its format, levels and size.
    std::unordered_map<GLuint, uint64_t> _storage;
    std::unordered_set<uint64_t> _variants;  // program variants drawn so far
    bool _traceVariants = std::getenv("GLOBE_TRACE_VARIANTS") != nullptr;
    std::chrono::steady_clock::time_point _coldStart;
    std::string _coldWhat, _slowWhat, _traceTextures;
    // Warm-up draws: their target, triangle and stand-in textures.
    bool _worker = false;    // a warm-up thread's device
    bool _noteOnly = false;  // noting variants the workers drew, without counting them
    std::unordered_map<const Shader*, GLuint> _workerPrograms;  // a worker's (0: does not build)
    std::unique_ptr<BackgroundWarm> _background;

public:
    std::string workerError;  // a worker's first error

private:
    MultisampleTarget _warmMs;
    GLuint _warmFbo = 0, _warmRb[2] = {0, 0};
    std::shared_ptr<Mesh> _warmMesh;
    std::vector<std::pair<TextureKind, std::shared_ptr<Texture>>> _standIns;
};

}  // namespace

// The GL context must be current on the calling thread. Null, with an error line, when there is
// none or it is too old.
std::unique_ptr<RenderDevice> CreateGLDevice() {
    const char* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!v) {
        Log::Error("render: no current GL context");
        return nullptr;
    }
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    // Older contexts do not know this query: they raise an error and leave major at 0, so either
    // sign counts as unsupported.
    if (glGetError() != GL_NO_ERROR || major < 3) {
        Log::Error(std::string("render: GL ES 3 is needed, the context is ") + v);
        return nullptr;
    }
    return std::make_unique<GLDevice>();
}

}  // namespace engine
