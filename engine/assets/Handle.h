#pragma once
// Handles of asynchronous asset operations. A handle is a cheap value; its copies share one
// acquisition, so Release on any copy releases it exactly once and leaves every copy invalid.
// A released or empty handle reads as done, with no result, so that a routine awaiting it
// never hangs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/DownloadStatus.h"

namespace engine {

enum class AsyncOperationStatus { None, Succeeded, Failed };

namespace detail {

struct HandleState;

// The shared work behind handles. Stepped by the asset pump on the main thread.
class AssetOperation : public std::enable_shared_from_this<AssetOperation> {
public:
    virtual ~AssetOperation() = default;

    bool done = false;
    AsyncOperationStatus status = AsyncOperationStatus::None;
    std::string error;
    std::shared_ptr<void> result;

    virtual float Percent() const { return done ? 1.0f : 0.0f; }
    virtual DownloadStatus Download() const { return {0, 0, done}; }
    // Advances the work; true once finished (Succeed or Fail was called).
    virtual bool Step() { return done; }

    void Succeed(std::shared_ptr<void> value);
    void Fail(std::string why);
    // Runs `fn` when the operation finishes, or now when it already has; skipped when the
    // handle that asked is released first.
    void OnDone(std::weak_ptr<HandleState> asker, std::function<void()> fn);
    // Ends the operation as failed without telling anyone; for shutting the system down.
    void Abandon(std::string why);

private:
    void Notify();
    struct Waiter {
        std::weak_ptr<HandleState> asker;
        std::function<void()> fn;
    };
    std::vector<Waiter> _waiters;
};

struct HandleState {
    std::shared_ptr<AssetOperation> op;
    bool released = false;
    std::function<void()> onRelease;  // gives the acquisition back (reference counts)
};

// Pumps the asset system (and the web client) until the operation is done.
void WaitForOperation(AssetOperation& op);

}  // namespace detail

template <class T>
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<detail::HandleState> state) : _s(std::move(state)) {}

    bool IsValid() const { return _s && !_s->released && _s->op; }
    bool IsDone() const { return !IsValid() || _s->op->done; }
    AsyncOperationStatus Status() const { return IsValid() ? _s->op->status : AsyncOperationStatus::None; }
    bool Succeeded() const { return Status() == AsyncOperationStatus::Succeeded; }
    bool Failed() const { return Status() == AsyncOperationStatus::Failed; }
    // 0..1; 1 once done.
    float PercentComplete() const { return IsValid() ? _s->op->Percent() : 0.0f; }
    DownloadStatus GetDownloadStatus() const { return IsValid() ? _s->op->Download() : DownloadStatus{}; }
    // Null unless the operation succeeded and the handle is still held.
    std::shared_ptr<T> Result() const { return Succeeded() ? std::static_pointer_cast<T>(_s->op->result) : nullptr; }
    // Why the operation failed; empty otherwise.
    const std::string& Error() const {
        static const std::string none;
        return IsValid() ? _s->op->error : none;
    }

    // Runs the frame loop's pumps (asset loads and web transfers) until done; blocks the frame.
    std::shared_ptr<T> WaitForCompletion() {
        if (IsValid() && !_s->op->done) detail::WaitForOperation(*_s->op);
        return Result();
    }

    // Gives the acquisition back. Only the first call on any copy does anything.
    void Release() {
        if (!_s || _s->released) return;
        _s->released = true;
        auto give = std::move(_s->onRelease);
        _s->op.reset();
        if (give) give();
    }

    // `fn` runs on the main thread when the operation finishes (at once when it already has),
    // unless the handle has been released by then.
    void Completed(std::function<void(const Handle&)> fn) {
        if (!IsValid()) return;
        _s->op->OnDone(_s, [self = *this, f = std::move(fn)] { f(self); });
    }

    // For code that keeps handles of different asset types side by side.
    template <class U>
    Handle<U> As() const {
        return Handle<U>(_s);
    }
    const std::shared_ptr<detail::HandleState>& State() const { return _s; }

private:
    std::shared_ptr<detail::HandleState> _s;
};

}  // namespace engine
