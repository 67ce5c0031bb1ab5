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
// Everything runs on the main thread; no service is reached from another thread.
#include <memory>
#include <vector>

namespace engine {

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
        if (void* p = FindSlot(Key<T>())) return *static_cast<T*>(p);
        auto owned = std::make_unique<T>();
        T* raw = owned.get();
        AddSlot(Key<T>(), raw, [](void* q) { delete static_cast<T*>(q); });
        owned.release();
        return *raw;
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

    template <class T>
    static const void* Key() {
        static const char tag = 0;
        return &tag;
    }

    void* FindSlot(const void* key) const;
    void AddSlot(const void* key, void* ptr, Deleter destroy);

    std::vector<Slot> _slots;  // creation order
    Engine* _previous = nullptr;
    bool _shuttingDown = false;
};

}  // namespace engine
