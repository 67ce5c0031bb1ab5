#pragma once
// glTF 2.0 models (.gltf with its files, or .glb) through tinygltf, with their textures.
// glTF is right-handed; positions, normals and rotations are mirrored through Z on the way
// in, and each triangle is reversed so that its counter-clockwise front stays in front here. Texture coordinates
// are flipped to the bottom-up convention of the engine's textures.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class SceneObject;

class ModelAsset {
public:
    struct Node {
        std::string name;
        Vector3 position;
        Quaternion rotation;
        Vector3 scale{1, 1, 1};
        int mesh = -1;
        std::vector<int> children;
    };

    // Relative paths are inside the packaged data folder. Shared by path while anything holds
    // it (a second load of a model nothing holds reads the file again); null with an error line
    // when the file is missing or malformed.
    static std::shared_ptr<ModelAsset> Load(const std::string& path);
    // A binary glTF in memory (a model from an asset bundle). Null with an error line on failure.
    static std::shared_ptr<ModelAsset> FromGlb(std::span<const uint8_t> bytes, const std::string& label);
    static void ClearCache();
    // Models loaded by path that something still holds.
    static size_t LiveCachedModels();

    std::string name;
    // One mesh per glTF mesh; its primitives are the sub-meshes, with materials in the same order.
    std::vector<std::shared_ptr<Mesh>> meshes;
    std::vector<std::vector<std::shared_ptr<Material>>> meshMaterials;
    std::vector<std::shared_ptr<Texture>> textures;
    std::vector<Node> nodes;
    std::vector<int> roots;

    // A detached object tree: a root named after the model with the glTF nodes below it, each
    // mesh node with a MeshRenderer. Attach it with World::Attach or keep it as a template.
    std::unique_ptr<SceneObject> Instantiate() const;
    // Every mesh of the scene in one, node transforms applied, one sub-mesh per primitive;
    // `materials` receives the sub-meshes' materials.
    std::shared_ptr<Mesh> MergedMesh(std::vector<std::shared_ptr<Material>>& materials) const;
};

}  // namespace engine
