#pragma once
// The live scene and the frame loop that drives it. Everything runs on the main thread; the
// tree is never changed under a running walk: destroys are queued to the end of the frame.
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/routine/Routine.h"

namespace engine {

// A hook's `due` when its module needs no frame for itself.
inline constexpr double kNoFrameNeeded = std::numeric_limits<double>::infinity();

// Where other modules plug into the frame. The order is the frame order.
enum class FramePhase {
    Input,   // poll events, input state, gesture recognizers
    Tweens,  // after timers
    Pump,    // web requests and asset loads, their callbacks
    Render,
    AfterFrame,  // after deferred destroys: pending scene load
    Count
};

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The newest world of the current engine that has not ended, or null.
    static World* Current();

    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Takes a detached tree into the world, under `parent` or as a root; its lifecycle starts.
    SceneObject* Attach(std::unique_ptr<SceneObject> tree, SceneObject* parent = nullptr,
                        bool worldPositionStays = false);
    const std::vector<std::unique_ptr<SceneObject>>& roots() const { return _roots; }

    // Copies an object (a template or a live object) with its components; references inside
    // the copy point at the copy.
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr,
                             bool worldPositionStays = false);
    static std::unique_ptr<SceneObject> CloneDetached(const SceneObject& original);

    // Deferred to the end of the frame. Works for objects and components.
    void Destroy(SceneObject* obj);
    void Destroy(Component* c);
    // Right now: only for code that is not inside a walk of the tree (scene unloads, tests).
    void DestroyImmediate(SceneObject* obj);
    void DestroyAllRoots();

    // An active object by name, or by path from a root when the text has a "/". A miss is
    // recorded while a LookupRecorder runs.
    SceneObject* Find(std::string_view nameOrPath) const;

    // One whole frame of `deltaSeconds` real time.
    void Frame(float deltaSeconds);
    // `due`, when given, tells the idle loop how many seconds until the hook's module needs a
    // frame (0: now, infinity: not for its own sake): a tween running, a request in flight.
    int AddPhaseHook(FramePhase phase, std::function<void()> fn, std::function<double()> due = {});
    void RemovePhaseHook(int id);

    RoutineScheduler& routines() { return _routines; }
    // True while an active behaviour waits for its Start: a scene just loaded starts its work
    // there, so the frame that runs it is due at once even though no routine is waiting yet.
    bool HasPendingStarts() const;
    // For the idle loop: real seconds until the next frame is needed: 0 while a behaviour waits
    // for its Start or a destroy is queued, else the soonest of the routines, the timers and
    // the hooks' own `due` (infinity: nothing is waiting).
    double SecondsUntilNextFrame() const;
    // How long a paced frame loop sleeps after a frame, its next frame run as it wakes: 0 while
    // the next frame is due within `frameSeconds` (the loop paces it as usual), else until it
    // is due, at most kMaxIdleSleep.
    double IdleSleepSeconds(double frameSeconds) const;
    // The longest sleep: behaviours that read the clock in Update (the sky's refresh) still
    // get a frame now and then, and a run of counted frames still ends.
    static constexpr double kMaxIdleSleep = 1.0;
    int BehaviourCount() const;

    // Lifecycle plumbing, called by SceneObject and Behaviour.
    void RefreshTree(SceneObject* root);
    void RefreshBehaviour(Behaviour* b);
    void Register(Component* c);
    void EnterWorld(SceneObject* root);

private:
    SceneObject* FindUnrecorded(std::string_view nameOrPath) const;
    void RunStarts();
    void RunUpdates(bool late);
    void FlushDestroys();
    void DestroyNow(SceneObject* obj);
    void DestroyComponentNow(Component* c);
    void Unregister(Component* c);
    void CollectTree(SceneObject* root, std::vector<SceneObject*>& out);

    std::vector<std::unique_ptr<SceneObject>> _roots;
    std::vector<Behaviour*> _behaviours;  // registration order; null slots compacted after destroys
    std::vector<SceneObject*> _destroyObjects;
    std::vector<Component*> _destroyComponents;
    struct Hook {
        int id;
        FramePhase phase;
        std::function<void()> fn;
        std::function<double()> due;
    };
    std::vector<Hook> _hooks;
    int _nextHook = 1;
    bool _needsCompact = false;
    RoutineScheduler _routines;
    World* _previous = nullptr;
};

// The view's code calls these without naming a world: they act on the current one.
void Destroy(SceneObject* obj);
void Destroy(Component* c);
SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr, bool worldPositionStays = false);
template <class T>
T* Instantiate(const T& componentOfOriginal, SceneObject* parent = nullptr, bool worldPositionStays = false) {
    SceneObject* copy = Instantiate(*componentOfOriginal.gameObject(), parent, worldPositionStays);
    return copy ? copy->template GetComponent<T>() : nullptr;
}

}  // namespace engine
