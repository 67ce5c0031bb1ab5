#pragma once
// What a tween is: plain settings, callbacks, a type-erased value part and, for sequences, the
// timeline of nested tweens. The stepping rules live in Tween.cpp; handles write the settings.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/Ease.h"

namespace engine {

class TweenManager;

enum class LoopType {
    Restart,  // every loop plays from the start value again
    Yoyo,     // odd loops play backwards
};

// Tweens sharing an id can be killed together; 0 means no id.
using TweenId = std::uint64_t;
inline TweenId TweenIdOf(const void* p) {
    return static_cast<TweenId>(reinterpret_cast<std::uintptr_t>(p));
}

namespace detail {

struct TweenEasing {
    Ease ease = Ease::OutQuad;
    EaseFunction custom;
    float Evaluate(float t) const { return custom ? custom(t) : EvaluateEase(ease, t); }
};

enum class ValueOp {
    Capture,  // read the target through the getter and fix the start and end values
    Apply,    // write the value for raw (not yet eased) progress t in 0..1
};

struct ValueContext {
    bool relative;
    bool from;
    const TweenEasing& easing;
};

// The value part of a tween: the only code that knows the value type.
using ValueFunction = std::function<void(ValueOp op, float t, const ValueContext& context)>;

struct Tween;

struct SequenceItem {
    double start = 0.0;            // seconds into one loop of the sequence
    std::shared_ptr<Tween> tween;  // a nested tween, or
    std::function<void()> callback;
};

enum class PendingOp : std::uint8_t { None, Restart, Kill, KillComplete };

struct Tween {
    // Settings.
    float duration = 0.0f;  // one loop, seconds; for sequences the length of the timeline
    float delay = 0.0f;
    int loops = 1;  // -1 endless
    LoopType loopType = LoopType::Restart;
    TweenEasing easing;
    bool relative = false;
    bool from = false;
    bool unscaled = false;
    float timeScale = 1.0f;
    TweenId id = 0;
    bool hasLink = false;
    std::weak_ptr<const void> link;

    std::function<void()> onStart;
    std::function<void()> onUpdate;
    std::function<void()> onStepComplete;
    std::function<void()> onComplete;
    std::function<void()> onKill;

    ValueFunction value;

    bool isSequence = false;
    std::vector<SequenceItem> items;  // sorted by start, ties in insertion order
    double lastInsert = 0.0;          // where Join puts the next tween

    // Runtime state.
    TweenManager* manager = nullptr;
    Tween* parent = nullptr;  // the sequence driving this tween
    Tween* root = this;       // the top-level tween that the manager steps
    double time = 0.0;        // seconds since play, delay included
    double position = -1.0;   // last applied position within all loops; -1 before the first
    double cursor = -1.0;     // sequences: last position on the timeline, -1 before the start
    int loop = 0;
    bool started = false;
    bool paused = false;
    bool killed = false;
    bool busy = false;  // its steps or callbacks are running; control calls are deferred
    PendingOp pending = PendingOp::None;
    std::uint32_t epoch = 0;      // bumped by Restart, so a running step knows to stop
    std::uint32_t busyEpoch = 0;  // the epoch the running step started in
};

}  // namespace detail
}  // namespace engine
