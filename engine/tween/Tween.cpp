// The stepping rules. Every tween is moved by position, not by increments: a step computes
// where the tween should be (loop index and time inside the loop) and goes there, so the same
// frame times always give the same values. A sequence goes to a position on its timeline by
// moving each nested tween to its own local time, in timeline order when going forward and in
// reverse order when going back.
#include "engine/tween/Tween.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/core/Log.h"
#include "engine/tween/TweenStep.h"

namespace engine::detail {
namespace {

// Frame times are floats summed in doubles: 60 frames of 1/60 s may fall a hair short of a
// second. Anything within a microsecond of a boundary counts as having reached it.
constexpr double kEps = 1e-6;

// The slot is moved out while the callback runs, so that the callback may replace it (or kill
// the tween) without destroying the function that is executing.
void Call(std::function<void()>& slot) {
    if (!slot) return;
    std::function<void()> fn = std::move(slot);
    slot = nullptr;
    fn();
    // The function goes back only if the slot is still empty; one set by the callback itself stays
    // in place.
    if (!slot) slot = std::move(fn);
}

// A control call made from a callback (kill, restart) stops the step that is running.
bool Halted(const Tween& t) {
    // Nested tweens are stepped within their root's step, so kill and restart requests are read
    // from the root only.
    const Tween& r = *t.root;
    return r.killed || r.pending != PendingOp::None || r.epoch != r.busyEpoch;
}

int Loops(const Tween& t) {
    if (t.duration <= kEps) return 1;
    if (t.loops < 0) return t.parent ? 1 : -1;  // an endless nested tween would hide the rest of the timeline
    return std::max(1, t.loops);
}

// Length of all loops without the delay: 0.5 s with 3 loops gives 1.5. Infinity for an endless
// tween means the end test in AdvanceTween never comes true.
double Length(const Tween& t) {
    const int n = Loops(t);
    if (n < 0) return std::numeric_limits<double>::infinity();
    return t.duration <= kEps ? 0.0 : static_cast<double>(t.duration) * n;
}

// A position on a boundary belongs to the next loop, except at the very end: with 0.5 s and 3
// loops, 0.5 gives loop 1, while 1.5 gives floor 3 and is held at loop 2. The upper clamp keeps
// the cast to int in range.
int LoopOf(const Tween& t, double position) {
    if (t.duration <= kEps) return 0;
    double k = std::floor((position + kEps) / t.duration);
    const int n = Loops(t);
    if (n > 0) k = std::min(k, static_cast<double>(n - 1));
    return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(INT_MAX / 2)));
}

ValueContext Context(const Tween& t) {
    // The context refers to the tween's own easing, so an ease changed while playing counts from
    // the next Apply.
    return ValueContext{t.relative, t.from, t.easing};
}

void SeqGoto(Tween& seq, double timelinePos, bool callbacks);

// Runs at the first step after the delay, so the captured value is the target's value at that
// moment. Capture comes before OnStart, and started is already set, so CanEdit refuses changes to
// a sequence from its own OnStart.
void Start(Tween& t) {
    t.started = true;
    if (t.value) t.value(ValueOp::Capture, 0.0f, Context(t));
    Call(t.onStart);
}

// The flag is set before anything is called, so OnKill cannot run twice even if a callback leads
// back here. Nested tweens are killed first, then the sequence reports its own end.
void MarkKilled(Tween& t) {
    if (t.killed) return;
    t.killed = true;
    t.pending = PendingOp::None;
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].tween) MarkKilled(*t.items[i].tween);
    Call(t.onKill);
}

// Applies time `local` (0..duration) of loop k.
void ApplyLoopTime(Tween& t, int k, double local) {
    const double d = t.duration;
    // Time is mirrored before easing, so an odd Yoyo loop retraces the same curve: with a duration
    // of 2, local 0.5 gives raw 0.25 and is applied as 0.75; a sequence goes to 1.5 instead.
    const bool backward = t.loopType == LoopType::Yoyo && (k % 2) == 1;
    if (t.isSequence) {
        SeqGoto(t, backward ? d - local : local, true);
        return;
    }
    if (!t.value) return;
    // A tween without length has no progress to divide, so it lands on its end value at once.
    float raw = d > kEps ? static_cast<float>(local / d) : 1.0f;
    if (backward) raw = 1.0f - raw;
    t.value(ValueOp::Apply, raw, Context(t));
}

// Goes to `target` (0..length), crossing loop ends on the way.
void MoveTo(Tween& t, double target) {
    const double d = t.duration;
    const int k = LoopOf(t, target);
    // Each loop is finished before the next begins, so a long frame skips no loop end. With 0.5 s
    // loops, a step from 0.4 to 1.3 ends loops 0 and 1, calls OnStepComplete twice and goes on at
    // 0.3 in loop 2. The end of the final loop is reported by the callers.
    while (t.loop < k) {
        ApplyLoopTime(t, t.loop, d);
        if (Halted(t)) return;
        Call(t.onStepComplete);
        if (Halted(t)) return;
        ++t.loop;
        // Going back before the start resets the nested tweens and lets the timeline callbacks run
        // again in the next loop. A Yoyo sequence simply turns round where it is.
        if (t.isSequence && t.loopType == LoopType::Restart) {
            SeqGoto(t, -1.0, false);
            if (Halted(t)) return;
        }
    }
    while (t.loop > k) {  // only nested tweens under a sequence that plays backwards
        ApplyLoopTime(t, t.loop, 0.0);
        if (Halted(t)) return;
        --t.loop;
        // The earlier loop is entered from its end, so a Restart sequence is first put there,
        // without running its timeline callbacks.
        if (t.isSequence && t.loopType == LoopType::Restart) {
            SeqGoto(t, d, false);
            if (Halted(t)) return;
        }
    }
    // LoopOf may round up to a boundary not quite reached, which makes the difference slightly
    // negative; the clamp turns that into 0.
    const double local = d > kEps ? std::clamp(target - k * d, 0.0, d) : 0.0;
    ApplyLoopTime(t, k, local);
    t.position = target;
}

// Back to the state before the first step, the start value applied.
void Rewind(Tween& t) {
    // Items start at 0 or later, so -1 lies before all of them and each nested tween that has
    // moved is rewound. A tween that never started has no captured values and nothing to write.
    // The started flag stays set, so the captured values are kept.
    if (t.isSequence) {
        SeqGoto(t, -1.0, false);
    } else if (t.value && t.started) {
        t.value(ValueOp::Apply, 0.0f, Context(t));
    }
    t.loop = 0;
    t.position = -1.0;
}

// Moves one nested tween to its local time; false when the step must stop.
bool MoveItem(Tween& seq, SequenceItem& item, double timelinePos, bool forward, double prev, bool callbacks) {
    if (!item.tween) {
        // Runs on the one step that crosses the start: from 0.9 to 1.0 fires an item at 1.0, and
        // the next step, from 1.0, does not. An item at 0 fires too, because the cursor begins at
        // -1.
        if (callbacks && forward && item.callback && prev + kEps < item.start && timelinePos + kEps >= item.start) {
            Call(item.callback);
            return !Halted(seq);
        }
        return true;
    }
    Tween& c = *item.tween;
    if (c.killed) return true;
    // Only this nested tween ends; the rest of the timeline plays on.
    if (LinkExpired(c)) {
        MarkKilled(c);
        return !Halted(seq);
    }
    double local = timelinePos - item.start;
    // The timeline is before this item: a tween that has moved returns to its start value, an
    // untouched one is left alone.
    if (local + kEps < 0.0) {
        if (c.position >= 0.0) {
            Rewind(c);
            return !Halted(seq);
        }
        return true;
    }
    const double len = Length(c);
    // Snapping to the exact length lets the comparisons below work without a tolerance.
    local = local >= len - kEps ? len : std::max(local, 0.0);
    // A finished tween is not written again, so it does not overwrite a later tween on the same
    // target.
    if (local == c.position) return true;
    const bool wasAtEnd = c.position >= len;
    if (!c.started) {
        Start(c);
        if (Halted(seq)) return false;
    }
    MoveTo(c, local);
    if (Halted(seq)) return false;
    Call(c.onUpdate);
    if (Halted(seq)) return false;
    // Completion is reported on arrival only. After a rewind or a backward pass the position is
    // below the end, so it can be reported again. MoveTo reports only the loops it leaves, hence
    // the OnStepComplete here.
    if (local >= len && !wasAtEnd) {
        Call(c.onStepComplete);
        if (Halted(seq)) return false;
        Call(c.onComplete);
        if (Halted(seq)) return false;
    }
    return true;
}

void SeqGoto(Tween& seq, double timelinePos, bool callbacks) {
    const double prev = seq.cursor;
    const bool forward = timelinePos >= prev;
    const size_t n = seq.items.size();
    if (forward) {
        for (size_t i = 0; i < n; ++i)
            if (!MoveItem(seq, seq.items[i], timelinePos, true, prev, callbacks)) return;
    } else {
        for (size_t i = n; i-- > 0;)
            if (!MoveItem(seq, seq.items[i], timelinePos, false, prev, callbacks)) return;
    }
    // Reached only by a full pass; a halted one leaves the cursor where it was.
    seq.cursor = timelinePos;
}

}  // namespace

bool LinkExpired(const Tween& t) {
    // An empty weak_ptr also reads as expired, so hasLink tells an unlinked tween from one whose
    // object is gone.
    return t.hasLink && t.link.expired();
}

// The caller must set busy and busyEpoch first and run the deferred requests afterwards, as
// TweenManager::Step does. A negative time step counts as 0.
void AdvanceTween(Tween& t, double dt) {
    t.time += std::max(0.0, dt * t.timeScale);
    if (t.time + kEps < t.delay) return;
    // With a delay of 0.5, a time of 0.6 gives position 0.1; the overshoot past the delay is not
    // lost.
    double pos = std::max(0.0, t.time - t.delay);
    if (!t.started) {
        Start(t);
        if (Halted(t)) return;
    }
    const double len = Length(t);
    const bool done = pos >= len - kEps;
    if (done) pos = len;
    MoveTo(t, pos);
    if (Halted(t)) return;
    Call(t.onUpdate);
    if (Halted(t)) return;
    if (!done) return;
    Call(t.onStepComplete);
    if (Halted(t)) return;
    Call(t.onComplete);
    // A restart asked for by OnComplete keeps the tween alive; anything else ends it.
    if (t.killed || t.pending == PendingOp::Restart) return;
    MarkKilled(t);
}

void KillNow(Tween& t, bool complete) {
    if (t.killed) return;
    // With an expired link the target must not be touched, so the tween ends without completing.
    if (complete && !LinkExpired(t)) {
        // Control calls from the callbacks below are deferred. The old request is cleared, or
        // Halted would stop the completion at once.
        t.busy = true;
        t.pending = PendingOp::None;
        t.busyEpoch = t.epoch;
        bool halted = false;
        if (!t.started) {
            Start(t);
            halted = Halted(t);
        }
        if (!halted) {
            // An endless tween has no final position, so it goes to the end of its current loop.
            if (Loops(t) < 0) {
                ApplyLoopTime(t, t.loop, t.duration);
                t.position = (t.loop + 1.0) * t.duration;
            } else {
                MoveTo(t, Length(t));
            }
            if (!Halted(t)) Call(t.onUpdate);
            if (!Halted(t)) Call(t.onStepComplete);
        }
        if (!t.killed) Call(t.onComplete);
        t.busy = false;
    }
    // This also clears pending, so a restart requested by the callbacks above does not undo the
    // kill.
    MarkKilled(t);
}

void RestartNow(Tween& t) {
    if (t.killed) return;
    ++t.epoch;
    t.busy = true;
    // Matching the new epoch keeps Halted from stopping the rewind itself.
    t.busyEpoch = t.epoch;
    t.pending = PendingOp::None;
    Rewind(t);
    t.time = 0.0;
    t.paused = false;
    t.busy = false;
}

void RunPending(Tween& t) {
    // Callbacks run by one request may queue another; the guard limits a call to four, so they
    // cannot keep it looping.
    for (int guard = 0; guard < 4 && !t.killed && t.pending != PendingOp::None; ++guard) {
        const PendingOp op = t.pending;
        t.pending = PendingOp::None;
        if (op == PendingOp::Restart) {
            RestartNow(t);
        } else {
            KillNow(t, op == PendingOp::KillComplete);
        }
    }
}

// ---- handle operations ----

void KillTween(const std::shared_ptr<Tween>& p, bool complete) {
    Tween& t = *p;
    if (t.killed || t.parent) return;
    if (t.busy) {
        // A kill replaces a waiting restart, but the first kill request stands: Kill followed by
        // Kill(true) still ends without completing.
        if (t.pending == PendingOp::None || t.pending == PendingOp::Restart)
            t.pending = complete ? PendingOp::KillComplete : PendingOp::Kill;
        return;
    }
    KillNow(t, complete);
}

void RestartTween(const std::shared_ptr<Tween>& p) {
    Tween& t = *p;
    if (t.killed || t.parent) return;
    if (t.busy) {
        if (t.pending == PendingOp::None) t.pending = PendingOp::Restart;
        return;
    }
    RestartNow(t);
}

bool IsTweenActive(const Tween& t) {
    // A deferred kill already counts as inactive, although the tween is still in its step.
    if (t.killed || t.pending == PendingOp::Kill || t.pending == PendingOp::KillComplete) return false;
    return t.parent ? IsTweenActive(*t.root) : true;
}

bool IsTweenPlaying(const Tween& t) {
    return IsTweenActive(t) && !t.root->paused;
}

float TweenElapsed(const Tween& t, bool includeLoops) {
    // Only top-level tweens have their time advanced; nested ones are read from the position the
    // sequence gave them.
    double pos = t.parent ? std::max(0.0, t.position) : std::clamp(t.time - t.delay, 0.0, Length(t));
    if (!includeLoops && t.duration > kEps)
        pos = std::clamp(pos - t.loop * static_cast<double>(t.duration), 0.0, static_cast<double>(t.duration));
    return static_cast<float>(pos);
}

float TweenDuration(const Tween& t, bool includeLoops) {
    return includeLoops ? static_cast<float>(Length(t)) : t.duration;
}

namespace {

bool CanEdit(const std::shared_ptr<Tween>& seq, const char* what) {
    if (!seq || !seq->isSequence) return false;
    if (seq->killed || seq->started || seq->parent) {
        Log::Warning(std::string("Tween sequence: ") + what + " ignored, the sequence is running, nested or over");
        return false;
    }
    return true;
}

bool Contains(const Tween& outer, const Tween& inner) {
    if (&outer == &inner) return true;
    for (const SequenceItem& it : outer.items)
        if (it.tween && Contains(*it.tween, inner)) return true;
    return false;
}

bool CanNest(const Tween& seq, const std::shared_ptr<Tween>& c, const char* what) {
    const char* problem = nullptr;
    if (!c) {
        problem = "the tween has already ended";
    } else if (c->killed || c->started) {
        problem = "the tween has already started";
    } else if (c->parent) {
        problem = "the tween is already in a sequence";
    } else if (c->manager != seq.manager) {
        problem = "the tween belongs to another manager";
    } else if (Contains(*c, seq)) {
        problem = "a sequence cannot contain itself";
    }
    if (!problem) return true;
    Log::Warning(std::string("Tween sequence: ") + what + " ignored, " + problem);
    return false;
}

// Halted reads the root directly, so the whole subtree must point to the outermost sequence.
void SetRoot(Tween& t, Tween* root) {
    t.root = root;
    for (SequenceItem& it : t.items)
        if (it.tween) SetRoot(*it.tween, root);
}

// SeqGoto moves items in list order, so among equal starts the later one writes last when playing
// forward.
void InsertSorted(Tween& seq, SequenceItem item, bool beforeTies) {
    const auto byStart = [](const SequenceItem& a, const SequenceItem& b) { return a.start < b.start; };
    const auto pos = beforeTies ? std::lower_bound(seq.items.begin(), seq.items.end(), item, byStart)
                                : std::upper_bound(seq.items.begin(), seq.items.end(), item, byStart);
    seq.items.insert(pos, std::move(item));
}

// The nested tween's delay becomes part of its place on the timeline.
double Adopt(Tween& seq, const std::shared_ptr<Tween>& c) {
    c->parent = &seq;
    SetRoot(*c, seq.root);
    // The parent must be set before this: Loops then counts an endless tween as one loop instead
    // of returning an infinite length.
    return Length(*c);
}

// At 2 with a delay of 0.5 and a length of 1, the tween starts at 2.5 and the timeline reaches at
// least 3.5. lastInsert stays 2, so a joined tween adds only its own delay.
void Place(Tween& seq, const std::shared_ptr<Tween>& c, double at) {
    const double len = Adopt(seq, c);
    const double start = at + c->delay;
    InsertSorted(seq, SequenceItem{start, c, nullptr}, false);
    seq.duration = static_cast<float>(std::max(static_cast<double>(seq.duration), start + len));
    seq.lastInsert = at;
}

void Shift(Tween& seq, double by) {
    for (SequenceItem& it : seq.items) it.start += by;
    seq.duration = static_cast<float>(seq.duration + by);
    seq.lastInsert += by;
}

}  // namespace
}  // namespace engine::detail

namespace engine {

using detail::CanEdit;
using detail::CanNest;

Sequence Sequence::Append(const TweenHandle& tween) const {
    auto seq = _tween.lock();
    auto c = tween._tween.lock();
    if (CanEdit(seq, "Append") && CanNest(*seq, c, "Append")) detail::Place(*seq, c, seq->duration);
    return *this;
}

Sequence Sequence::Prepend(const TweenHandle& tween) const {
    auto seq = _tween.lock();
    auto c = tween._tween.lock();
    if (CanEdit(seq, "Prepend") && CanNest(*seq, c, "Prepend")) {
        const double len = detail::Adopt(*seq, c);
        // Shifting comes before inserting, so the new item is not moved itself. A delay of 0.5 and
        // a length of 1 move the others by 1.5.
        detail::Shift(*seq, c->delay + len);
        detail::InsertSorted(*seq, detail::SequenceItem{c->delay, c, nullptr}, true);
        seq->lastInsert = 0.0;
    }
    return *this;
}

Sequence Sequence::Join(const TweenHandle& tween) const {
    auto seq = _tween.lock();
    auto c = tween._tween.lock();
    if (CanEdit(seq, "Join") && CanNest(*seq, c, "Join")) detail::Place(*seq, c, seq->lastInsert);
    return *this;
}

Sequence Sequence::Insert(float atSeconds, const TweenHandle& tween) const {
    auto seq = _tween.lock();
    auto c = tween._tween.lock();
    if (CanEdit(seq, "Insert") && CanNest(*seq, c, "Insert")) detail::Place(*seq, c, std::max(0.0f, atSeconds));
    return *this;
}

Sequence Sequence::AppendInterval(float seconds) const {
    auto seq = _tween.lock();
    if (CanEdit(seq, "AppendInterval") && seconds > 0.0f) seq->duration += seconds;
    return *this;
}

Sequence Sequence::PrependInterval(float seconds) const {
    auto seq = _tween.lock();
    if (CanEdit(seq, "PrependInterval") && seconds > 0.0f) detail::Shift(*seq, seconds);
    return *this;
}

Sequence Sequence::AppendCallback(std::function<void()> fn) const {
    auto seq = _tween.lock();
    if (CanEdit(seq, "AppendCallback"))
        detail::InsertSorted(*seq, detail::SequenceItem{seq->duration, nullptr, std::move(fn)}, false);
    return *this;
}

Sequence Sequence::PrependCallback(std::function<void()> fn) const {
    auto seq = _tween.lock();
    if (CanEdit(seq, "PrependCallback"))
        detail::InsertSorted(*seq, detail::SequenceItem{0.0, nullptr, std::move(fn)}, true);
    return *this;
}

Sequence Sequence::InsertCallback(float atSeconds, std::function<void()> fn) const {
    auto seq = _tween.lock();
    if (CanEdit(seq, "InsertCallback")) {
        const double at = std::max(0.0f, atSeconds);
        detail::InsertSorted(*seq, detail::SequenceItem{at, nullptr, std::move(fn)}, false);
        // The timeline is extended if needed, or it would end before reaching the callback.
        seq->duration = static_cast<float>(std::max(static_cast<double>(seq->duration), at));
    }
    return *this;
}

}  // namespace engine
