/*
 * Turns glTF data into a ModelAsset and from there into scene objects or one merged mesh. Load and
 * FromGlb let tinygltf parse the data, with DecodeImage handling the pictures, and both hand the
 * result to Convert, which builds textures, materials, meshes and nodes in that order because
 * later ones refer to earlier ones by index. Load also goes through a per-engine map of weak
 * references keyed by path. Instantiate and MergedMesh then walk the node tree from the roots: the
 * first shares the asset's meshes among new objects, the second copies their vertices with the
 * transforms applied.
 */
#include "engine/render/Model.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Paths.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

// Image callback for tinygltf: decodes the encoded bytes with the engine's own decoder and fills
// in the fields that Convert checks later. The size and index arguments tinygltf also passes are
// ignored.
bool DecodeImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
    Image img;
    std::string e;
    if (!Image::Decode(std::span<const uint8_t>(bytes, size_t(size)), img, e)) {
        // Appended rather than assigned, so messages already gathered in the same string survive
        // into the log line.
        if (err) *err += "image " + image->name + ": " + e;
        return false;
    }
    image->width = img.width;
    image->height = img.height;
    // Convert accepts only four-component images whose byte count is width * height * 4, so these
    // fields have to describe the decoded pixels exactly.
    image->component = 4;
    image->bits = 8;
    image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    image->image = std::move(img.pixels);  // bottom-up, as textures keep them
    return true;
}

// Reads an accessor as floats, `comps` per element (normalised integers scaled to 0..1).
bool ReadAccessor(const tinygltf::Model& m, int index, int comps, std::vector<float>& out) {
    if (index < 0 || index >= int(m.accessors.size())) return false;
    const auto& acc = m.accessors[size_t(index)];
    // An accessor without a buffer view has a negative index here and counts as unreadable.
    if (acc.bufferView < 0 || acc.bufferView >= int(m.bufferViews.size())) return false;
    const auto& view = m.bufferViews[size_t(acc.bufferView)];
    if (view.buffer < 0 || view.buffer >= int(m.buffers.size())) return false;
    const auto& buf = m.buffers[size_t(view.buffer)].data;
    int n = tinygltf::GetNumComponentsInType(uint32_t(acc.type));
    int csize = tinygltf::GetComponentSizeInBytes(uint32_t(acc.componentType));
    if (n <= 0 || csize <= 0) return false;
    // Interleaved data has a stride larger than one element; without a usable one the elements are
    // taken as tightly packed.
    size_t stride = acc.ByteStride(view) > 0 ? size_t(acc.ByteStride(view)) : size_t(n * csize);
    size_t start = view.byteOffset + acc.byteOffset;
    // The last element needs only its own bytes, not a full stride. Three float triples with
    // stride 16 need 16 * 2 + 12 = 44 bytes past the start, not 48.
    if (acc.count > 0 && start + stride * (acc.count - 1) + size_t(n * csize) > buf.size()) return false;
    // Filled with zeros first, so components that the accessor lacks read as 0 when it has fewer
    // than `comps`; surplus ones are never read.
    out.assign(acc.count * size_t(comps), 0.0f);
    for (size_t i = 0; i < acc.count; ++i) {
        const uint8_t* p = buf.data() + start + stride * i;
        for (int c = 0; c < std::min(n, comps); ++c) {
            float v = 0;
            const uint8_t* q = p + c * csize;
            switch (acc.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT:
                    // Copied bytewise because a position in a byte buffer need not be aligned for
                    // a float.
                    std::memcpy(&v, q, 4);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                    // A normalised byte of 51 gives 51 / 255 = 0.2; without the flag it stays 51.
                    v = acc.normalized ? float(*q) / 255.0f : float(*q);
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, q, 2);
                    v = acc.normalized ? float(s) / 65535.0f : float(s);
                    break;
                }
                // Other component types are refused, so the caller treats the attribute as absent,
                // or skips the primitive if it was the position.
                default:
                    return false;
            }
            out[i * size_t(comps) + size_t(c)] = v;
        }
    }
    return true;
}

// Reads 1, 2 or 4 byte indices and widens them to 32 bits. The caller must have checked that
// `index` names an existing accessor; the view and buffer behind it are checked here.
bool ReadIndices(const tinygltf::Model& m, int index, std::vector<uint32_t>& out) {
    const auto& acc = m.accessors[size_t(index)];
    if (acc.bufferView < 0 || acc.bufferView >= int(m.bufferViews.size())) return false;
    const auto& view = m.bufferViews[size_t(acc.bufferView)];
    if (view.buffer < 0 || view.buffer >= int(m.buffers.size())) return false;
    const auto& buf = m.buffers[size_t(view.buffer)].data;
    int csize = tinygltf::GetComponentSizeInBytes(uint32_t(acc.componentType));
    size_t stride = acc.ByteStride(view) > 0 ? size_t(acc.ByteStride(view)) : size_t(csize);
    size_t start = view.byteOffset + acc.byteOffset;
    // The same end-of-data test as in ReadAccessor, with one index as the element. An accessor
    // with no elements passes and gives an empty list.
    if (csize <= 0 || (acc.count > 0 && start + stride * (acc.count - 1) + size_t(csize) > buf.size())) return false;
    out.resize(acc.count);
    for (size_t i = 0; i < acc.count; ++i) {
        const uint8_t* p = buf.data() + start + stride * i;
        if (csize == 1)
            out[i] = *p;
        else if (csize == 2) {
            uint16_t s;
            std::memcpy(&s, p, 2);
            out[i] = s;
        } else {
            std::memcpy(&out[i], p, 4);
        }
    }
    return true;
}

// Builds the engine's asset from the parsed glTF. The lists for images, meshes and nodes keep
// glTF's order and length, so the indices stored in the file work on them unchanged. `label` is
// used only to name the asset.
std::shared_ptr<ModelAsset> Convert(const tinygltf::Model& gm, const std::string& label) {
    auto asset = std::make_shared<ModelAsset>();
    size_t slash = label.find_last_of('/');
    std::string base = label.substr(slash == std::string::npos ? 0 : slash + 1);
    // Drops the folders and the last extension: "maps/town.v2.glb" becomes "town.v2". A name
    // without a dot is kept whole.
    asset->name = base.substr(0, base.find_last_of('.'));

    for (const auto& img : gm.images) {
        std::shared_ptr<Texture> t;
        if (img.width > 0 && img.height > 0 && img.component == 4 &&
            img.image.size() == size_t(img.width * img.height * 4)) {
            Image im;
            im.width = img.width;
            im.height = img.height;
            im.pixels = img.image;
            t = Texture::FromImage(std::move(im), img.name.empty() ? img.uri : img.name);
        }
        // Pushed even when null: leaving out an unusable image would shift the ones after it and
        // give materials the wrong picture.
        asset->textures.push_back(t);
    }
    // Follows glTF's two steps, from texture to source image to the asset's texture. A missing or
    // out-of-range index at either step gives null, and the material then keeps its own texture.
    auto textureOf = [&](int texIndex) -> std::shared_ptr<Texture> {
        if (texIndex < 0 || texIndex >= int(gm.textures.size())) return nullptr;
        int src = gm.textures[size_t(texIndex)].source;
        return src >= 0 && src < int(asset->textures.size()) ? asset->textures[size_t(src)] : nullptr;
    };
    std::vector<std::shared_ptr<Material>> materials;
    for (const auto& gmat : gm.materials) {
        bool blend = gmat.alphaMode == "BLEND";
        auto mat = std::make_shared<Material>("Standard");
        mat->name = gmat.name;
        const auto& pbr = gmat.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4)
            mat->SetColor("_Color", Color(float(pbr.baseColorFactor[0]), float(pbr.baseColorFactor[1]),
                                          float(pbr.baseColorFactor[2]), float(pbr.baseColorFactor[3])));
        if (auto t = textureOf(pbr.baseColorTexture.index)) mat->SetTexture("_MainTex", t);
        // Only BLEND changes the queue; materials with the other alpha modes stay in the one they
        // were created with.
        if (blend) mat->SetRenderQueue(RenderQueue::Transparent);
        materials.push_back(mat);
    }

    for (const auto& gmesh : gm.meshes) {
        auto mesh = std::make_shared<Mesh>();
        mesh->name = gmesh.name;
        std::vector<std::shared_ptr<Material>> mats;
        for (const auto& prim : gmesh.primitives) {
            // Mode -1 is tinygltf's value for a mode that was not given, which glTF defines as
            // triangles. Points, lines, strips and fans are skipped, since the code below takes
            // indices three at a time.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
            auto pos = prim.attributes.find("POSITION");
            if (pos == prim.attributes.end()) continue;
            std::vector<float> p, n, uv, col;
            if (!ReadAccessor(gm, pos->second, 3, p)) continue;
            size_t count = p.size() / 3;
            auto nrm = prim.attributes.find("NORMAL");
            // An optional attribute counts only if it has exactly one element per position;
            // otherwise the fill values below are used, so the loop can index all arrays with the
            // same i.
            bool hasN = nrm != prim.attributes.end() && ReadAccessor(gm, nrm->second, 3, n) && n.size() == count * 3;
            auto tc = prim.attributes.find("TEXCOORD_0");
            bool hasUv = tc != prim.attributes.end() && ReadAccessor(gm, tc->second, 2, uv) && uv.size() == count * 2;
            auto cc = prim.attributes.find("COLOR_0");
            bool hasC = cc != prim.attributes.end() && ReadAccessor(gm, cc->second, 4, col) && col.size() == count * 4;
            // Primitives share the mesh's vertex arrays, so their indices must be moved by the
            // vertices already there: after a first primitive of 4 vertices, index 0 of the second
            // becomes 4.
            uint32_t base = uint32_t(mesh->vertices.size());
            for (size_t i = 0; i < count; ++i) {
                mesh->vertices.emplace_back(p[i * 3], p[i * 3 + 1], -p[i * 3 + 2]);
                // The zero vectors keep the array as long as the vertices until RecalculateNormals
                // runs, once the triangles are in.
                mesh->normals.push_back(hasN ? Vector3(n[i * 3], n[i * 3 + 1], -n[i * 3 + 2]) : Vector3::zero());
                // glTF counts v from the top of the picture and the engine's textures from the
                // bottom, so 0.25 becomes 0.75.
                mesh->uv.push_back(hasUv ? Vector2(uv[i * 2], 1.0f - uv[i * 2 + 1]) : Vector2::zero());
                mesh->colors.push_back(hasC ? Color32(Color(col[i * 4], col[i * 4 + 1], col[i * 4 + 2], col[i * 4 + 3]))
                                            : Color32(255, 255, 255, 255));
            }
            SubMesh sm;
            sm.indexStart = int(mesh->indices.size());
            std::vector<uint32_t> idx;
            if (prim.indices >= 0 && prim.indices < int(gm.accessors.size())) {
                if (!ReadIndices(gm, prim.indices, idx)) continue;
            } else {
                // Without indices the vertices form triangles in the order they are stored, so the
                // list is simply 0, 1, 2 and so on.
                idx.resize(count);
                for (size_t i = 0; i < count; ++i) idx[i] = uint32_t(i);
            }
            // Mirroring through Z leaves the picture on screen as it was, so glTF's
            // counter-clockwise fronts are still counter-clockwise: reverse each triangle.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                // Compared before `base` is added, so a bad index can't reach into another
                // primitive's vertices. The whole triangle is dropped, and so are one or two
                // indices left over at the end of the list.
                if (idx[t] >= count || idx[t + 1] >= count || idx[t + 2] >= count) continue;
                mesh->indices.insert(mesh->indices.end(), {base + idx[t], base + idx[t + 2], base + idx[t + 1]});
            }
            // Measured from what was really appended, because dropped triangles make it smaller
            // than idx.size().
            sm.indexCount = int(mesh->indices.size()) - sm.indexStart;
            mesh->subMeshes.push_back(sm);
            bool needNormals = !hasN;
            if (needNormals) mesh->RecalculateNormals();
            // Pushed once for each sub-mesh pushed above, so both lists stay in step; a primitive
            // without a valid material gets the default one.
            mats.push_back(prim.material >= 0 && prim.material < int(materials.size())
                               ? materials[size_t(prim.material)]
                               : Material::DefaultMesh());
        }
        mesh->RecalculateBounds();
        // Added even if all its primitives were skipped, so that a node's mesh number still
        // selects the right entry here and in meshMaterials.
        asset->meshes.push_back(mesh);
        asset->meshMaterials.push_back(std::move(mats));
    }

    for (const auto& gn : gm.nodes) {
        ModelAsset::Node node;
        node.name = gn.name;
        node.mesh = gn.mesh;
        node.children = gn.children;
        if (gn.matrix.size() == 16) {
            Matrix4x4 m;
            // glTF stores matrices column by column, and the values are copied in that order.
            for (int i = 0; i < 16; ++i) m.m[i] = float(gn.matrix[size_t(i)]);
            // Mirror through Z on both sides: S * M * S with S = diag(1, 1, -1).
            Matrix4x4 s = Matrix4x4::Scale(Vector3(1, 1, -1));
            // The product flips the sign of entries with exactly one index on Z: a translation of
            // (1, 2, 3) becomes (1, 2, -3), while the scale on the diagonal stays as it was.
            Matrix4x4 lm = s * m * s;
            node.position = lm.GetPosition();
            node.rotation = lm.rotation();
            node.scale = lm.lossyScale();
        } else {
            // Parts the node leaves out keep the defaults of ModelAsset::Node, such as a scale of
            // 1.
            if (gn.translation.size() == 3)
                node.position = Vector3(float(gn.translation[0]), float(gn.translation[1]), -float(gn.translation[2]));
            // Mirroring through Z reverses turns about X and Y but not those about Z, so only x
            // and y change sign. The scale below needs no change, as it has no direction along an
            // axis.
            if (gn.rotation.size() == 4)
                node.rotation = Quaternion(-float(gn.rotation[0]), -float(gn.rotation[1]), float(gn.rotation[2]),
                                           float(gn.rotation[3]));
            if (gn.scale.size() == 3) node.scale = Vector3(float(gn.scale[0]), float(gn.scale[1]), float(gn.scale[2]));
        }
        asset->nodes.push_back(std::move(node));
    }
    // tinygltf leaves the default scene negative when the file names none; the first scene is
    // taken then.
    int sceneIndex = gm.defaultScene >= 0 ? gm.defaultScene : 0;
    if (sceneIndex < int(gm.scenes.size())) {
        asset->roots = gm.scenes[size_t(sceneIndex)].nodes;
    } else {
        for (int i = 0; i < int(asset->nodes.size()); ++i) asset->roots.push_back(i);
    }
    return asset;
}

// Weak: a model lives as long as something holds it. A mesh renderer keeps only the merged mesh
// and the materials, so the converted glTF of a scene's outlines goes as soon as they are merged.
struct ModelCache {
    std::map<std::string, std::weak_ptr<ModelAsset>> models;
    // Hands over a callback that empties the map. It captures `this`, so the entry must not
    // outlive or move away from its ModelCache.
    GpuCacheEntry gpu{[this] { models.clear(); }};
};

// The map belongs to the current engine, so Load, ClearCache and LiveCachedModels need one and see
// only its models.
std::map<std::string, std::weak_ptr<ModelAsset>>& Cache() {
    return Engine::Current().Service<ModelCache>().models;
}
}  // namespace

std::shared_ptr<ModelAsset> ModelAsset::Load(const std::string& path) {
    auto& cache = Cache();
    // lock() takes a strong reference in the same step as the test, so the model can't go away
    // between the two. An expired entry falls through to a fresh load.
    if (auto it = cache.find(path); it != cache.end())
        if (auto model = it->second.lock()) return model;
    // Paths starting with a slash are used as they are. The map is keyed by `path` as given, so
    // the same file asked for in both forms is held as two models.
    std::string full = !path.empty() && path[0] == '/' ? path : Paths::Packaged(path).string();
    tinygltf::TinyGLTF loader;
    // Must be set before loading, since tinygltf calls it while it parses.
    loader.SetImageLoader(&DecodeImage, nullptr);
    tinygltf::Model gm;
    std::string err, warn;
    // The ending alone picks the parser and its case matters; anything but ".glb" is read as JSON
    // text.
    bool binary = full.size() > 4 && full.compare(full.size() - 4, 4, ".glb") == 0;
    bool ok =
        binary ? loader.LoadBinaryFromFile(&gm, &err, &warn, full) : loader.LoadASCIIFromFile(&gm, &err, &warn, full);
    if (!ok) {
        Log::Error("model " + path + " not loaded: " + (err.empty() ? "unreadable" : err));
        // Failures are not remembered, so the next call for this path tries the file again.
        return nullptr;
    }
    auto asset = Convert(gm, path);
    // Entries whose model has gone are swept out before a new one is added, which keeps the map
    // from filling up with dead paths.
    std::erase_if(cache, [](const auto& entry) { return entry.second.expired(); });
    cache[path] = asset;
    return asset;
}

// Bypasses the map: each call parses the bytes and returns a new asset, even for a label used
// before.
std::shared_ptr<ModelAsset> ModelAsset::FromGlb(std::span<const uint8_t> bytes, const std::string& label) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&DecodeImage, nullptr);
    tinygltf::Model gm;
    std::string err, warn;
    if (!loader.LoadBinaryFromMemory(&gm, &err, &warn, bytes.data(), unsigned(bytes.size()))) {
        Log::Error("model " + label + " not loaded: " + (err.empty() ? "unreadable" : err));
        return nullptr;
    }
    return Convert(gm, label);
}

// Drops only the weak references. Models in use live on with their holders, but the next Load of
// such a path makes a second copy.
void ModelAsset::ClearCache() {
    Cache().clear();
}

// Expired entries can stay in the map until the next successful load, so its size would count too
// many.
size_t ModelAsset::LiveCachedModels() {
    return size_t(std::count_if(Cache().begin(), Cache().end(), [](const auto& e) { return !e.second.expired(); }));
}

std::unique_ptr<SceneObject> ModelAsset::Instantiate() const {
    auto root = std::make_unique<SceneObject>(name);
    // A std::function because the lambda has to call itself for the children.
    std::function<void(SceneObject&, int, int)> add = [&](SceneObject& parent, int index, int depth) {
        // The depth limit ends the walk if nodes refer to each other in a circle; levels 0 to 64
        // are built and deeper ones left out.
        if (index < 0 || index >= int(nodes.size()) || depth > 64) return;
        const Node& n = nodes[size_t(index)];
        auto obj = std::make_unique<SceneObject>(n.name.empty() ? "node" + std::to_string(index) : n.name);
        obj->transform().localPosition = n.position;
        obj->transform().localRotation = n.rotation;
        obj->transform().localScale = n.scale;
        if (n.mesh >= 0 && n.mesh < int(meshes.size())) {
            auto* mr = obj->AddComponent<MeshRenderer>();
            // Mesh and materials are shared with the asset and its other instances, so changing
            // them changes all of these.
            mr->mesh = meshes[size_t(n.mesh)];
            mr->SetSharedMaterials(meshMaterials[size_t(n.mesh)]);
        }
        // Ownership moves to the parent here, so the children are added through the returned
        // pointer, not through `obj`.
        SceneObject* raw = parent.AdoptChild(std::move(obj));
        for (int c : n.children) add(*raw, c, depth + 1);
    };
    for (int r : roots) add(*root, r, 0);
    return root;
}

// Flattens the tree in two walks: `count` adds up the sizes, then `visit` copies the data in the
// same order. A mesh used by several nodes is copied once for each of them.
std::shared_ptr<Mesh> ModelAsset::MergedMesh(std::vector<std::shared_ptr<Material>>& materials) const {
    auto out = std::make_shared<Mesh>();
    out->name = name;
    materials.clear();
    std::function<void(int, const Matrix4x4&, int)> visit = [&](int index, const Matrix4x4& parent, int depth) {
        if (index < 0 || index >= int(nodes.size()) || depth > 64) return;
        const Node& n = nodes[size_t(index)];
        // The parent's matrix goes on the left, so the node's own transform acts first: with a
        // parent moved 10 along X and a node moved 2, a vertex at 1 ends at 13.
        Matrix4x4 m = parent * Matrix4x4::TRS(n.position, n.rotation, n.scale);
        if (n.mesh >= 0 && n.mesh < int(meshes.size())) {
            const Mesh& src = *meshes[size_t(n.mesh)];
            // Taken before this node's vertices are appended; it is what their indices are moved
            // by below.
            uint32_t base = uint32_t(out->vertices.size());
            // Normals need the inverse transpose to stay perpendicular under uneven scale. With a
            // scale of (2, 1, 1), a normal along (1, 1, 0) becomes (0.5, 1, 0), then is brought
            // back to length 1.
            Matrix4x4 nm = m.inverse().transpose();
            for (size_t i = 0; i < src.vertices.size(); ++i) {
                out->vertices.push_back(m.MultiplyPoint3x4(src.vertices[i]));
                // Attributes the source mesh lacks are filled in, so the merged arrays all keep
                // one entry per vertex.
                out->normals.push_back(i < src.normals.size() ? nm.MultiplyVector(src.normals[i]).normalized()
                                                              : Vector3::zero());
                out->uv.push_back(i < src.uv.size() ? src.uv[i] : Vector2::zero());
                out->colors.push_back(i < src.colors.size() ? src.colors[i] : Color32(255, 255, 255, 255));
            }
            for (int s = 0; s < src.subMeshCount(); ++s) {
                SubMesh sm = src.GetSubMesh(s), dst;
                dst.indexStart = int(out->indices.size());
                for (int k = 0; k < sm.indexCount; ++k)
                    out->indices.push_back(base + src.indices[size_t(sm.indexStart + k)]);
                dst.indexCount = sm.indexCount;
                out->subMeshes.push_back(dst);
                const auto& mats = meshMaterials[size_t(n.mesh)];
                // One material per merged sub-mesh, in the same order, with the default where the
                // mesh's list is shorter.
                materials.push_back(s < int(mats.size()) ? mats[size_t(s)] : Material::DefaultMesh());
            }
        }
        for (int c : n.children) visit(c, m, depth + 1);
    };
    // Sized once: grown by doubling, the merged vectors of the 194 country outlines, kept for
    // picking, held about half as much again as they use.
    size_t vertices = 0, indices = 0;
    // Has to follow the same limits and children as `visit`: a mesh of 100 vertices under two
    // nodes counts as 200, just as it is copied.
    std::function<void(int, int)> count = [&](int index, int depth) {
        if (index < 0 || index >= int(nodes.size()) || depth > 64) return;
        const Node& n = nodes[size_t(index)];
        if (n.mesh >= 0 && n.mesh < int(meshes.size())) {
            vertices += meshes[size_t(n.mesh)]->vertices.size();
            for (int s = 0; s < meshes[size_t(n.mesh)]->subMeshCount(); ++s)
                indices += size_t(std::max(0, meshes[size_t(n.mesh)]->GetSubMesh(s).indexCount));
        }
        for (int c : n.children) count(c, depth + 1);
    };
    // Must run before the reserves, which must come before the copying walk to have any effect.
    for (int r : roots) count(r, 0);
    out->vertices.reserve(vertices);
    out->normals.reserve(vertices);
    out->uv.reserve(vertices);
    out->colors.reserve(vertices);
    out->indices.reserve(indices);
    for (int r : roots) visit(r, Matrix4x4::identity(), 0);
    out->RecalculateBounds();
    return out;
}

}  // namespace engine
