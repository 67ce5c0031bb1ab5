/*
 * Carries scene trees through their life: attaching, waking, frame callbacks, copying and
 * destruction. Attach hands a tree to this world and registers its behaviours in one flat list,
 * which the frame passes walk by index. Destroy only queues; FlushDestroys, late in Frame, does
 * the teardown, and a behaviour that leaves turns into a null hole in the list until it is
 * compacted. Copies are built detached, so their Awake and OnEnable wait until they are attached
 * to a world.
 */
#include "engine/core/World.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/LookupRecorder.h"
#include "engine/core/Time.h"

namespace engine {
namespace {
// The world in force in an engine: the newest one made in it that has not ended.
struct WorldSlot {
    World* current = nullptr;
};
}  // namespace

// Takes over as the world in force and remembers the one before: after making A and then B,
// current is B and B's _previous is A.
World::World() {
    WorldSlot& slot = Engine::Current().Service<WorldSlot>();
    _previous = slot.current;
    slot.current = this;
}

// The roots go first, while the slot still names this world, so OnDisable and OnDestroy can reach
// it through Current().
World::~World() {
    DestroyAllRoots();
    WorldSlot* slot = Engine::Live() ? Engine::Live()->FindService<WorldSlot>() : nullptr;
    if (slot && slot->current == this) slot->current = _previous;
}

// Null when no engine is live, no slot is found or no world is in force, so callers have to check.
World* World::Current() {
    Engine* e = Engine::Live();
    WorldSlot* slot = e ? e->FindService<WorldSlot>() : nullptr;
    return slot ? slot->current : nullptr;
}

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
    return Attach(std::make_unique<SceneObject>(std::move(name)), parent, false);
}

// Takes ownership of the tree; a null parent makes it a root. With worldPositionStays the tree's
// local position and rotation are read as world values: a tree at (5,0,0) put under an unrotated,
// unscaled parent at (2,0,0) stays at world x = 5 instead of moving to 7. Scale stays local.
SceneObject* World::Attach(std::unique_ptr<SceneObject> tree, SceneObject* parent, bool worldPositionStays) {
    if (!tree) return nullptr;
    SceneObject* raw = tree.get();
    if (parent) {
        Vector3 pos = raw->transform().localPosition;
        Quaternion rot = raw->transform().localRotation;
        parent->AdoptChild(std::move(tree));
        if (worldPositionStays) {
            raw->transform().SetPosition(pos);
            raw->transform().SetRotation(rot);
        }
        return raw;
    }
    raw->_parent = nullptr;
    _roots.push_back(std::move(tree));
    // Comes after the push into _roots because Awake and OnEnable run in here and may search the
    // world for this tree.
    EnterWorld(raw);
    return raw;
}

// Appends parents before their children and siblings in order: A with children B and D, where B
// holds C, gives A, B, C, D. The callback order follows from this.
void World::CollectTree(SceneObject* root, std::vector<SceneObject*>& out) {
    out.push_back(root);
    for (size_t i = 0; i < root->_children.size(); ++i) CollectTree(root->_children[i].get(), out);
}

// The world is set on the whole tree before the first callback, since RefreshBehaviour ignores a
// behaviour whose object is not in this world.
void World::EnterWorld(SceneObject* root) {
    root->SetWorldRecursive(this);
    std::vector<SceneObject*> objs;
    CollectTree(root, objs);
    for (auto* o : objs) {
        // Index loop: an Awake may add components to its own object.
        for (size_t i = 0; i < o->_components.size(); ++i) Register(o->_components[i].get());
    }
}

// The _registered flag makes a second call harmless: one slot in the list, one Awake. The position
// in the list also fixes the order of Start and Update.
void World::Register(Component* c) {
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b || b->_registered) return;
    b->_registered = true;
    _behaviours.push_back(b);
    RefreshBehaviour(b);
}

// Compares the state a behaviour should have with the state last applied and calls back only on a
// difference, so it can be called repeatedly. Awake waits for the object to be active but not for
// _enabled: a disabled behaviour on an active object gets Awake without OnEnable.
void World::RefreshBehaviour(Behaviour* b) {
    SceneObject* go = b->gameObject();
    if (!go || go->_world != this || b->_destroyQueued) return;
    bool active = go->activeInHierarchy() && !go->_destroyQueued;
    if (active && !b->_awoken) {
        // Set before the call, so that a refresh triggered from inside Awake does not run Awake
        // again.
        b->_awoken = true;
        b->Awake();
        // Awake may have queued its own destruction or switched the object off, so both are tested
        // again before OnEnable.
        if (b->_destroyQueued || go->_destroyQueued) return;
        active = go->activeInHierarchy();
    }
    bool shouldEnable = active && b->_enabled;
    if (shouldEnable && !b->_enabledApplied) {
        b->_enabledApplied = true;
        b->OnEnable();
    } else if (!shouldEnable && b->_enabledApplied) {
        b->_enabledApplied = false;
        // Deactivating the object ends its routines; disabling the behaviour alone does not.
        if (!go->activeInHierarchy()) _routines.StopAll(b);
        b->OnDisable();
    }
}

// Behaviours not yet registered are passed over; Register refreshes them itself.
void World::RefreshTree(SceneObject* root) {
    std::vector<SceneObject*> objs;
    CollectTree(root, objs);
    for (auto* o : objs) {
        for (size_t i = 0; i < o->_components.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->_components[i].get()); b && b->_registered) RefreshBehaviour(b);
    }
}

// Works in two passes: copy the tree while noting each original with its copy and the Refs copied
// on the way, then repoint those Refs. A Ref to a label inside the tree ends up at the copied
// label; one to an object outside is not in the table and keeps its target.
std::unique_ptr<SceneObject> World::CloneDetached(const SceneObject& original) {
    std::vector<detail::RefSlot> slots;
    RefRemapTable table;
    auto* previous = detail::g_refCollector;
    detail::g_refCollector = &slots;

    struct Cloner {
        RefRemapTable& table;
        std::unique_ptr<SceneObject> Clone(const SceneObject& src) {
            auto copy = std::make_unique<SceneObject>(src.name);
            copy->tag = src.tag;
            copy->layer = src.layer;
            copy->_active = src._active;
            table[&src] = copy.get();
            // The first component is always the transform. A derived kind (a UI rect transform)
            // is copied whole; a plain one only needs its values.
            const Transform& st = src.transform();
            if (st._clone) {
                auto tc = st._clone(st);
                // Carried over so that the copy can itself be copied later.
                tc->_clone = st._clone;
                tc->_typeName = st._typeName;
                copy->ReplaceTransform(std::unique_ptr<Transform>(static_cast<Transform*>(tc.release())));
            }
            // Fetched only after ReplaceTransform, which swaps the transform object; an address
            // taken earlier would be the wrong one to enter in the table.
            Transform& t = copy->transform();
            t.localPosition = st.localPosition;
            t.localRotation = st.localRotation;
            t.localScale = st.localScale;
            table[&st] = &t;
            for (size_t i = 1; i < src._components.size(); ++i) {
                const Component* c = src._components[i].get();
                if (c->_destroyQueued) continue;
                if (!c->_clone) {
                    Log::Error(std::string("Instantiate: component ") + c->TypeName() + " on " + src.GetPath() +
                               " cannot be copied; left out of the copy");
                    continue;
                }
                auto cc = c->_clone(*c);
                cc->_clone = c->_clone;
                cc->_typeName = c->_typeName;
                cc->_gameObject = copy.get();
                table[c] = cc.get();
                copy->_components.push_back(std::move(cc));
            }
            for (auto& child : src._children) {
                if (child->_destroyQueued) continue;
                auto cc = Clone(*child);
                cc->_parent = copy.get();
                copy->_children.push_back(std::move(cc));
            }
            return copy;
        }
    } cloner{table};

    auto copy = cloner.Clone(original);
    // Put back as soon as copying ends, because the collector points at a local vector. Saving the
    // previous one lets a clone run inside another.
    detail::g_refCollector = previous;
    // Has to wait for the complete table, since a Ref may point at an object copied later than its
    // holder.
    for (auto& slot : slots) slot.remap(slot.ref, table);
    return copy;
}

SceneObject* World::Instantiate(const SceneObject& original, SceneObject* parent, bool worldPositionStays) {
    auto copy = CloneDetached(original);
    // Stores the original's world values in the copy's local fields, where Attach expects them. An
    // original at local x = 1 under a plain parent at x = 10 gives a copy at world x = 11. A
    // template outside any world keeps its local values.
    if (worldPositionStays && original.world()) {
        copy->transform().localPosition = original.transform().position();
        copy->transform().localRotation = original.transform().rotation();
    }
    return Attach(std::move(copy), parent, worldPositionStays);
}

void World::Destroy(SceneObject* obj) {
    if (!obj || obj->_destroyQueued) return;
    if (obj->_world != this) {
        Log::Error("Destroy: " + obj->name + " does not belong to this world");
        return;
    }
    obj->_destroyQueued = true;
    _destroyObjects.push_back(obj);
}

// GetComponent stops returning the component at once, while OnDisable and OnDestroy wait for the
// flush.
void World::Destroy(Component* c) {
    if (!c || c->_destroyQueued) return;
    if (dynamic_cast<Transform*>(c)) {
        Log::Error("Destroy: a transform goes only with its object");
        return;
    }
    c->_destroyQueued = true;
    _destroyComponents.push_back(c);
}

void World::DestroyImmediate(SceneObject* obj) {
    if (!obj) return;
    DestroyNow(obj);
}

// Clears the slot instead of erasing it, because a pass may be walking the list. With A, B, C,
// erasing A at index 0 would move B there, and the pass would go on to C at index 1.
void World::Unregister(Component* c) {
    auto* b = dynamic_cast<Behaviour*>(c);
    if (!b || !b->_registered) return;
    for (auto& slot : _behaviours)
        if (slot == b) slot = nullptr;
    b->_registered = false;
    _needsCompact = true;
}

// OnDestroy is only for a behaviour that had its Awake. Routines and invokes are stopped after
// both callbacks, which also ends those the callbacks started.
void World::DestroyComponentNow(Component* c) {
    SceneObject* go = c->gameObject();
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        if (b->_enabledApplied) {
            b->_enabledApplied = false;
            b->OnDisable();
        }
        if (b->_awoken) b->OnDestroy();
        _routines.StopAll(b);
        _routines.CancelInvoke(b);
    }
    Unregister(c);
    if (go) {
        auto& list = go->_components;
        // Erasing the owning pointer frees the component, so c must not be used after this.
        auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
        if (it != list.end()) list.erase(it);
    }
}

// Goes over the tree in separate passes, all OnDisable calls before the first OnDestroy, and frees
// it last, so callbacks can still reach the other objects of the tree.
void World::DestroyNow(SceneObject* obj) {
    std::vector<SceneObject*> objs;
    CollectTree(obj, objs);
    // Marking comes first so that Destroy calls made by the callbacks cannot queue these objects
    // again.
    for (auto* o : objs) o->_destroyQueued = true;
    for (auto* o : objs)
        for (size_t i = 0; i < o->_components.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->_components[i].get()); b && b->_enabledApplied) {
                b->_enabledApplied = false;
                b->OnDisable();
            }
    for (auto* o : objs)
        for (size_t i = 0; i < o->_components.size(); ++i)
            if (auto* b = dynamic_cast<Behaviour*>(o->_components[i].get())) {
                if (b->_awoken) b->OnDestroy();
                _routines.StopAll(b);
                _routines.CancelInvoke(b);
                Unregister(b);
            }
    // Anything queued inside this tree is destroyed with it.
    std::erase_if(_destroyComponents, [obj](Component* c) {
        return c->gameObject() && c->gameObject()->transform().IsChildOf(&obj->transform());
    });
    // Both queues are purged while the tree still exists; a pointer left behind would be used by
    // FlushDestroys after its target is gone.
    std::erase_if(_destroyObjects, [obj](SceneObject* o) { return o->transform().IsChildOf(&obj->transform()); });

    auto& list = obj->_parent ? obj->_parent->_children : _roots;
    auto it = std::find_if(list.begin(), list.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != list.end()) {
        auto doomed = std::move(*it);
        list.erase(it);
        doomed.reset();
    } else if (obj->_world == this) {
        Log::Error("Destroy: " + obj->name + " was not found under its parent");
    }
}

// Rereads the list on each turn, as an OnDestroy may add or remove roots.
void World::DestroyAllRoots() {
    while (!_roots.empty()) DestroyNow(_roots.back().get());
    _destroyObjects.clear();
    _destroyComponents.clear();
    std::erase(_behaviours, nullptr);
}

void World::FlushDestroys() {
    // OnDestroy may destroy more; keep going until the queues stay empty.
    while (!_destroyObjects.empty() || !_destroyComponents.empty()) {
        // Moved out because the callbacks may queue more components during the walk; those wait
        // for the next turn.
        auto comps = std::move(_destroyComponents);
        _destroyComponents.clear();
        for (auto* c : comps) DestroyComponentNow(c);
        if (!_destroyObjects.empty()) {
            // One object per turn, unqueued before the call, because DestroyNow edits this queue:
            // with a parent and then its child queued, destroying the parent drops the child too.
            SceneObject* o = _destroyObjects.front();
            _destroyObjects.erase(_destroyObjects.begin());
            DestroyNow(o);
        }
    }
    if (_needsCompact) {
        std::erase(_behaviours, nullptr);
        _needsCompact = false;
    }
}

SceneObject* World::Find(std::string_view nameOrPath) const {
    LookupRecorder::Scope lookup(nameOrPath, nullptr);
    return lookup.Result(FindUnrecorded(nameOrPath));
}

// Text with a slash is a path from a root: "/Canvas/Panel/OK" splits into "Canvas" and "Panel/OK",
// and roots sharing the first name are tried in turn until one gives an active hit. A plain name
// is searched depth first through the whole world.
SceneObject* World::FindUnrecorded(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        std::string_view path = nameOrPath;
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        size_t slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        for (auto& r : _roots) {
            if (r->_destroyQueued || r->name != first) continue;
            SceneObject* hit = rest.empty() ? r.get() : r->FindChild(rest);
            if (hit && hit->activeInHierarchy()) return hit;
        }
        return nullptr;
    }
    std::vector<SceneObject*> stack;
    // Pushed in reverse so that the first root is popped first, which keeps the search in tree
    // order.
    for (auto it = _roots.rbegin(); it != _roots.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Cuts off the whole subtree, so an object's own flag is enough here: nothing below an
        // inactive parent gets onto the stack.
        if (!o->_active || o->_destroyQueued) continue;
        if (o->name == nameOrPath) return o;
        for (auto it = o->_children.rbegin(); it != o->_children.rend(); ++it) stack.push_back(it->get());
    }
    return nullptr;
}

// A hook added by another hook of the same phase first runs next frame; one for a later phase
// still runs in this frame. The optional due gives the seconds until the hook needs a frame;
// without it the hook does not shorten an idle wait.
int World::AddPhaseHook(FramePhase phase, std::function<void()> fn, std::function<double()> due) {
    int id = _nextHook++;
    _hooks.push_back({id, phase, std::move(fn), std::move(due)});
    return id;
}

// Empties the entry and leaves it in place, since a phase may be walking the hooks by index; Frame
// erases empty entries at its end.
void World::RemovePhaseHook(int id) {
    for (auto& h : _hooks)
        if (h.id == id) {
            h.fn = nullptr;
            h.due = nullptr;
        }
}

// The count is fixed at the start, so behaviours registered by a Start get theirs next frame.
void World::RunStarts() {
    size_t n = _behaviours.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = _behaviours[i];
        if (!b || b->_started || !b->isActiveAndEnabled() || b->_destroyQueued) continue;
        b->_started = true;
        b->Start();
    }
}

// The _started test keeps Start ahead of any update: a behaviour created in an Update of frame 10
// gets no LateUpdate there, and its Start and first Update come in frame 11 if it is active.
void World::RunUpdates(bool late) {
    size_t n = _behaviours.size();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = _behaviours[i];
        if (!b || !b->_started || b->_destroyQueued || !b->isActiveAndEnabled()) continue;
        if (late)
            b->LateUpdate();
        else
            b->Update();
    }
}

// Routines step between Update and LateUpdate. Destruction is flushed after Render, so an object
// destroyed in Update is still in the tree when the frame is drawn.
void World::Frame(float dt) {
    if (dt < 0) dt = 0;
    Time::unscaledDeltaTime = dt;
    // The cap applies before the scale: dt = 0.5 with a cap of 1/3 and a scale of 2 gives about
    // 0.667, while unscaledDeltaTime stays 0.5.
    Time::deltaTime = std::min(dt, Time::maximumDeltaTime) * Time::timeScale;
    // The first frame seeds the filter; after that a value of 0.010 followed by a frame of 0.020
    // gives 0.012. The frame count must be raised after this test.
    Time::smoothDeltaTime =
        Time::frameCount == 0 ? Time::deltaTime : Time::smoothDeltaTime * 0.8f + Time::deltaTime * 0.2f;
    Time::time += Time::deltaTime;
    Time::unscaledTime += dt;
    Time::frameCount += 1;

    auto runHooks = [this](FramePhase phase) {
        size_t n = _hooks.size();
        for (size_t i = 0; i < n; ++i)
            if (_hooks[i].phase == phase && _hooks[i].fn) {
                auto fn = _hooks[i].fn;  // a hook may add hooks
                fn();
            }
    };

    runHooks(FramePhase::Input);
    RunStarts();
    RunUpdates(false);
    _routines.StepFrame(Time::time, Time::unscaledTime);
    _routines.StepTimers(Time::time);
    runHooks(FramePhase::Tweens);
    RunUpdates(true);
    runHooks(FramePhase::Pump);
    runHooks(FramePhase::Render);
    _routines.StepEndOfFrame(Time::time, Time::unscaledTime);
    FlushDestroys();
    runHooks(FramePhase::AfterFrame);
    std::erase_if(_hooks, [](const Hook& h) { return !h.fn; });
}

// Zero means there is work now. Otherwise the earliest due time wins: routines in 2.0 s and a hook
// in 0.5 s give 0.5. Behaviours that merely have an Update do not count as work.
double World::SecondsUntilNextFrame() const {
    if (!_destroyObjects.empty() || !_destroyComponents.empty() || HasPendingStarts()) return 0.0;
    double soonest = _routines.SecondsUntilNextWork(Time::time, Time::unscaledTime, Time::timeScale);
    for (const Hook& h : _hooks) {
        if (soonest <= 0.0) break;
        if (h.fn && h.due) soonest = std::min(soonest, h.due());
    }
    return std::max(0.0, soonest);
}

// Work due within one frame gives 0, so the normal frame pace applies; a longer wait is cut at
// kMaxIdleSleep.
double World::IdleSleepSeconds(double frameSeconds) const {
    const double due = SecondsUntilNextFrame();
    if (due <= frameSeconds) return 0.0;
    return std::min(kMaxIdleSleep, due);
}

// Must keep the same conditions as RunStarts, or an idle loop could sleep through a waiting Start.
bool World::HasPendingStarts() const {
    for (const Behaviour* b : _behaviours)
        if (b && !b->_started && !b->_destroyQueued && b->isActiveAndEnabled()) return true;
    return false;
}

int World::BehaviourCount() const {
    int n = 0;
    for (auto* b : _behaviours)
        if (b) ++n;
    return n;
}

// An object outside any world is silently left alone; its owner has to free it.
void Destroy(SceneObject* obj) {
    if (obj && obj->world()) obj->world()->Destroy(obj);
}

void Destroy(Component* c) {
    if (c && c->gameObject() && c->gameObject()->world()) c->gameObject()->world()->Destroy(c);
}

SceneObject* Instantiate(const SceneObject& original, SceneObject* parent, bool worldPositionStays) {
    // A detached parent falls back to the current world for the copying, but the copy still goes
    // under that parent.
    World* w = parent && parent->world() ? parent->world() : World::Current();
    if (!w) {
        Log::Error("Instantiate: no world");
        return nullptr;
    }
    return w->Instantiate(original, parent, worldPositionStays);
}

}  // namespace engine
