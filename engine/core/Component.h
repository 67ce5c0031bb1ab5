#pragma once
// Components and behaviours: the pieces attached to scene objects.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/routine/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class World;

class Component : public Object {
public:
    Component() = default;
    // Copies belong to no object until the copy is attached (Instantiate).
    Component(const Component& o) : Object(o) {}
    Component& operator=(const Component&) = delete;
    ~Component() override;

    SceneObject* gameObject() const { return _gameObject; }
    Transform& transform() const;
    const std::string& name() const;
    // The registered type name ("SplashSceneScript"), or "" for unregistered types.
    const char* TypeName() const { return _typeName ? _typeName : ""; }

    template <class T>
    T* GetComponent() const;

    using CloneFn = std::unique_ptr<Component> (*)(const Component&);

private:
    friend class SceneObject;
    friend class World;
    friend class ComponentRegistry;
    SceneObject* _gameObject = nullptr;
    CloneFn _clone = nullptr;
    const char* _typeName = nullptr;
    bool _destroyQueued = false;
};

// A component with a lifecycle. The world calls, in this order over an object's life:
// Awake (first time the object is active in the hierarchy), OnEnable (each time it becomes
// active and enabled), Start (once, before its first Update), Update and LateUpdate (every
// frame while active and enabled), OnDisable, OnDestroy (only if Awake ran).
class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& o) : Component(o), _enabled(o._enabled) {}
    ~Behaviour() override;

    bool enabled() const { return _enabled; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Routines and timers belong to this behaviour: they end when it is destroyed, and
    // routines also end when its object is deactivated.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();
    void Invoke(std::function<void()> fn, float delay, std::string name = {});
    void InvokeRepeating(std::function<void()> fn, float delay, float interval, std::string name = {});
    // The same, for a call that often has nothing to do: while `hasWork` says so, the idle
    // loop does not wake for it (it still runs in frames that run for other reasons).
    void InvokeRepeating(std::function<void()> fn, float delay, float interval, std::string name,
                         std::function<bool()> hasWork);
    void CancelInvoke();
    void CancelInvoke(const std::string& name);
    bool IsInvoking() const;
    bool IsInvoking(const std::string& name) const;

private:
    friend class World;
    bool _enabled = true;
    bool _awoken = false;
    bool _enabledApplied = false;  // OnEnable ran and OnDisable has not yet
    bool _started = false;
    bool _registered = false;
};

}  // namespace engine
