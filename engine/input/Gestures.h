#pragma once
// Gesture recognizers and the central system that steps them once per frame, right after the
// input state is built. A component creates its recognizer, sets the callback and registers it:
//
//     scaleGesture = std::make_shared<ScaleGestureRecognizer>();
//     scaleGesture->stateUpdated = [this](GestureRecognizer& g) { OnScale(g); };
//     Gestures::AddGesture(scaleGesture);
//
// The callback runs on every change of state and reads state() (and the recognizer's values).
// The system keeps only a weak reference: a recognizer lives as long as its owner holds it.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Math.h"
#include "engine/input/Input.h"

namespace engine {

class World;

enum class GestureRecognizerState {
    Possible,  // waiting, or watching touches that may still become the gesture
    Began,
    Executing,  // reported on every update that changes the gesture
    Ended,      // the gesture finished (a tap: recognised)
    Failed,     // the touches turned out to be something else
};

// What a recognizer sees in one update.
struct GestureFrame {
    double time = 0;          // unscaled seconds
    float pinchScale = 1.0f;  // the desktop pinch of this frame
    Vector2 pointer;          // the mouse position
    float pixelsPerUnit = 96.0f;
};

class GestureRecognizer {
public:
    GestureRecognizer() = default;
    virtual ~GestureRecognizer() = default;
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    std::function<void(GestureRecognizer&)> stateUpdated;
    // A disabled recognizer sees no touches; one that is disabled mid-gesture starts over.
    bool enabled = true;

    GestureRecognizerState state() const { return _state; }
    // Where the gesture happens: the tap's point, the middle of a pinch; pixels.
    Vector2 focus() const { return _focus; }
    float focusX() const { return _focus.x; }
    float focusY() const { return _focus.y; }

    // Back to Possible, forgetting tracked touches; no callback.
    virtual void Reset();

    // One update; called by Gestures::Update with the touches that gestures may use.
    virtual void Process(const std::vector<Touch>& touches, const GestureFrame& frame) = 0;

protected:
    // Records the state and calls the callback. Ended and Failed fall back to Possible after
    // the callback, so the next gesture starts clean.
    void SetState(GestureRecognizerState s);

    Vector2 _focus;

private:
    GestureRecognizerState _state = GestureRecognizerState::Possible;
};

// Two fingers moving apart or together; on the desktop the wheel or a trackpad pinch.
// Began once the spacing has changed by thresholdUnits, then Executing on every update in which
// a finger moved, with scaleMultiplier() the spacing now over the spacing at the previous
// update; Ended when fewer than two fingers remain. Over a whole pinch the multipliers
// multiply up to the final spacing over the first one.
class ScaleGestureRecognizer : public GestureRecognizer {
public:
    float thresholdUnits = 0.15f;  // inches of spacing change before the pinch begins

    float scaleMultiplier() const { return _multiplier; }

    void Reset() override;
    void Process(const std::vector<Touch>& touches, const GestureFrame& frame) override;

private:
    void EndPinch();

    float _multiplier = 1.0f;
    bool _paired = false;
    bool _desktop = false;  // a wheel or trackpad pinch is running
    int _idA = -1, _idB = -1;
    float _startSpacing = 0, _lastSpacing = 0;
};

// One finger down and up again within thresholdSeconds, never further than thresholdUnits
// from where it went down, with no second finger meanwhile. Reports Ended (focus: where the
// finger rose) when recognised and Failed when a tap turned out to be something else.
class TapGestureRecognizer : public GestureRecognizer {
public:
    float thresholdSeconds = 0.35f;
    float thresholdUnits = 0.35f;  // inches

    void Reset() override;
    void Process(const std::vector<Touch>& touches, const GestureFrame& frame) override;

private:
    void Fail(bool fingersRemain);

    bool _tracking = false;
    bool _waitForRelease = false;  // after a failure: nothing starts until every finger is up
    int _id = -1;
    Vector2 _start;
    double _startTime = 0;
};

class Gestures {
public:
    // Screen density, for the recognizers' thresholds in inches. The window sets it.
    static inline float screenDpi = 96.0f;

    static void AddGesture(std::shared_ptr<GestureRecognizer> gesture);
    static void RemoveGesture(const GestureRecognizer* gesture);
    static int gestureCount();

    // A touch that begins where `blocks` says true (a press on a UI panel) is hidden from every
    // recognizer for its whole life. Null lets every touch through.
    static void SetTouchFilter(std::function<bool(Vector2 pixels)> blocks);

    // Steps every registered recognizer with this frame's input. Allocates nothing once the
    // scratch lists have grown.
    static void Update();

    // Hooks Update into the world's input phase; call it after the hook that runs
    // Input::BeginFrame. Starts from a clean system (Reset). Returns the hook id.
    static int Install(World& world);
    // Drops every registration, the filter and the tracked state.
    static void Reset();
};

}  // namespace engine
