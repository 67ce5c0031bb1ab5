/*
 * Owns the top-level tweens and steps them once per frame, and also builds the swing tables for
 * punches. New tweens go to _tweens, or to _pending during a step, and join the main list when the
 * step ends. Each stepped tween is marked busy while AdvanceTween runs, and requests made by its
 * callbacks are carried out right after. Killed and nested tweens are dropped at the end of the
 * step; a nested one lives on in its sequence's items.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/tween/TweenStep.h"

namespace engine {
namespace {

// A tween with a deferred kill no longer counts, so Kill does not count it twice.
bool Alive(const detail::Tween& t) {
    return !t.killed && !t.parent && t.pending != detail::PendingOp::Kill &&
           t.pending != detail::PendingOp::KillComplete;
}

}  // namespace

TweenManager::~TweenManager() = default;

TweenManager& TweenManager::Default() {
    return Engine::Current().Service<TweenManager>();
}

TweenHandle TweenManager::Add(float duration, detail::ValueFunction value, bool isSequence) {
    auto t = std::make_shared<detail::Tween>();
    t->duration = duration > 0.0f ? duration : 0.0f;
    t->value = std::move(value);
    t->isSequence = isSequence;
    t->manager = this;
    (_stepping ? _pending : _tweens).push_back(t);
    return TweenHandle(t);
}

Sequence TweenManager::CreateSequence() {
    TweenHandle h = Add(0.0f, nullptr, true);
    return Sequence(h._tween);
}

TweenHandle TweenManager::DelayedCall(float delay, std::function<void()> fn, bool unscaled) {
    // A tween without length or value: the delay does the waiting, and OnComplete runs in the step
    // that reaches it, never inside this call.
    return Add(0.0f, nullptr).SetDelay(delay).SetUpdate(unscaled).OnComplete(std::move(fn));
}

void TweenManager::Step(float deltaTime, float unscaledDeltaTime) {
    if (_stepping) {
        Log::Error("TweenManager::Step called from inside a step; ignored");
        return;
    }
    _stepping = true;
    // Tweens created meanwhile go to _pending, so this loop sees a fixed list.
    const size_t n = _tweens.size();
    for (size_t i = 0; i < n; ++i) {
        detail::Tween& t = *_tweens[i];
        if (t.killed || t.parent) continue;
        // Checked before the pause, so a paused tween ends with its object too.
        if (detail::LinkExpired(t)) {
            detail::KillNow(t, false);
            continue;
        }
        if (t.paused) continue;
        t.busy = true;
        t.busyEpoch = t.epoch;
        detail::AdvanceTween(t, t.unscaled ? unscaledDeltaTime : deltaTime);
        t.busy = false;
        detail::RunPending(t);
    }
    _stepping = false;
    std::erase_if(_tweens, [](const std::shared_ptr<detail::Tween>& t) { return t->killed || t->parent; });
    for (auto& t : _pending)
        if (!t->killed && !t->parent) _tweens.push_back(std::move(t));
    _pending.clear();
}

void TweenManager::KillAll(bool complete) {
    for (auto* list : {&_tweens, &_pending}) {
        const size_t n = list->size();
        for (size_t i = 0; i < n && i < list->size(); ++i) {
            // The copy keeps the tween alive while its callbacks run, since they may change the
            // list. The count is taken beforehand, so tweens appended to this list meanwhile are
            // not visited.
            std::shared_ptr<detail::Tween> t = (*list)[i];
            detail::KillTween(t, complete);
        }
    }
}

int TweenManager::Kill(TweenId id, bool complete) {
    // Id 0 means none, so tweens without an id cannot be killed as a group.
    if (id == 0) return 0;
    int killed = 0;
    for (auto* list : {&_tweens, &_pending}) {
        const size_t n = list->size();
        for (size_t i = 0; i < n && i < list->size(); ++i) {
            std::shared_ptr<detail::Tween> t = (*list)[i];
            if (t->id != id || !Alive(*t)) continue;
            detail::KillTween(t, complete);
            ++killed;
        }
    }
    return killed;
}

bool TweenManager::IsTweening(TweenId id) const {
    if (id == 0) return false;
    for (const auto* list : {&_tweens, &_pending})
        for (const auto& t : *list)
            if (t->id == id && Alive(*t)) return true;
    return false;
}

int TweenManager::ActiveCount() const {
    int count = 0;
    for (const auto* list : {&_tweens, &_pending})
        for (const auto& t : *list)
            if (Alive(*t)) ++count;
    return count;
}

// Fills one target offset and one end time per swing. A vibrato of 8 over 0.5 s gives 4 swings
// ending at 0.1, 0.3, 0.6 and 1; with elasticity 1 the offsets are 1, -0.75, 0.5 and 0. With
// elasticity 0 the odd swings only return to rest.
void TweenManager::PunchKeys(float duration, int vibrato, float elasticity, std::vector<float>& offsets,
                             std::vector<float>& ends) {
    elasticity = std::clamp(elasticity, 0.0f, 1.0f);
    const int n = std::clamp(static_cast<int>(static_cast<float>(vibrato) * duration), 2, 1000);
    offsets.resize(n);
    ends.resize(n);
    // Swing i lasts in proportion to i + 1: quick first kick, slower settling.
    const double total = n * (n + 1) / 2.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += i + 1;
        ends[i] = static_cast<float>(sum / total);
        const float strength = 1.0f - static_cast<float>(i) / static_cast<float>(n);
        if (i == n - 1) {
            // The last swing ends at rest, so the punch leaves no offset behind.
            offsets[i] = 0.0f;
        } else if (i == 0) {
            offsets[i] = 1.0f;
        } else {
            offsets[i] = (i % 2 != 0) ? -strength * elasticity : strength;
        }
    }
    ends[n - 1] = 1.0f;
}

// Both lists must be filled and equally long, as PunchKeys leaves them. The curve is applied to
// each swing separately: in the example above, t = 0.2 is halfway through swing 1, and linear
// easing gives 1 + (-0.75 - 1) * 0.5 = 0.125.
float TweenManager::PunchOffset(const std::vector<float>& offsets, const std::vector<float>& ends, float t,
                                const detail::TweenEasing& easing) {
    size_t i = 0;
    while (i + 1 < ends.size() && t > ends[i]) ++i;
    const float segStart = i == 0 ? 0.0f : ends[i - 1];
    const float from = i == 0 ? 0.0f : offsets[i - 1];
    const float u = (t - segStart) / (ends[i] - segStart);
    return from + (offsets[i] - from) * easing.Evaluate(u);
}

}  // namespace engine
