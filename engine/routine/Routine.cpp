/*
 * Runs coroutines and delayed calls from the caller's frame loop. A started routine runs at once
 * to its first wait; Resume then records that wait in its entry, and StepFrame or StepEndOfFrame
 * resumes the entry once Ready finds the wait over. StepTimers does the same for plain callbacks
 * kept in a separate list. Stopping and cancelling only mark an item dead, because the code asking
 * may itself be running inside a step; Compact and the end of StepTimers do the removal.
 * SecondsUntilNextWork reads both lists to tell how long nothing needs a step.
 */
#include "engine/routine/Routine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {
namespace {
// Routines started while no world exists (a test poking a behaviour outside any world) still
// get a scheduler: the engine's own, which nothing steps.
struct WorldlessRoutines {
    RoutineScheduler scheduler;
};
// Slack in seconds for comparing clocks with due times, so rounding does not cost a whole frame: a
// wait due at 5.5 is over at 5.4999995.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

namespace detail {
Routine RoutinePromise::get_return_object() {
    return Routine(RoutineHandle::from_promise(*this));
}

void RoutinePromise::unhandled_exception() noexcept {
    // The exception goes no further than this routine's promise. Resume reads the flag and ends
    // the whole entry, so a routine awaiting this one is not resumed and cannot catch the error.
    failed = true;
    try {
        // Rethrows the exception in flight, only to learn its type for the log line.
        throw;
    } catch (const std::exception& ex) {
        Log::Error(std::string("routine ended by an exception: ") + ex.what());
    } catch (...) {
        Log::Error("routine ended by an unknown exception");
    }
}

// Awaiting a routine hands its coroutine over to the promise. Resume takes it from there onto the
// entry's stack, which owns it from then on. The wait is cleared because the parent waits for the
// child and not for a time or condition.
RoutinePromise::Suspend RoutinePromise::await_transform(Routine&& r) {
    child = r.Release();
    wait = {};
    return {};
}
}  // namespace detail

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (_h) _h.destroy();
        _h = o._h;
        // Leaves one owner for the coroutine; otherwise both destructors would destroy it.
        o._h = {};
    }
    return *this;
}

Routine::~Routine() {
    if (_h) _h.destroy();
}

bool RoutineHandle::IsRunning() const {
    return _id != 0 && RoutineScheduler::Current().IsRunning(_id);
}

// One started routine with the routines it is awaiting, outermost first; only the last on the
// stack is resumed. The entry owns these coroutines and destroys those still unfinished when it
// goes.
struct RoutineScheduler::Entry {
    uint64_t id = 0;
    const void* owner = nullptr;
    std::weak_ptr<const void> life;
    // Needed beside the weak pointer, since expired() is also true when no owner was ever given,
    // and such a routine must keep running.
    bool hasLife = false;
    std::vector<detail::RoutineHandle> stack;
    WaitKind kind = WaitKind::None;
    double resumeAt = 0.0;
    std::function<bool()> until;
    int64_t armedFrame = 0;
    bool armedInEndOfFrame = false;
    // True while Resume is inside this entry: the step loops pass over it and Compact keeps it.
    bool running = false;
    bool dead = false;

    ~Entry() {
        for (auto h : stack)
            if (h) h.destroy();
    }
    bool OwnerGone() const { return hasLife && life.expired(); }
};

struct RoutineScheduler::Timer {
    uint64_t id = 0;
    const void* owner = nullptr;
    std::weak_ptr<const void> life;
    bool hasLife = false;
    std::function<void()> fn;
    double next = 0.0;
    // Above zero, seconds between calls; zero, a call on every step; negative, a single call.
    double interval = -1.0;
    std::string name;
    std::function<bool()> hasWork;
    bool dead = false;
};

RoutineScheduler::RoutineScheduler() = default;

RoutineScheduler::~RoutineScheduler() = default;

RoutineScheduler& RoutineScheduler::Current() {
    if (World* w = World::Current()) return w->routines();
    return Engine::Current().Service<WorldlessRoutines>().scheduler;
}

RoutineHandle RoutineScheduler::Start(Routine routine, const void* ownerKey, std::weak_ptr<const void> life) {
    if (!routine.Valid()) return {};
    auto e = std::make_unique<Entry>();
    e->id = _nextId++;
    e->owner = ownerKey;
    e->hasLife = !life.expired();
    e->life = std::move(life);
    e->stack.push_back(routine.Release());
    // The entry lives on the heap, so this pointer holds even if the first run starts more
    // routines and the vector grows.
    Entry* raw = e.get();
    _entries.push_back(std::move(e));
    // Like a plain call: the routine runs up to its first wait before StartRoutine returns.
    Resume(*raw, Time::time, Time::unscaledTime);
    // The id is taken before Compact, which destroys the entry if the routine finished in its
    // first run. The handle then simply reports not running.
    RoutineHandle h(raw->id);
    if (!_stepping && _depth == 0) Compact();
    return h;
}

// Runs the entry until it has to wait, ends or is stopped. If A awaits B, the stack goes from [A]
// to [A, B]; when B finishes it is popped and A continues, all within this one call unless B
// waits.
void RoutineScheduler::Resume(Entry& e, double time, double realtime) {
    if (e.dead) return;
    if (e.OwnerGone()) {
        e.dead = true;
        return;
    }
    e.running = true;
    ++_depth;
    while (!e.stack.empty() && !e.dead) {
        auto h = e.stack.back();
        h.resume();
        auto& p = h.promise();
        // Tested before done(), since a routine ended by an exception would otherwise pass for
        // finished and its parent would carry on.
        if (p.failed) {
            e.dead = true;
            break;
        }
        if (p.child) {
            auto c = p.child;
            p.child = {};
            e.stack.push_back(c);
            continue;  // a nested routine starts straight away
        }
        if (h.done()) {
            h.destroy();
            e.stack.pop_back();
            if (e.stack.empty()) e.dead = true;
            continue;  // the caller resumes in the same step
        }
        Arm(e, time, realtime);
        break;
    }
    --_depth;
    e.running = false;
}

// Moves the wait out of the promise of the innermost routine and resets it there, so the next
// suspension starts without a leftover. Due times count from the clocks passed in for this step.
void RoutineScheduler::Arm(Entry& e, double time, double realtime) {
    auto& w = e.stack.back().promise().wait;
    e.kind = w.kind;
    e.until = std::move(w.until);
    e.armedFrame = Time::frameCount;
    e.armedInEndOfFrame = false;
    if (w.kind == WaitKind::Seconds) e.resumeAt = time + w.seconds;
    if (w.kind == WaitKind::Realtime) e.resumeAt = realtime + w.seconds;
    w = {};
}

bool RoutineScheduler::Ready(const Entry& e, WaitKind phase, double time, double realtime) const {
    // No frame check here: a routine that begins this wait during StepFrame resumes at the end of
    // the same frame.
    if (phase == WaitKind::EndOfFrame) return e.kind == WaitKind::EndOfFrame && !e.armedInEndOfFrame;
    if (e.kind == WaitKind::EndOfFrame) return false;
    // Every other wait lasts at least until the next frame, however short.
    if (Time::frameCount <= e.armedFrame) return false;
    switch (e.kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            return time + kTimeEpsilon >= e.resumeAt;
        case WaitKind::Realtime:
            return realtime + kTimeEpsilon >= e.resumeAt;
        case WaitKind::Until:
        case WaitKind::UntilEvent:
            // A missing condition counts as met. Both kinds are polled alike here; they differ in
            // SecondsUntilNextWork, where only Until demands every frame.
            return !e.until || e.until();
        default:
            return false;
    }
}

void RoutineScheduler::StepFrame(double time, double realtime) {
    _stepping = true;
    // Routines started during the loop land beyond n and have already had their first run in
    // Start. Compact is held off by _stepping, so the indices stay valid.
    size_t n = _entries.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *_entries[i];
        if (e.dead || e.running) continue;
        if (e.OwnerGone()) {
            e.dead = true;
            continue;
        }
        if (Ready(e, WaitKind::None, time, realtime)) Resume(e, time, realtime);
    }
    _stepping = false;
    Compact();
}

void RoutineScheduler::StepEndOfFrame(double time, double realtime) {
    _stepping = true;
    size_t n = _entries.size();
    for (size_t i = 0; i < n; ++i) {
        Entry& e = *_entries[i];
        if (e.dead || e.running) continue;
        if (e.OwnerGone()) {
            e.dead = true;
            continue;
        }
        if (Ready(e, WaitKind::EndOfFrame, time, realtime)) {
            Resume(e, time, realtime);
            // A routine that waits for the end of the frame again from here waits for the next one.
            if (!e.dead && e.kind == WaitKind::EndOfFrame) e.armedInEndOfFrame = true;
        }
    }
    // Lifts the mark once the pass is over, so the next end of frame can resume these routines.
    for (auto& e : _entries) e->armedInEndOfFrame = false;
    _stepping = false;
    Compact();
}

// A routine that stops itself still runs on to its next suspension; Resume's loop then ends, and
// its frames are destroyed by a later Compact.
void RoutineScheduler::Stop(RoutineHandle h) {
    for (auto& e : _entries)
        if (e->id == h.Id()) e->dead = true;
    if (!_stepping && _depth == 0) Compact();
}

void RoutineScheduler::StopAll(const void* ownerKey) {
    for (auto& e : _entries)
        if (e->owner == ownerKey) e->dead = true;
    if (!_stepping && _depth == 0) Compact();
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
    for (auto& e : _entries)
        if (e->id == id) return !e->dead && !e->OwnerGone();
    return false;
}

int RoutineScheduler::Count() const {
    int n = 0;
    for (auto& e : _entries)
        if (!e->dead) ++n;
    return n;
}

void RoutineScheduler::Compact() {
    // Frames of a routine that is on the call stack right now cannot be destroyed yet.
    auto it = std::remove_if(_entries.begin(), _entries.end(), [](const auto& e) { return e->dead && !e->running; });
    _entries.erase(it, _entries.end());
}

uint64_t RoutineScheduler::Invoke(std::function<void()> fn, float delay, const void* ownerKey,
                                  std::weak_ptr<const void> life, std::string name) {
    return InvokeRepeating(std::move(fn), delay, -1.0f, ownerKey, std::move(life), std::move(name));
}

uint64_t RoutineScheduler::InvokeRepeating(std::function<void()> fn, float delay, float interval, const void* ownerKey,
                                           std::weak_ptr<const void> life, std::string name,
                                           std::function<bool()> hasWork) {
    Timer t;
    t.id = _nextId++;
    t.owner = ownerKey;
    t.hasLife = !life.expired();
    t.life = std::move(life);
    t.fn = std::move(fn);
    // A negative delay counts as zero. Even then the call is not made here but in a later
    // StepTimers.
    t.next = Time::time + std::max(0.0f, delay);
    t.interval = interval;
    t.name = std::move(name);
    t.hasWork = std::move(hasWork);
    _timers.push_back(std::move(t));
    return _timers.back().id;
}

void RoutineScheduler::CancelInvoke(const void* ownerKey) {
    for (auto& t : _timers)
        if (t.owner == ownerKey) t.dead = true;
}

void RoutineScheduler::CancelInvoke(const void* ownerKey, const std::string& name) {
    for (auto& t : _timers)
        if (t.owner == ownerKey && t.name == name) t.dead = true;
}

void RoutineScheduler::CancelTimer(uint64_t id) {
    for (auto& t : _timers)
        if (t.id == id) t.dead = true;
}

bool RoutineScheduler::IsInvoking(const void* ownerKey) const {
    for (auto& t : _timers)
        if (t.owner == ownerKey && !t.dead) return true;
    return false;
}

bool RoutineScheduler::IsInvoking(const void* ownerKey, const std::string& name) const {
    for (auto& t : _timers)
        if (t.owner == ownerKey && t.name == name && !t.dead) return true;
    return false;
}

void RoutineScheduler::StepTimers(double time) {
    // Timers added by a callback wait for the next step, so a callback that schedules itself again
    // with no delay cannot loop forever here.
    size_t n = _timers.size();
    for (size_t i = 0; i < n; ++i) {
        if (_timers[i].dead) continue;
        if (_timers[i].hasLife && _timers[i].life.expired()) {
            _timers[i].dead = true;
            continue;
        }
        if (time + kTimeEpsilon < _timers[i].next) continue;
        auto fn = _timers[i].fn;  // the call may add timers and move the vector
        if (_timers[i].interval > 0.0) {
            // On its own beat, without a catch-up run of the calls a sleep or a long frame
            // passed over: one call, then the next beat after now.
            const double interval = _timers[i].interval;
            const double behind = time + kTimeEpsilon - _timers[i].next;
            // With next at 1.0, an interval of 0.5 and time 2.2, behind is about 1.2, which holds
            // two whole intervals; three are added and next becomes 2.5.
            _timers[i].next += interval * (std::floor(behind / interval) + 1.0);
        } else if (_timers[i].interval == 0.0) {
            _timers[i].next = time;  // every frame
        } else {
            // Marked before the call, so IsInvoking no longer counts this timer while its own
            // callback runs.
            _timers[i].dead = true;
        }
        fn();
    }
    std::erase_if(_timers, [](const Timer& t) { return t.dead; });
}

// Real seconds until something is due: zero when the next frame is needed, infinity when nothing
// is scheduled.
double RoutineScheduler::SecondsUntilNextWork(double time, double realtime, float timeScale) const {
    constexpr double kNever = std::numeric_limits<double>::infinity();
    double best = kNever;
    auto scaled = [&](double at) {
        if (timeScale <= 0.0f) return kNever;
        // Turns scaled time into real time: due at 10 with the clock at 8 and a scale of 2 gives 1
        // second. At scale zero the due time is never reached, hence infinity above.
        return std::max(0.0, (at - time) / double(timeScale));
    };
    for (auto& e : _entries) {
        if (e->dead) continue;
        switch (e->kind) {
            case WaitKind::Seconds:
                best = std::min(best, scaled(e->resumeAt));
                break;
            case WaitKind::Realtime:
                best = std::min(best, std::max(0.0, e->resumeAt - realtime));
                break;
            case WaitKind::UntilEvent:
                if (!e->until || e->until()) return 0.0;
                break;
            default:
                return 0.0;  // next frame, end of frame and polled conditions need every frame
        }
    }
    // A timer whose hasWork returns false does not shorten the wait, yet StepTimers still calls it
    // if a step happens when it is due.
    for (auto& t : _timers)
        if (!t.dead && (!t.hasWork || t.hasWork())) best = std::min(best, scaled(t.next));
    return best;
}

void RoutineScheduler::Clear() {
    for (auto& e : _entries) e->dead = true;
    Compact();
    _timers.clear();
}

}  // namespace engine
