/*
 * Turns each frame's touches and desktop pinch into gesture callbacks. Update first drops touches
 * the filter has hidden, then hands the rest, with the time and pixel density, to every enabled
 * recognizer that its owner still holds. Each recognizer's Process steps a small state machine and
 * reports through SetState. Registrations, the filter and the hidden finger ids live in one System
 * fetched from the current engine. Install clears that state, so recognizers and the filter must
 * be set after it.
 */
#include "engine/input/Gestures.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

namespace {
[[maybe_unused]] const bool kDpiScoped = EngineScoped(Gestures::screenDpi);
}  // namespace
namespace {

// A finger that lifts is still listed in that frame, with phase Ended or Canceled, so being in the
// list does not mean being down.
bool IsLive(const Touch& t) {
    return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
}

const Touch* FindTouch(const std::vector<Touch>& touches, int id) {
    for (const Touch& t : touches)
        if (t.fingerId == id) return &t;
    return nullptr;
}

struct System {
    std::vector<std::weak_ptr<GestureRecognizer>> gestures;
    // Strong references held during Update, so a recognizer outlives its own callback even when
    // the callback makes its owner let go.
    std::vector<std::shared_ptr<GestureRecognizer>> scratch;
    std::vector<Touch> visible;
    std::vector<int> blocked;  // finger ids whose touch began on something that hides it
    std::function<bool(Vector2)> filter;
};

System& Sys() {
    return Engine::Current().Service<System>();
}

}  // namespace

// ---- GestureRecognizer ----

void GestureRecognizer::Reset() {
    _state = GestureRecognizerState::Possible;
}

void GestureRecognizer::SetState(GestureRecognizerState s) {
    _state = s;
    if (stateUpdated) stateUpdated(*this);
    // The fall back to Possible makes no callback, so code that polls state() after the update
    // never sees Ended or Failed.
    if (s == GestureRecognizerState::Ended || s == GestureRecognizerState::Failed)
        _state = GestureRecognizerState::Possible;
}

// ---- ScaleGestureRecognizer ----

void ScaleGestureRecognizer::Reset() {
    GestureRecognizer::Reset();
    _multiplier = 1.0f;
    _paired = _desktop = false;
    _idA = _idB = -1;
    _startSpacing = _lastSpacing = 0;
}

void ScaleGestureRecognizer::EndPinch() {
    // Read before the fields are cleared: a pair that never crossed the threshold ends silently,
    // since its owner was never told of a Began.
    bool running = state() == GestureRecognizerState::Began || state() == GestureRecognizerState::Executing;
    _paired = false;
    _idA = _idB = -1;
    _multiplier = 1.0f;
    if (running) SetState(GestureRecognizerState::Ended);
}

void ScaleGestureRecognizer::Process(const std::vector<Touch>& touches, const GestureFrame& frame) {
    if (_paired) {
        const Touch* a = FindTouch(touches, _idA);
        const Touch* b = FindTouch(touches, _idB);
        if (!a || !b || !IsLive(*a) || !IsLive(*b)) {
            // Falls through to the pairing below, so when one of three fingers lifts, the other
            // two form a new pair in the same update, with a fresh start spacing.
            EndPinch();
        } else {
            const float spacing = Vector2::Distance(a->position, b->position);
            _focus = (a->position + b->position) * 0.5f;
            if (state() == GestureRecognizerState::Possible) {
                // With 0.15 units at 96 pixels per unit the spacing must change by 14.4 pixels.
                // From 100 to 120 reports 1.2, then a move to 150 reports 1.25, and the product
                // 1.5 is 150 / 100.
                if (std::fabs(spacing - _startSpacing) >= thresholdUnits * frame.pixelsPerUnit) {
                    _multiplier = 1.0f;
                    SetState(GestureRecognizerState::Began);
                    // The movement that crossed the threshold counts, so the pinch's product of
                    // multipliers is its whole change of spacing.
                    _multiplier = _startSpacing > 0.5f ? spacing / _startSpacing : 1.0f;
                    _lastSpacing = spacing;
                    SetState(GestureRecognizerState::Executing);
                }
            } else if (a->phase == TouchPhase::Moved || b->phase == TouchPhase::Moved) {
                // Below half a pixel the ratio would explode or divide by zero, so that update
                // reports no change.
                _multiplier = _lastSpacing > 0.5f ? spacing / _lastSpacing : 1.0f;
                _lastSpacing = spacing;
                SetState(GestureRecognizerState::Executing);
            }
            return;
        }
    }

    // A new pair: the first two fingers that are down.
    const Touch* first = nullptr;
    const Touch* second = nullptr;
    for (const Touch& t : touches) {
        if (!IsLive(t)) continue;
        if (!first)
            first = &t;
        else if (!second)
            second = &t;
    }
    if (first && second) {
        // A running desktop pinch is closed first. Left in Executing, the new pair would skip its
        // threshold test and its Began.
        if (_desktop) {
            _desktop = false;
            _multiplier = 1.0f;
            SetState(GestureRecognizerState::Ended);
        }
        _paired = true;
        _idA = first->fingerId;
        _idB = second->fingerId;
        _startSpacing = _lastSpacing = Vector2::Distance(first->position, second->position);
        _focus = (first->position + second->position) * 0.5f;
        return;
    }

    // The desktop's pinch: one update per frame that has one, ended by the first frame without.
    if (frame.pinchScale != 1.0f) {
        _focus = frame.pointer;
        if (!_desktop) {
            _desktop = true;
            _multiplier = 1.0f;
            SetState(GestureRecognizerState::Began);
        }
        _multiplier = frame.pinchScale;
        SetState(GestureRecognizerState::Executing);
    } else if (_desktop) {
        _desktop = false;
        _multiplier = 1.0f;
        SetState(GestureRecognizerState::Ended);
    }
}

// ---- TapGestureRecognizer ----

void TapGestureRecognizer::Reset() {
    GestureRecognizer::Reset();
    _tracking = _waitForRelease = false;
    _id = -1;
}

void TapGestureRecognizer::Fail(bool fingersRemain) {
    _tracking = false;
    _id = -1;
    // Set before the callback. While fingers stay down, Process returns early, so a finger left
    // over from a failed tap cannot start another.
    _waitForRelease = fingersRemain;
    SetState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::Process(const std::vector<Touch>& touches, const GestureFrame& frame) {
    int live = 0;
    for (const Touch& t : touches) live += IsLive(t) ? 1 : 0;

    if (_waitForRelease) {
        if (live > 0) return;
        _waitForRelease = false;
    }

    if (!_tracking) {
        if (live == 1) {
            for (const Touch& t : touches)
                if (t.phase == TouchPhase::Began) {
                    _tracking = true;
                    _id = t.fingerId;
                    _start = t.position;
                    _startTime = frame.time;
                }
        } else if (live > 1) {
            // Several fingers at once are never a tap.
            _waitForRelease = true;
        }
        return;
    }

    const Touch* t = FindTouch(touches, _id);
    if (!t) {
        Fail(live > 0);
        return;
    }
    for (const Touch& other : touches)
        if (other.fingerId != _id && IsLive(other)) {
            Fail(true);
            return;
        }
    const bool tooFar = Vector2::Distance(t->position, _start) > thresholdUnits * frame.pixelsPerUnit;
    const bool tooLong = frame.time - _startTime > double(thresholdSeconds);
    // Tested before Ended, so a release also fails when it comes too late or too far away: at 96
    // pixels per unit the limit is 33.6 pixels, and lifting 40 pixels from the start is no tap.
    if (t->phase == TouchPhase::Canceled || tooFar || tooLong) {
        Fail(IsLive(*t));
        return;
    }
    if (t->phase == TouchPhase::Ended) {
        _tracking = false;
        _id = -1;
        _focus = t->position;
        SetState(GestureRecognizerState::Ended);
    }
}

// ---- Gestures ----

void Gestures::AddGesture(std::shared_ptr<GestureRecognizer> gesture) {
    if (!gesture) return;
    // Registering the same recognizer twice would step it twice per frame.
    for (auto& w : Sys().gestures)
        if (w.lock() == gesture) return;
    Sys().gestures.push_back(gesture);
}

void Gestures::RemoveGesture(const GestureRecognizer* gesture) {
    std::erase_if(Sys().gestures, [&](const std::weak_ptr<GestureRecognizer>& w) {
        auto g = w.lock();
        // Expired entries are swept out along the way.
        return !g || g.get() == gesture;
    });
}

int Gestures::gestureCount() {
    int n = 0;
    for (auto& w : Sys().gestures) n += w.expired() ? 0 : 1;
    return n;
}

void Gestures::SetTouchFilter(std::function<bool(Vector2)> blocks) {
    Sys().filter = std::move(blocks);
}

void Gestures::Update() {
    System& s = Sys();

    // The touches gestures may see: none that began on something that hides them.
    s.visible.clear();
    for (const Touch& t : Input::touches()) {
        auto it = std::find(s.blocked.begin(), s.blocked.end(), t.fingerId);
        if (t.phase == TouchPhase::Began) {
            // Finger ids can be reused, so a new touch drops any old block before the filter is
            // asked. The filter is asked only here: sliding off a panel does not reveal the touch.
            if (it != s.blocked.end()) s.blocked.erase(it);
            if (s.filter && s.filter(t.position)) {
                s.blocked.push_back(t.fingerId);
                continue;
            }
        } else if (it != s.blocked.end()) {
            // The last event is hidden too, and only then is the id released.
            if (!IsLive(t)) s.blocked.erase(it);
            continue;
        }
        s.visible.push_back(t);
    }

    GestureFrame frame;
    frame.time = Time::unscaledTime;
    frame.pinchScale = Input::pinchScale();
    frame.pointer = Input::mousePosition();
    frame.pixelsPerUnit = screenDpi > 0.0f ? screenDpi : 96.0f;

    // A callback may add or drop recognizers: step a snapshot.
    s.scratch.clear();
    std::erase_if(s.gestures, [](const std::weak_ptr<GestureRecognizer>& w) { return w.expired(); });
    for (auto& w : s.gestures)
        if (auto g = w.lock()) s.scratch.push_back(std::move(g));
    // One added by a callback is first stepped next frame; one removed by a callback still takes
    // its turn in this one. Callbacks must not call Update or Reset, which clear this list.
    for (auto& g : s.scratch) {
        if (!g->enabled) {
            // Runs every frame while disabled and makes no callback, so a gesture cut off this way
            // never reports Ended.
            g->Reset();
            continue;
        }
        g->Process(s.visible, frame);
    }
    s.scratch.clear();
}

int Gestures::Install(World& world) {
    Reset();
    // A held touch, button or key is followed frame by frame (holds, drags, key repeats).
    return world.AddPhaseHook(
        FramePhase::Input, [] { Update(); },
        [] { return Input::touchCount() > 0 || Input::GetMouseButton(0) || Input::anyKey() ? 0.0 : kNoFrameNeeded; });
}

// Leaves screenDpi and the installed phase hook as they are.
void Gestures::Reset() {
    System& s = Sys();
    s.gestures.clear();
    s.scratch.clear();
    s.visible.clear();
    s.blocked.clear();
    s.filter = nullptr;
}

}  // namespace engine
