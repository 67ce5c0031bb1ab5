#pragma once
// The one owner of the engine's process-wide services: the world in force, the routine
// scheduler, the tween manager, the web client, the settings store, the asset catalog, the
// render pipeline and its caches, input and gesture state, the audio engine, and whatever a
// program attaches with Service<T>(). An Engine is created and destroyed as a whole; a
// service lives from its first use to the end of the engine that made it, and services end in
// the reverse order of their creation, so a later service may rely on an earlier one in its
// destructor.
//
// Lifetime: the newest live Engine is the current one; when it ends, the one that was current
// before it comes back. A program that makes none gets one on first use, torn down at exit.
// A test makes a fresh Engine (TestWorld does, and the shared test main does for every case),
// so no state leaks from one case to the next and nothing needs restoring by hand.
//
// Plain static variables read on hot paths (Time::deltaTime, Screen::width, the input and
// physics switches) stay plain variables, so reading them costs nothing; each is declared once
// with EngineScoped at static-init time. A new engine starts them at their initial values, and
// when it ends they get back the values they had before it, so they too belong to one engine.
//
// What stays process-wide, on purpose: registrations made once in code at static-init time and
// never changed after (the component registry, the asset kind registry, the EngineScoped list),
// the log sinks, and the id counters (object ids, device ids stamped into GPU slots, material
// versions, font ids, the rect layout epoch, engine serials), which must never repeat across
// engines, and libcurl's one-time global initialisation.
//
// GPU objects: caches of objects with GPU copies register with GpuCaches (render/GpuResource.h)
// and are emptied by the render pipeline before its device ends, so nothing an engine caches
// outlives the GL context it was made in. Make the pipeline inside the engine it draws for.
//
// Everything runs on the main thread; no service is reached from another thread.
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

namespace detail {
struct ScopedStatic {
    virtual ~ScopedStatic() = default;
    virtual std::shared_ptr<void> Save() const = 0;
    virtual void Restore(const void* saved) = 0;
    virtual void Start() = 0;  // back to the initial value
};
void RegisterScopedStatic(std::unique_ptr<ScopedStatic> s);

template <class T>
struct ScopedVariable final : ScopedStatic {
    explicit ScopedVariable(T& v) : variable(v), initial(v) {}
    std::shared_ptr<void> Save() const override { return std::make_shared<T>(variable); }
    void Restore(const void* saved) override { variable = *static_cast<const T*>(saved); }
    void Start() override { variable = initial; }
    T& variable;
    const T initial;
};
}  // namespace detail

// Makes `variable` one engine's: see the header comment. Call at static-init time, once per
// variable, while it still holds its initial value; returns true so it can initialise a constant.
template <class T>
bool EngineScoped(T& variable) {
    detail::RegisterScopedStatic(std::make_unique<detail::ScopedVariable<T>>(variable));
    return true;
}

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The live engine; never null.
    static Engine& Current();
    // The live engine, or null when none was made (nothing is created by asking).
    static Engine* Live();

    // The engine's instance of T, made with T() on first use.
    template <class T>
    T& Service() {
        // Frame-loop code asks for its service often; the last answer for T is remembered by the
        // engine's serial, which no later engine repeats. Not while tearing down: slots go then.
        static Memo memo;
        if (memo.serial == _serial && !_shuttingDown) return *static_cast<T*>(memo.ptr);
        void* p = FindSlot(Key<T>());
        if (!p) {
            auto owned = std::make_unique<T>();
            p = owned.get();
            AddSlot(Key<T>(), p, [](void* q) { delete static_cast<T*>(q); });
            owned.release();
        }
        if (!_shuttingDown) memo = {_serial, p};
        return *static_cast<T*>(p);
    }

    // The engine's instance of T if it was made, else null.
    template <class T>
    T* FindService() const {
        return static_cast<T*>(FindSlot(Key<T>()));
    }

    // True while the engine is tearing its services down.
    bool ShuttingDown() const { return _shuttingDown; }

private:
    using Deleter = void (*)(void*);
    struct Slot {
        const void* key;
        void* ptr;
        Deleter destroy;
    };
    struct Memo {
        uint64_t serial = 0;
        void* ptr = nullptr;
    };

    template <class T>
    static const void* Key() {
        static const char tag = 0;
        return &tag;
    }

    void* FindSlot(const void* key) const;
    void AddSlot(const void* key, void* ptr, Deleter destroy);

    std::vector<Slot> _slots;                          // creation order
    std::vector<std::shared_ptr<void>> _savedStatics;  // the EngineScoped values from before this engine
    uint64_t _serial;                                  // unique over the process, from 1
    Engine* _previous = nullptr;
    bool _shuttingDown = false;
};

}  // namespace engine
