#include "engine/core/Engine.h"

#include "engine/core/Time.h"

namespace engine {
namespace {

Engine* g_live = nullptr;
uint64_t g_nextSerial = 1;

// The engine of a program that made none of its own, ended at exit like any static.
struct ImplicitEngine {
    std::unique_ptr<Engine> engine;
    ~ImplicitEngine() { engine.reset(); }
};

ImplicitEngine& Implicit() {
    static ImplicitEngine holder;
    return holder;
}

std::vector<std::unique_ptr<detail::ScopedStatic>>& ScopedStatics() {
    static std::vector<std::unique_ptr<detail::ScopedStatic>> list;
    return list;
}

// The frame clock and the application switches are the core's own.
[[maybe_unused]] const bool kClockScoped =
    EngineScoped(Time::deltaTime) && EngineScoped(Time::unscaledDeltaTime) && EngineScoped(Time::smoothDeltaTime) &&
    EngineScoped(Time::timeScale) && EngineScoped(Time::frameCount) && EngineScoped(Time::time) &&
    EngineScoped(Time::unscaledTime) && EngineScoped(Time::maximumDeltaTime) &&
    EngineScoped(Application::targetFrameRate) && EngineScoped(Application::isHeadless) &&
    EngineScoped(Application::quitRequested);

}  // namespace

namespace detail {
void RegisterScopedStatic(std::unique_ptr<ScopedStatic> s) {
    ScopedStatics().push_back(std::move(s));
}
}  // namespace detail

Engine::Engine() : _serial(g_nextSerial++), _previous(g_live) {
    g_live = this;
    _savedStatics.reserve(ScopedStatics().size());
    for (auto& s : ScopedStatics()) {
        _savedStatics.push_back(s->Save());
        s->Start();
    }
}

Engine::~Engine() {
    _shuttingDown = true;
    // While it ends, this engine is the current one, even if a newer one is still alive (ended
    // out of order): its services' destructors reach their own engine, not that one.
    Engine* const live = g_live;
    g_live = this;
    // Reverse creation order; a destructor that reaches for a service still alive finds it, and
    // one that asks for a service already gone gets a fresh one, ended in turn by this loop.
    while (!_slots.empty()) {
        Slot s = _slots.back();
        _slots.pop_back();
        s.destroy(s.ptr);
    }
    if (live == this) {
        auto& statics = ScopedStatics();
        for (size_t i = 0; i < _savedStatics.size() && i < statics.size(); ++i)
            statics[i]->Restore(_savedStatics[i].get());
        g_live = _previous;
        return;
    }
    // Ended out of order: the engine made on top of this one takes its place in the chain and
    // the values this one saved, and puts them back when it ends itself.
    for (Engine* e = live; e; e = e->_previous) {
        if (e->_previous != this) continue;
        e->_previous = _previous;
        e->_savedStatics = std::move(_savedStatics);
        break;
    }
    g_live = live;
}

Engine& Engine::Current() {
    if (g_live) return *g_live;
    ImplicitEngine& holder = Implicit();
    if (!holder.engine) holder.engine = std::make_unique<Engine>();
    return *g_live;
}

Engine* Engine::Live() {
    return g_live;
}

void* Engine::FindSlot(const void* key) const {
    for (const Slot& s : _slots)
        if (s.key == key) return s.ptr;
    return nullptr;
}

void Engine::AddSlot(const void* key, void* ptr, Deleter destroy) {
    _slots.push_back({key, ptr, destroy});
}

}  // namespace engine
