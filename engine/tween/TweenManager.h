#pragma once
// Owns the running tweens and steps them once per frame, after the timers. Tweens created while
// a step runs (from callbacks, say) join at the next step; a tween killed during a step is never
// stepped again. Stepping allocates nothing once the tween list has grown to its working size.
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/tween/Tween.h"

namespace engine {

class TweenManager {
public:
    TweenManager() = default;
    // Drops the remaining tweens without calling their callbacks: by now their targets may be
    // gone. Call KillAll first to have OnKill run.
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // The current engine's manager: the one Tweens:: uses and the frame loop steps.
    static TweenManager& Default();

    void Step(float deltaTime, float unscaledDeltaTime);

    void KillAll(bool complete = false);
    // Kills the top-level tweens with this id; returns how many.
    int Kill(TweenId id, bool complete = false);
    bool IsTweening(TweenId id) const;
    // Top-level tweens alive, paused ones included (nested tweens count as part of their sequence).
    int ActiveCount() const;

    // Tweens the value read by `getter` to `endValue` through `setter`. The start value is read
    // when the tween starts (after its delay), not here.
    template <class Getter, class Setter, class V>
    TweenHandle To(Getter getter, Setter setter, const V& endValue, float duration);
    // The same on a plain variable; link the tween to the variable's owner.
    template <class T, class V>
    TweenHandle To(T* target, const V& endValue, float duration);

    // Shakes the value away from its start by `punch` and back, in `vibrato` swings a second with
    // decaying amplitude; the swings away from the punch direction are scaled by `elasticity`
    // (clamped to 0..1). Ends exactly on the start value, so Kill(true) puts the target back.
    template <class Getter, class Setter, class V>
    TweenHandle Punch(Getter getter, Setter setter, const V& punch, float duration, int vibrato = 10,
                      float elasticity = 1.0f);

    Sequence CreateSequence();
    // Calls fn once after `delay` seconds (scaled time unless unscaled).
    TweenHandle DelayedCall(float delay, std::function<void()> fn, bool unscaled = false);

private:
    TweenHandle Add(float duration, detail::ValueFunction value, bool isSequence = false);
    template <class T>
    static detail::ValueFunction ToValue(std::function<T()> getter, std::function<void(T)> setter, T endValue);
    template <class T>
    static detail::ValueFunction PunchValue(std::function<T()> getter, std::function<void(T)> setter, T punch,
                                            float duration, int vibrato, float elasticity);
    // Shared by the punch of every value type: the offsets (as fractions of the punch) and
    // the normalised end time of each swing.
    static void PunchKeys(float duration, int vibrato, float elasticity, std::vector<float>& offsets,
                          std::vector<float>& ends);
    static float PunchOffset(const std::vector<float>& offsets, const std::vector<float>& ends, float t,
                             const detail::TweenEasing& easing);

    std::vector<std::shared_ptr<detail::Tween>> _tweens;
    std::vector<std::shared_ptr<detail::Tween>> _pending;  // created during a step
    bool _stepping = false;
};

// Shortcuts on the default manager, for code that tweens without naming a world.
struct Tweens {
    template <class Getter, class Setter, class V>
    static TweenHandle To(Getter getter, Setter setter, const V& endValue, float duration) {
        return TweenManager::Default().To(std::move(getter), std::move(setter), endValue, duration);
    }
    template <class T, class V>
    static TweenHandle To(T* target, const V& endValue, float duration) {
        return TweenManager::Default().To(target, endValue, duration);
    }
    template <class Getter, class Setter, class V>
    static TweenHandle Punch(Getter getter, Setter setter, const V& punch, float duration, int vibrato = 10,
                             float elasticity = 1.0f) {
        return TweenManager::Default().Punch(std::move(getter), std::move(setter), punch, duration, vibrato,
                                             elasticity);
    }
    static Sequence CreateSequence() { return TweenManager::Default().CreateSequence(); }
    static TweenHandle DelayedCall(float delay, std::function<void()> fn, bool unscaled = false) {
        return TweenManager::Default().DelayedCall(delay, std::move(fn), unscaled);
    }
    static void KillAll(bool complete = false) { TweenManager::Default().KillAll(complete); }
    static int Kill(TweenId id, bool complete = false) { return TweenManager::Default().Kill(id, complete); }
};

// ---- templates ----

template <class T>
detail::ValueFunction TweenManager::ToValue(std::function<T()> getter, std::function<void(T)> setter, T endValue) {
    struct State {
        std::function<T()> get;
        std::function<void(T)> set;
        T given, start, end;
    };
    return [s = State{std::move(getter), std::move(setter), endValue, endValue, endValue}](
               detail::ValueOp op, float t, const detail::ValueContext& c) mutable {
        using Traits = TweenTraits<T>;
        if (op == detail::ValueOp::Capture) {
            const T current = s.get();
            const T other = c.relative ? Traits::Add(current, s.given) : s.given;
            s.start = c.from ? other : current;
            s.end = c.from ? current : other;
            return;
        }
        const float e = c.easing.Evaluate(t);
        // The ends are written as they are, not recomputed, so a finished tween is exact.
        if (e == 1.0f) {
            s.set(s.end);
        } else if (e == 0.0f) {
            s.set(s.start);
        } else {
            s.set(Traits::Lerp(s.start, s.end, e));
        }
    };
}

template <class T>
detail::ValueFunction TweenManager::PunchValue(std::function<T()> getter, std::function<void(T)> setter, T punch,
                                               float duration, int vibrato, float elasticity) {
    struct State {
        std::function<T()> get;
        std::function<void(T)> set;
        T punch, start;
        std::vector<float> offsets, ends;
    };
    State state{std::move(getter), std::move(setter), punch, punch, {}, {}};
    PunchKeys(duration, vibrato, elasticity, state.offsets, state.ends);
    return [s = std::move(state)](detail::ValueOp op, float t, const detail::ValueContext& c) mutable {
        using Traits = TweenTraits<T>;
        if (op == detail::ValueOp::Capture) {
            s.start = s.get();
            return;
        }
        if (t <= 0.0f || t >= 1.0f) {
            s.set(s.start);
            return;
        }
        s.set(Traits::Add(s.start, Traits::Scale(s.punch, PunchOffset(s.offsets, s.ends, t, c.easing))));
    };
}

template <class Getter, class Setter, class V>
TweenHandle TweenManager::To(Getter getter, Setter setter, const V& endValue, float duration) {
    using T = std::decay_t<std::invoke_result_t<Getter&>>;
    static_assert(std::is_invocable_v<Setter&, T>, "the setter must take the getter's value type");
    return Add(duration, ToValue<T>(std::function<T()>(std::move(getter)), std::function<void(T)>(std::move(setter)),
                                    static_cast<T>(endValue)));
}

template <class T, class V>
TweenHandle TweenManager::To(T* target, const V& endValue, float duration) {
    return To([target] { return *target; }, [target](T v) { *target = v; }, endValue, duration);
}

template <class Getter, class Setter, class V>
TweenHandle TweenManager::Punch(Getter getter, Setter setter, const V& punch, float duration, int vibrato,
                                float elasticity) {
    using T = std::decay_t<std::invoke_result_t<Getter&>>;
    static_assert(std::is_invocable_v<Setter&, T>, "the setter must take the getter's value type");
    return Add(duration, PunchValue<T>(std::function<T()>(std::move(getter)), std::function<void(T)>(std::move(setter)),
                                       static_cast<T>(punch), duration, vibrato, elasticity));
}

}  // namespace engine
