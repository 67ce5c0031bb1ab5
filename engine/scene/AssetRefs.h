#pragma once
// Values that scene files name by text and that other modules resolve: sprites ("@sprite:atlas/name"),
// assets ("@asset:key") and templates ("@template:name").
#include <memory>
#include <string>

namespace engine {

class SceneObject;

struct SpriteRef {
    std::string atlas;
    std::string name;
    bool empty() const { return name.empty(); }
};

struct AssetRef {
    std::string key;
    bool empty() const { return key.empty(); }
};

// A template loaded from data/templates: a detached tree, shared by every field that names it.
struct TemplateRef {
    std::string name;
    std::shared_ptr<SceneObject> root;
    SceneObject* get() const { return root.get(); }
    explicit operator bool() const { return bool(root); }
};

}  // namespace engine
