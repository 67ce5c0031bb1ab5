#pragma once
// Handles to tweens and sequences. A handle is a small copyable weak reference: once its tween
// has finished or been killed every call on it does nothing and every query reads "inactive",
// so components can keep one in a field and kill it later without checking.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/core/Math.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenData.h"

namespace engine {

class TweenHandle;

namespace detail {
void KillTween(const std::shared_ptr<Tween>& t, bool complete);
void RestartTween(const std::shared_ptr<Tween>& t);
bool IsTweenActive(const Tween& t);
bool IsTweenPlaying(const Tween& t);
float TweenElapsed(const Tween& t, bool includeLoops);
float TweenDuration(const Tween& t, bool includeLoops);
}  // namespace detail

// The calls shared by tweens and sequences; every setter returns the handle for chaining.
// Settings are meant to be made before the first step; the ease may change at any time.
template <class Self>
class TweenControl {
public:
    bool IsActive() const {
        auto t = _tween.lock();
        return t && detail::IsTweenActive(*t);
    }
    // Active and not paused, the delay included.
    bool IsPlaying() const {
        auto t = _tween.lock();
        return t && detail::IsTweenPlaying(*t);
    }
    explicit operator bool() const { return IsActive(); }

    // Seconds played, the delay not included.
    float Elapsed(bool includeLoops = true) const {
        auto t = _tween.lock();
        return t ? detail::TweenElapsed(*t, includeLoops) : 0.0f;
    }
    // One loop or all loops (infinity when endless), the delay not included.
    float Duration(bool includeLoops = true) const {
        auto t = _tween.lock();
        return t ? detail::TweenDuration(*t, includeLoops) : 0.0f;
    }
    int CompletedLoops() const {
        auto t = _tween.lock();
        return t ? t->loop : 0;
    }

    // complete = true: jump to the end (an endless tween to the end of its current loop) and call
    // OnComplete first. OnKill is called either way. Tweens nested in a sequence ignore this.
    void Kill(bool complete = false) const {
        if (auto t = _tween.lock()) detail::KillTween(t, complete);
    }
    void Pause() const {
        if (auto t = _tween.lock(); t && !t->parent) t->paused = true;
    }
    void Play() const {
        if (auto t = _tween.lock(); t && !t->parent) t->paused = false;
    }
    void TogglePause() const {
        if (auto t = _tween.lock(); t && !t->parent) t->paused = !t->paused;
    }
    // Back to the start value and the start of the delay, playing. OnStart is not called again.
    void Restart() const {
        if (auto t = _tween.lock()) detail::RestartTween(t);
    }

    Self SetEase(Ease ease) const {
        return Edit([&](detail::Tween& t) {
            t.easing.ease = ease;
            t.easing.custom = nullptr;
        });
    }
    Self SetEase(EaseFunction curve) const {
        return Edit([&](detail::Tween& t) { t.easing.custom = std::move(curve); });
    }
    Self SetDelay(float seconds) const {
        return Edit([&](detail::Tween& t) { t.delay = seconds > 0.0f ? seconds : 0.0f; });
    }
    // loops: how many times it plays (1 = once); -1 plays without end.
    Self SetLoops(int loops, LoopType type = LoopType::Restart) const {
        return Edit([&](detail::Tween& t) {
            t.loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
            t.loopType = type;
        });
    }
    // The end value is taken as an offset from the value at the start.
    Self SetRelative(bool relative = true) const {
        return Edit([&](detail::Tween& t) { t.relative = relative; });
    }
    // Plays from the given value to the target's value at the start.
    Self From(bool relative = false) const {
        return Edit([&](detail::Tween& t) {
            t.from = true;
            t.relative = relative;
        });
    }
    // unscaled = true: driven by real time, not by the scaled frame time.
    Self SetUpdate(bool unscaled) const {
        return Edit([&](detail::Tween& t) { t.unscaled = unscaled; });
    }
    Self SetTimeScale(float scale) const {
        return Edit([&](detail::Tween& t) { t.timeScale = scale; });
    }
    Self SetId(TweenId id) const {
        return Edit([&](detail::Tween& t) { t.id = id; });
    }
    // Ties the tween to an object's life: once the token has expired the tween is killed before
    // it touches its target again, without OnComplete (OnKill is still called).
    Self SetLink(std::weak_ptr<const void> token) const {
        return Edit([&](detail::Tween& t) {
            t.link = std::move(token);
            t.hasLink = true;
        });
    }
    Self OnStart(std::function<void()> fn) const {
        return Edit([&](detail::Tween& t) { t.onStart = std::move(fn); });
    }
    Self OnUpdate(std::function<void()> fn) const {
        return Edit([&](detail::Tween& t) { t.onUpdate = std::move(fn); });
    }
    // After every loop, the last included.
    Self OnStepComplete(std::function<void()> fn) const {
        return Edit([&](detail::Tween& t) { t.onStepComplete = std::move(fn); });
    }
    Self OnComplete(std::function<void()> fn) const {
        return Edit([&](detail::Tween& t) { t.onComplete = std::move(fn); });
    }
    // Exactly once, whatever ends the tween: completion, Kill, KillAll or an expired link.
    Self OnKill(std::function<void()> fn) const {
        return Edit([&](detail::Tween& t) { t.onKill = std::move(fn); });
    }

    friend bool operator==(const TweenControl& a, const TweenControl& b) {
        return !a._tween.owner_before(b._tween) && !b._tween.owner_before(a._tween);
    }

protected:
    TweenControl() = default;
    explicit TweenControl(std::weak_ptr<detail::Tween> t) : _tween(std::move(t)) {}

    template <class F>
    Self Edit(F&& f) const {
        if (auto t = _tween.lock(); t && !t->killed) f(*t);
        return static_cast<const Self&>(*this);
    }

    std::weak_ptr<detail::Tween> _tween;
    friend class TweenManager;
    template <class>
    friend class TweenControl;
};

class TweenHandle : public TweenControl<TweenHandle> {
public:
    TweenHandle() = default;

private:
    explicit TweenHandle(std::weak_ptr<detail::Tween> t) : TweenControl(std::move(t)) {}
    friend class TweenManager;
    friend class Sequence;
};

// A timeline of tweens, intervals and callbacks, played as one tween. Nested tweens are taken
// out of the manager and driven by the sequence only; their place is fixed when they are added
// (their delay and loops included, endless counting as once), so set those first, and build the
// whole timeline before the first step. Callbacks run when the timeline passes them going
// forward. The sequence itself runs on linear time (SetEase has no effect on it).
class Sequence : public TweenControl<Sequence> {
public:
    Sequence() = default;

    // At the end of the timeline.
    Sequence Append(const TweenHandle& tween) const;
    // At the start of the timeline; everything else moves later by its length.
    Sequence Prepend(const TweenHandle& tween) const;
    // Alongside the tween appended or inserted last.
    Sequence Join(const TweenHandle& tween) const;
    Sequence Insert(float atSeconds, const TweenHandle& tween) const;
    Sequence AppendInterval(float seconds) const;
    Sequence PrependInterval(float seconds) const;
    Sequence AppendCallback(std::function<void()> fn) const;
    Sequence PrependCallback(std::function<void()> fn) const;
    Sequence InsertCallback(float atSeconds, std::function<void()> fn) const;

    operator TweenHandle() const { return TweenHandle(_tween); }

private:
    explicit Sequence(std::weak_ptr<detail::Tween> t) : TweenControl(std::move(t)) {}
    friend class TweenManager;
};

// Interpolation of a value type; a new type gets its own TweenTraits: Lerp (t may leave 0..1 for
// overshooting curves), Add (relative tweens) and Scale (punches).
template <class T>
struct TweenTraits;

template <>
struct TweenTraits<float> {
    static float Lerp(float a, float b, float t) { return a + (b - a) * t; }
    static float Add(float a, float b) { return a + b; }
    static float Scale(float a, float f) { return a * f; }
};

template <class T>
struct TweenVectorTraits {
    static T Lerp(const T& a, const T& b, float t) { return T::LerpUnclamped(a, b, t); }
    static T Add(const T& a, const T& b) { return a + b; }
    static T Scale(const T& a, float f) { return a * f; }
};
template <>
struct TweenTraits<Vector2> : TweenVectorTraits<Vector2> {};
template <>
struct TweenTraits<Vector3> : TweenVectorTraits<Vector3> {};
template <>
struct TweenTraits<Vector4> : TweenVectorTraits<Vector4> {};
template <>
struct TweenTraits<Color> : TweenVectorTraits<Color> {};

// Rotations turn along the shortest arc; a relative end value is a further rotation.
template <>
struct TweenTraits<Quaternion> {
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t) {
        return Quaternion::SlerpUnclamped(a, b, t);
    }
    static Quaternion Add(const Quaternion& a, const Quaternion& b) { return a * b; }
};

}  // namespace engine
