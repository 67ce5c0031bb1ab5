/*
 * Runs the scene tree: each node owns its children and components through unique_ptr, while
 * parent, world and transform are plain back pointers. Moving a node therefore means moving its
 * owning pointer between parent lists or the world's root list, then updating the back pointers.
 * Changes to activity, parent or components are passed to the world only when the node is in one;
 * a detached tree just stores them.
 */
#include "engine/core/SceneObject.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/LookupRecorder.h"
#include "engine/core/World.h"

namespace engine {

SceneObject::SceneObject(std::string n) : name(std::move(n)) {
    // Goes into the list directly, as no world is set yet, and must be first: ReplaceTransform
    // overwrites slot 0.
    auto t = std::make_unique<Transform>();
    t->_gameObject = this;
    _transform = t.get();
    _components.push_back(std::move(t));
}

SceneObject::~SceneObject() {
    // Children first, then components, so that a component never outlives its object's children.
    _children.clear();
    _components.clear();
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->_parent)
        if (!o->_active) return false;
    return true;
}

void SceneObject::SetActive(bool value) {
    if (_active == value) return;
    _active = value;
    if (_world) _world->RefreshTree(this);
}

SceneObject* SceneObject::GetChild(int index) const {
    if (index < 0 || index >= int(_children.size())) return nullptr;
    return _children[size_t(index)].get();
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
    LookupRecorder::Scope lookup(path, this);
    return lookup.Result(FindChildOptional(path));
}

// Walks one name at a time, taking the first match in sibling order, and does not go back to try a
// second child of the same name. "/a//b" works like "a/b" because empty parts are skipped, and an
// empty path returns this object.
SceneObject* SceneObject::FindChildOptional(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        const SceneObject* next = nullptr;
        for (auto& c : cur->_children)
            if (!c->_destroyQueued && c->name == part) {
                next = c.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<SceneObject*>(cur);
}

std::string SceneObject::GetPath() const {
    std::string path;
    for (const SceneObject* o = this; o; o = o->_parent) path = "/" + o->name + path;
    return path;
}

Component* SceneObject::AddComponentInstance(std::unique_ptr<Component> c) {
    c->_gameObject = this;
    Component* raw = c.get();
    _components.push_back(std::move(c));
    if (_world) _world->Register(raw);
    return raw;
}

void SceneObject::SetWorldRecursive(World* w) {
    _world = w;
    for (auto& c : _children) c->SetWorldRecursive(w);
}

int SceneObject::GetSiblingIndex() const {
    // A detached root has no sibling list, so its own children stand in; it is not among them and
    // gets 0.
    const auto& list = _parent ? _parent->_children : (_world ? _world->roots() : _children);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == this) return int(i);
    return 0;
}

void SceneObject::SetSiblingIndex(int index) {
    auto& list = _parent
                     ? _parent->_children
                     : (_world ? const_cast<std::vector<std::unique_ptr<SceneObject>>&>(_world->roots()) : _children);
    auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    auto self = std::move(*it);
    list.erase(it);
    // Clamped after the removal, so index counts the remaining siblings: in A, B, C, moving A to 5
    // gives 2 and the order B, C, A.
    index = std::clamp(index, 0, int(list.size()));
    list.insert(list.begin() + index, std::move(self));
}

void SceneObject::SetParent(SceneObject* newParent, bool worldPositionStays) {
    if (newParent == _parent) return;
    // Starts at newParent itself, so making an object its own parent is refused too; a cycle would
    // make walks up the parents endless.
    for (auto* p = newParent; p; p = p->_parent)
        if (p == this) {
            Log::Error("SetParent: " + name + " cannot become a child of its own descendant");
            return;
        }
    World* target = newParent ? newParent->_world : _world;
    if (!_parent && !_world) {
        Log::Error("SetParent: " + name + " is a detached root; attach it through the world");
        return;
    }
    // Read before relinking, since these values come from the old parent chain.
    Vector3 pos = _transform->position();
    Quaternion rot = _transform->rotation();
    Vector3 scale = _transform->lossyScale();

    std::unique_ptr<SceneObject> self;
    auto& from = _parent ? _parent->_children : const_cast<std::vector<std::unique_ptr<SceneObject>>&>(_world->roots());
    auto it = std::find_if(from.begin(), from.end(), [this](auto& p) { return p.get() == this; });
    if (it == from.end()) return;
    // self owns the whole subtree while it is in neither list.
    self = std::move(*it);
    from.erase(it);

    _parent = newParent;
    if (newParent) {
        newParent->_children.push_back(std::move(self));
    } else {
        const_cast<std::vector<std::unique_ptr<SceneObject>>&>(target->roots()).push_back(std::move(self));
    }
    if (target != _world) SetWorldRecursive(target);

    if (worldPositionStays) {
        _transform->SetPosition(pos);
        _transform->SetRotation(rot);
        Vector3 ps = newParent ? newParent->_transform->lossyScale() : Vector3(1, 1, 1);
        // Lossy scale 6 under a parent of 2 gives local 3; an axis where the parent is 0 keeps the
        // world value instead of dividing.
        auto div = [](float a, float b) { return b != 0.0f ? a / b : a; };
        _transform->localScale = Vector3(div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z));
    }
    if (_world) _world->RefreshTree(this);
}

SceneObject* SceneObject::AdoptChild(std::unique_ptr<SceneObject> child) {
    if (!child) return nullptr;
    SceneObject* raw = child.get();
    raw->_parent = this;
    _children.push_back(std::move(child));
    if (_world) _world->EnterWorld(raw);
    return raw;
}

Transform* SceneObject::ReplaceTransform(std::unique_ptr<Transform> t) {
    t->localPosition = _transform->localPosition;
    t->localRotation = _transform->localRotation;
    t->localScale = _transform->localScale;
    t->_gameObject = this;
    // Repointed before slot 0 is assigned, because that assignment destroys the old transform; raw
    // pointers to it are dead afterwards.
    _transform = t.get();
    _components[0] = std::move(t);
    return _transform;
}

SceneObject* SceneObject::Find(std::string_view nameOrPath) {
    World* w = World::Current();
    return w ? w->Find(nameOrPath) : nullptr;
}

}  // namespace engine
