#pragma once
// Base of everything that lives in a scene, and the weak reference that components use to
// point at each other.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    // A copy is a new object: it gets its own id and life token.
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }

    int GetInstanceID() const { return _id; }
    // Expires when the object is destroyed; tweens, routines and Ref<T> watch it.
    std::weak_ptr<const void> LifeToken() const { return _life; }
    bool IsAlive() const { return bool(_life); }

protected:
    // Called by the world at the moment of real destruction.
    void KillLifeToken() { _life.reset(); }
    friend class World;
    friend class SceneObject;

private:
    std::shared_ptr<int> _life;
    int _id;
};

// Original -> copy, filled while Instantiate copies a tree.
using RefRemapTable = std::unordered_map<const Object*, Object*>;

namespace detail {
struct RefSlot {
    void* ref;
    void (*remap)(void* ref, const RefRemapTable& table);
};
// Set while Instantiate copies components: every Ref copied meanwhile registers its slot so
// that references inside the copied tree can be pointed at the copies afterwards.
extern thread_local std::vector<RefSlot>* g_refCollector;
}  // namespace detail

// A weak reference to a scene object or component: reads as null once the target is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Set(p); }
    Ref(const Ref& o) : _ptr(o._ptr), _life(o._life) { Collect(); }
    Ref& operator=(const Ref& o) {
        _ptr = o._ptr;
        _life = o._life;
        return *this;
    }
    Ref& operator=(T* p) {
        Set(p);
        return *this;
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& o) { Set(o.get()); }

    T* get() const { return (_ptr && !_life.expired()) ? _ptr : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    void Set(T* p) {
        _ptr = p;
        _life = p ? static_cast<const Object*>(p)->LifeToken() : std::weak_ptr<const void>{};
    }
    void Collect() {
        if (detail::g_refCollector && _ptr) detail::g_refCollector->push_back({this, &Remap});
    }
    static void Remap(void* self, const RefRemapTable& table) {
        auto* r = static_cast<Ref*>(self);
        auto it = table.find(static_cast<const Object*>(r->_ptr));
        if (it != table.end()) r->Set(dynamic_cast<T*>(it->second));
    }

    T* _ptr = nullptr;
    std::weak_ptr<const void> _life;
};

}  // namespace engine
