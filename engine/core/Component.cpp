/*
 * Connects a component to its scene object and passes a behaviour's enable changes to the world
 * and its routine and timer calls to a scheduler. The timer and routine calls pick their scheduler
 * through SchedulerFor at the moment of the call. What starts work hands over `this` as owner
 * together with LifeToken(), and StopAllRoutines, CancelInvoke and IsInvoking later name the same
 * pointer.
 */
#include "engine/core/Component.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const {
    // The component must be attached: the pointer is used without a check, unlike in name().
    return _gameObject->transform();
}

const std::string& Component::name() const {
    // Static, so the reference returned for a detached component stays valid after the call.
    static const std::string empty;
    return _gameObject ? _gameObject->name : empty;
}

Behaviour::~Behaviour() = default;

void Behaviour::SetEnabled(bool value) {
    if (_enabled == value) return;
    _enabled = value;
    // The flag is already updated when the world looks at it. Outside a world only the flag
    // changes.
    if (auto* go = gameObject(); go && go->world()) go->world()->RefreshBehaviour(this);
}

bool Behaviour::isActiveAndEnabled() const {
    // _enabledApplied makes this false until OnEnable has run, even if the flag is already set.
    return _enabledApplied && _enabled && gameObject() && gameObject()->activeInHierarchy();
}

static RoutineScheduler& SchedulerFor(const Behaviour* b) {
    auto* go = b->gameObject();
    if (go && go->world()) return go->world()->routines();
    return RoutineScheduler::Current();
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    return SchedulerFor(this).Start(std::move(routine), this, LifeToken());
}
void Behaviour::StopRoutine(RoutineHandle handle) {
    SchedulerFor(this).Stop(handle);
}
void Behaviour::StopAllRoutines() {
    SchedulerFor(this).StopAll(this);
}
void Behaviour::Invoke(std::function<void()> fn, float delay, std::string name) {
    SchedulerFor(this).Invoke(std::move(fn), delay, this, LifeToken(), std::move(name));
}
void Behaviour::InvokeRepeating(std::function<void()> fn, float delay, float interval, std::string name) {
    SchedulerFor(this).InvokeRepeating(std::move(fn), delay, interval, this, LifeToken(), std::move(name));
}
void Behaviour::InvokeRepeating(std::function<void()> fn, float delay, float interval, std::string name,
                                std::function<bool()> hasWork) {
    SchedulerFor(this).InvokeRepeating(std::move(fn), delay, interval, this, LifeToken(), std::move(name),
                                       std::move(hasWork));
}
void Behaviour::CancelInvoke() {
    SchedulerFor(this).CancelInvoke(this);
}
void Behaviour::CancelInvoke(const std::string& name) {
    SchedulerFor(this).CancelInvoke(this, name);
}
bool Behaviour::IsInvoking() const {
    return SchedulerFor(this).IsInvoking(this);
}
bool Behaviour::IsInvoking(const std::string& name) const {
    return SchedulerFor(this).IsInvoking(this, name);
}

}  // namespace engine
