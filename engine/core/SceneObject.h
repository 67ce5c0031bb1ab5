#pragma once
// A node of the scene tree: name, active flag, parent, ordered children and components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class World;

class SceneObject : public Object {
public:
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;

    explicit SceneObject(std::string name = "GameObject");
    ~SceneObject() override;
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    Transform& transform() const { return *_transform; }
    World* world() const { return _world; }

    bool activeSelf() const { return _active; }
    bool activeInHierarchy() const;
    void SetActive(bool value);

    SceneObject* parent() const { return _parent; }
    int childCount() const { return int(_children.size()); }
    SceneObject* GetChild(int index) const;
    const std::vector<std::unique_ptr<SceneObject>>& children() const { return _children; }
    // Slash path relative to this object ("Img/KN"); inactive objects are found too. A miss is
    // recorded while a LookupRecorder runs: the scene files were expected to have the object.
    SceneObject* FindChild(std::string_view path) const;
    // The same for an object that may be absent; a miss is not recorded.
    SceneObject* FindChildOptional(std::string_view path) const;
    // "/root/child/leaf": the path from the top of the tree.
    std::string GetPath() const;

    // Moves this object under `newParent` (null: a root of its world). Keeps the world values
    // when worldPositionStays, else the local ones.
    void SetParent(SceneObject* newParent, bool worldPositionStays = true);
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // Appends a detached tree as the last child, keeping its local values. Its lifecycle
    // starts at once when this object is in a world.
    SceneObject* AdoptChild(std::unique_ptr<SceneObject> child);
    // Swaps the transform for a derived kind (a UI rect transform), keeping the local values.
    Transform* ReplaceTransform(std::unique_ptr<Transform> t);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        if constexpr (std::is_copy_constructible_v<T>) {
            c->_clone = [](const Component& src) -> std::unique_ptr<Component> {
                return std::make_unique<T>(static_cast<const T&>(src));
            };
        }
        T* raw = c.get();
        AddComponentInstance(std::move(c));
        return raw;
    }
    Component* AddComponentInstance(std::unique_ptr<Component> c);

    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyQueued) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : _components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->_destroyQueued) out.push_back(t);
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : _children)
            if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        GetComponents<T>(out);
        for (auto& ch : _children) ch->GetComponentsInChildren<T>(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->_parent)
            if (auto* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return _components; }

    // Finds an active object of the current world by name, or by path when the text has a "/".
    static SceneObject* Find(std::string_view nameOrPath);

    bool IsDestroyQueued() const { return _destroyQueued; }

private:
    friend class World;
    friend class Transform;
    void SetWorldRecursive(World* w);

    World* _world = nullptr;  // null while detached (templates, trees being built)
    SceneObject* _parent = nullptr;
    Transform* _transform = nullptr;
    std::vector<std::unique_ptr<SceneObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;  // the transform is always first
    bool _active = true;
    bool _destroyQueued = false;
};

template <class T>
T* Component::GetComponent() const {
    return _gameObject ? _gameObject->GetComponent<T>() : nullptr;
}

}  // namespace engine
