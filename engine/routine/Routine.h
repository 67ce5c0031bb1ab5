#pragma once
// Resumable routines on C++20 coroutines, stepped by the frame loop on the main thread.
//
//   Routine Splash::DelayLoad() {
//       co_await Wait(0.1f);
//       SceneManager::LoadScene("Earth1.1");
//   }
//
// A routine belongs to an owner (a life token): it never resumes after the owner is gone.
// Awaiting another Routine runs it nested, straight away, and resumes the caller when it ends.
// Any object with `bool IsDone() const` (web requests, asset handles) can be awaited too.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

enum class WaitKind : uint8_t { None, Seconds, Realtime, NextFrame, EndOfFrame, Until, UntilEvent };

struct WaitInstruction {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;
    std::function<bool()> until;
};

inline WaitInstruction Wait(float seconds) {
    return {WaitKind::Seconds, double(seconds), {}};
}
inline WaitInstruction WaitRealtime(float seconds) {
    return {WaitKind::Realtime, double(seconds), {}};
}
inline WaitInstruction NextFrame() {
    return {WaitKind::NextFrame, 0.0, {}};
}
inline WaitInstruction EndOfFrame() {
    return {WaitKind::EndOfFrame, 0.0, {}};
}
inline WaitInstruction WaitUntil(std::function<bool()> pred) {
    return {WaitKind::Until, 0.0, std::move(pred)};
}
inline WaitInstruction WaitWhile(std::function<bool()> pred) {
    return {WaitKind::Until, 0.0, [p = std::move(pred)] { return !p(); }};
}
// Like WaitUntil, for a condition that only some frame's own work can make true (an object
// shown by a tap, a state a callback sets): it is checked in every frame that runs, but it
// keeps no frame coming, so the idle loop sleeps through it. A frame that makes it true asks
// for the next frame (SecondsUntilNextWork gives 0), where the routine resumes.
inline WaitInstruction WaitUntilEvent(std::function<bool()> pred) {
    return {WaitKind::UntilEvent, 0.0, std::move(pred)};
}

template <class T>
concept DoneQueryable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

class Routine;

namespace detail {
struct RoutinePromise;
using RoutineHandle = std::coroutine_handle<RoutinePromise>;

struct RoutinePromise {
    WaitInstruction wait;
    RoutineHandle child;  // a nested routine to run before this one resumes
    bool failed = false;

    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    struct Suspend {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };
    Suspend await_transform(WaitInstruction w) {
        wait = std::move(w);
        return {};
    }
    Suspend await_transform(Routine&& r);
    template <DoneQueryable Op>
    Suspend await_transform(Op& op) {
        // The operation must outlive the wait; callers await named objects they hold.
        wait = WaitUntil([p = &op] { return bool(p->IsDone()); });
        return {};
    }
    template <DoneQueryable Op>
    Suspend await_transform(const std::shared_ptr<Op>& op) {
        wait = WaitUntil([op] { return bool(op->IsDone()); });
        return {};
    }
};
}  // namespace detail

// The coroutine's return object. It owns the coroutine frame until StartRoutine (or an
// enclosing routine's co_await) takes it over.
class Routine {
public:
    using promise_type = detail::RoutinePromise;

    Routine() = default;
    explicit Routine(detail::RoutineHandle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(o._h) { o._h = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    detail::RoutineHandle Release() {
        auto h = _h;
        _h = {};
        return h;
    }
    bool Valid() const { return bool(_h); }

private:
    detail::RoutineHandle _h;
};

// A started routine, as returned by StartRoutine. Copyable; stopping a finished one does nothing.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : _id(id) {}
    uint64_t Id() const { return _id; }
    bool IsRunning() const;
    bool IsDone() const { return !IsRunning(); }
    explicit operator bool() const { return _id != 0; }

private:
    uint64_t _id = 0;
};

// Owns every running routine and every delayed or repeating call. One per world; the
// frame loop steps it in its phases.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();

    // The current world's scheduler; without a world, one the engine keeps.
    static RoutineScheduler& Current();

    // `ownerKey` identifies the owner for StopAll; `life` expiring ends the routine silently.
    RoutineHandle Start(Routine routine, const void* ownerKey, std::weak_ptr<const void> life);
    void Stop(RoutineHandle h);
    void StopAll(const void* ownerKey);
    bool IsRunning(uint64_t id) const;
    int Count() const;

    // Timers (Invoke, InvokeRepeating) on scaled time. `name` lets CancelInvoke(name) pick one.
    uint64_t Invoke(std::function<void()> fn, float delay, const void* ownerKey, std::weak_ptr<const void> life,
                    std::string name = {});
    // `hasWork`, when given, says whether a call would do anything now: while it says no, the
    // timer still runs in the frames that run, but the idle loop does not wake for it.
    uint64_t InvokeRepeating(std::function<void()> fn, float delay, float interval, const void* ownerKey,
                             std::weak_ptr<const void> life, std::string name = {}, std::function<bool()> hasWork = {});
    void CancelInvoke(const void* ownerKey);
    void CancelInvoke(const void* ownerKey, const std::string& name);
    void CancelTimer(uint64_t id);
    bool IsInvoking(const void* ownerKey) const;
    bool IsInvoking(const void* ownerKey, const std::string& name) const;

    // Frame phases. `time` is scaled game time, `realtime` unscaled.
    void StepFrame(double time, double realtime);  // Seconds, Realtime, NextFrame, Until
    void StepTimers(double time);
    void StepEndOfFrame(double time, double realtime);

    // For the idle loop: how many real seconds from now the next routine or timer wants a
    // frame (0: every frame; infinity: nothing is waiting). Scaled waits are converted with
    // the current time scale. Routines in WaitUntilEvent and timers with nothing to do count
    // only once they are ready.
    double SecondsUntilNextWork(double time, double realtime, float timeScale) const;
    void Clear();

private:
    struct Entry;
    struct Timer;
    void Resume(Entry& e, double time, double realtime);
    bool Ready(const Entry& e, WaitKind phase, double time, double realtime) const;
    void Arm(Entry& e, double time, double realtime);
    void Compact();

    std::vector<std::unique_ptr<Entry>> _entries;
    std::vector<Timer> _timers;
    uint64_t _nextId = 1;
    int _depth = 0;
    bool _stepping = false;
};

}  // namespace engine
