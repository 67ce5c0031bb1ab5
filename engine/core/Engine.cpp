#include "engine/core/Engine.h"


namespace engine {
namespace {

Engine* g_live = nullptr;

// The engine of a program that made none of its own, ended at exit like any static.
struct ImplicitEngine {
    std::unique_ptr<Engine> engine;
    ~ImplicitEngine() { engine.reset(); }
};

ImplicitEngine& Implicit() {
    static ImplicitEngine holder;
    return holder;
}

}  // namespace

Engine::Engine() : _previous(g_live) { g_live = this; }

Engine::~Engine() {
    _shuttingDown = true;
    // Reverse creation order; a destructor that reaches for a service still alive finds it, and
    // one that asks for a service already gone gets a fresh one, ended in turn by this loop.
    while (!_slots.empty()) {
        Slot s = _slots.back();
        _slots.pop_back();
        s.destroy(s.ptr);
    }
    if (g_live == this) g_live = _previous;
}

Engine& Engine::Current() {
    if (g_live) return *g_live;
    ImplicitEngine& holder = Implicit();
    if (!holder.engine) holder.engine = std::make_unique<Engine>();
    return *g_live;
}

Engine* Engine::Live() { return g_live; }

void* Engine::FindSlot(const void* key) const {
    for (const Slot& s : _slots)
        if (s.key == key) return s.ptr;
    return nullptr;
}

void Engine::AddSlot(const void* key, void* ptr, Deleter destroy) {
    _slots.push_back({key, ptr, destroy});
}

}  // namespace engine
