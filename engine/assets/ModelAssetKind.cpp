// The "model" kind: a glTF binary entry read into a detached tree of mesh objects, which the
// caller instantiates like any template.
#include "engine/assets/AssetTypes.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Model.h"

namespace engine {

// The loader fails at two points, an unreadable binary and a model that yields no tree, and sets
// `error` before each null return. Unlike the sprite atlas kind, it passes no unload callback.
void RegisterModelAssetKind() {
    AssetTypes::Register<SceneObject>("model",
                                      [](const AssetSource& s, std::string& error) -> std::shared_ptr<SceneObject> {
                                          auto model = ModelAsset::FromGlb(s.bytes, std::string(s.name));
                                          if (!model) {
                                              error = "the glTF binary does not load";
                                              return nullptr;
                                          }
                                          std::unique_ptr<SceneObject> tree = model->Instantiate();
                                          if (!tree) {
                                              error = "the model has no objects";
                                              return nullptr;
                                          }
                                          // Replaces whatever name the root got from the file; the
                                          // names of its children stay as they are.
                                          tree->name.assign(s.name);
                                          // Ownership passes from the unique_ptr to a shared one,
                                          // so the tree lives until its last holder lets go.
                                          return std::shared_ptr<SceneObject>(std::move(tree));
                                      });
}

}  // namespace engine
