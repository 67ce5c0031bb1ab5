/*
 * Collects input events between frames and turns them into the state that game code reads during a
 * frame. Feeds for keys, buttons, scroll, pinch and text land in pending fields, while touch feeds
 * mark the tracked contacts. BeginFrame then publishes both, so key, button and touch queries stay
 * fixed until it runs again. The composition text is the exception and is visible as soon as it is
 * fed. The state is taken from the current engine, so a call acts on whichever engine is current.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
[[maybe_unused]] const bool kMouseScoped = EngineScoped(Input::simulateMouseWithTouches);
}  // namespace
namespace {

// A finger that the feed has reported down, tracked across frames.
struct Contact {
    int id = 0;
    Vector2 position;       // latest fed position
    Vector2 framePosition;  // position reported in the previous frame
    double lastReport = 0;  // unscaled time of the previous report
    // Set until Began has been reported. StepContacts tests it before the up and cancel flags, so
    // even the quickest tap spans two frames.
    bool beganPending = true;
    bool upPending = false;
    bool cancelPending = false;
    bool finished = false;  // reported Ended or Canceled; removed at the next frame
    // A new press of the same finger that arrived after its release, started once the release
    // has been reported.
    bool rebegin = false;
    Vector2 rebeginPosition;
};

struct State {
    std::set<int> held, down, up;
    std::set<int> pendingDown, pendingUp;
    bool mouseHeld[3] = {}, mouseDown[3] = {}, mouseUp[3] = {};
    bool pendingMouseDown[3] = {}, pendingMouseUp[3] = {};
    // True while button 0 is held by a touch rather than by a mouse press; only then does the end
    // of a touch release it.
    bool touchHoldsMouse = false;
    Vector2 mouse, lastMouse, mouseDelta, pendingMouse;
    bool mouseMoved = false;
    Vector2 scroll, pendingScroll;
    float pinch = 1.0f, pendingPinch = 1.0f;
    std::vector<Contact> contacts;
    std::vector<Touch> touches, explicitTouches;
    std::string text, pendingText, composition;
    int compositionCursor = 0;
};

State& S() {
    return Engine::Current().Service<State>();
}

Contact* FindLive(int id) {
    for (auto& c : S().contacts)
        if (c.id == id && !c.finished && !c.upPending && !c.cancelPending) return &c;
    return nullptr;
}

Contact* FindAny(int id) {
    for (auto& c : S().contacts)
        if (c.id == id) return &c;
    return nullptr;
}

void StepContacts(State& s) {
    // Contacts reported as ended last frame leave now, or start over when pressed again.
    for (auto& c : s.contacts) {
        // Overwriting the element with a fresh contact resets every flag at once. With an up and a
        // new down both fed before frame 5, frame 5 reports Ended and frame 6 reports Began.
        if (c.finished && c.rebegin) {
            Contact fresh;
            fresh.id = c.id;
            fresh.position = fresh.framePosition = c.rebeginPosition;
            c = fresh;
        }
    }
    std::erase_if(s.contacts, [](const Contact& c) { return c.finished; });

    s.touches.clear();
    const double now = Time::unscaledTime;
    for (auto& c : s.contacts) {
        Touch t;
        t.fingerId = c.id;
        t.position = c.position;
        if (c.beganPending) {
            t.phase = TouchPhase::Began;
            t.deltaPosition = Vector2(0, 0);
            c.beganPending = false;
            // An up that came in the same frame as the down is reported next frame.
        } else if (c.cancelPending) {
            t.phase = TouchPhase::Canceled;
            t.deltaPosition = c.position - c.framePosition;
            c.finished = true;
        } else if (c.upPending) {
            t.phase = TouchPhase::Ended;
            t.deltaPosition = c.position - c.framePosition;
            c.finished = true;
        } else {
            t.deltaPosition = c.position - c.framePosition;
            t.phase = t.deltaPosition == Vector2(0, 0) ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        t.deltaTime = t.phase == TouchPhase::Began ? 0.0f : float(now - c.lastReport);
        c.lastReport = now;
        c.framePosition = c.position;
        s.touches.push_back(t);
    }
    for (const Touch& t : s.explicitTouches) s.touches.push_back(t);
    s.explicitTouches.clear();
}

void StepMouseFromTouches(State& s) {
    if (!Input::simulateMouseWithTouches) {
        s.touchHoldsMouse = false;
        return;
    }
    if (!s.touchHoldsMouse) {
        // Only a touch that is first in the list and has just begun can press the button. When the
        // first finger lifts while a second stays down, the second moves to the front without a
        // new Began, so it presses nothing.
        if (!s.touches.empty() && s.touches[0].phase == TouchPhase::Began && !s.mouseHeld[0]) {
            s.mouseDown[0] = true;
            s.mouseHeld[0] = true;
            s.touchHoldsMouse = true;
            s.mouse = s.touches[0].position;
        }
        return;
    }
    // A tracked contact passes through Ended or Canceled first, but records from FeedTouch may
    // simply stop coming; the button is released here for them.
    if (s.touches.empty()) {
        s.mouseUp[0] = true;
        s.mouseHeld[0] = false;
        s.touchHoldsMouse = false;
        return;
    }
    const Touch& t = s.touches[0];
    s.mouse = t.position;
    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
        s.mouseUp[0] = true;
        s.mouseHeld[0] = false;
        s.touchHoldsMouse = false;
    }
}

}  // namespace

bool Input::GetKey(KeyCode k) {
    return S().held.count(int(k)) > 0;
}
bool Input::GetKeyDown(KeyCode k) {
    return S().down.count(int(k)) > 0;
}
bool Input::GetKeyUp(KeyCode k) {
    return S().up.count(int(k)) > 0;
}
bool Input::anyKey() {
    return !S().held.empty();
}
bool Input::anyKeyDown() {
    return !S().down.empty();
}

bool Input::GetMouseButton(int b) {
    return b >= 0 && b < 3 && S().mouseHeld[b];
}
bool Input::GetMouseButtonDown(int b) {
    return b >= 0 && b < 3 && S().mouseDown[b];
}
bool Input::GetMouseButtonUp(int b) {
    return b >= 0 && b < 3 && S().mouseUp[b];
}
Vector2 Input::mousePosition() {
    return S().mouse;
}
Vector2 Input::mouseScrollDelta() {
    return S().scroll;
}

// Names must match exactly, and an unknown one gives 0. The name must not be null, since the
// string_view is built from it unchecked.
float Input::GetAxis(const char* name) {
    std::string_view n(name);
    // Mouse axes in the units games expect: a tenth of the pixel movement per frame.
    if (n == "Mouse X") return S().mouseDelta.x * 0.1f;
    if (n == "Mouse Y") return S().mouseDelta.y * 0.1f;
    if (n == "Mouse ScrollWheel") return S().scroll.y * 0.1f;
    return 0.0f;
}

int Input::touchCount() {
    return int(S().touches.size());
}
Touch Input::GetTouch(int i) {
    return i >= 0 && i < int(S().touches.size()) ? S().touches[size_t(i)] : Touch{};
}
const std::vector<Touch>& Input::touches() {
    return S().touches;
}

float Input::pinchScale() {
    return S().pinch;
}
const std::string& Input::inputString() {
    return S().text;
}
const std::string& Input::compositionString() {
    return S().composition;
}
int Input::compositionCursor() {
    return S().compositionCursor;
}

void Input::FeedKey(KeyCode k, bool down) {
    if (down)
        S().pendingDown.insert(int(k));
    else
        S().pendingUp.insert(int(k));
}

void Input::FeedMouseButton(int b, bool down) {
    if (b < 0 || b >= 3) return;
    if (down)
        S().pendingMouseDown[b] = true;
    else
        S().pendingMouseUp[b] = true;
}

void Input::FeedMousePosition(Vector2 p) {
    S().pendingMouse = p;
    S().mouseMoved = true;
}

void Input::FeedScroll(Vector2 d) {
    S().pendingScroll = S().pendingScroll + d;
}

void Input::FeedTouchDown(int id, Vector2 p) {
    if (Contact* c = FindLive(id)) {
        c->position = p;
        return;
    }
    if (Contact* c = FindAny(id)) {
        // Released but not yet reported: the new press follows the release.
        c->rebegin = true;
        c->rebeginPosition = p;
        return;
    }
    Contact c;
    c.id = id;
    c.position = c.framePosition = p;
    c.lastReport = Time::unscaledTime;
    S().contacts.push_back(c);
}

void Input::FeedTouchMove(int id, Vector2 p) {
    if (Contact* c = FindLive(id)) c->position = p;
}

void Input::FeedTouchUp(int id, Vector2 p) {
    if (Contact* c = FindLive(id)) {
        c->position = p;
        c->upPending = true;
    }
}

void Input::FeedTouchUp(int id) {
    if (Contact* c = FindLive(id)) c->upPending = true;
}

void Input::FeedTouchCancel(int id) {
    if (Contact* c = FindLive(id)) c->cancelPending = true;
}

// Turns false as soon as an up or cancel is fed, before the end is reported. The id can therefore
// be handed out again at once, and FeedTouchDown queues the new press behind the release.
bool Input::IsTouchDown(int id) {
    return FindLive(id) != nullptr;
}

void Input::FeedTouch(const Touch& t) {
    S().explicitTouches.push_back(t);
}

void Input::FeedPinch(float scaleFactor) {
    // Zero, negative, infinite and NaN factors are dropped, since one of them would spoil the
    // whole frame's product. Two feeds of 1.1 give 1.21.
    if (scaleFactor > 0.0f && std::isfinite(scaleFactor)) S().pendingPinch *= scaleFactor;
}

void Input::FeedText(std::string_view utf8) {
    S().pendingText.append(utf8);
}

void Input::FeedComposition(std::string_view utf8, int cursor) {
    S().composition.assign(utf8);
    S().compositionCursor = cursor;
}

// Releases go through the pending fields, so the next BeginFrame reports them as ordinary ups. A
// contact already waiting for its up is left alone and still finishes as Ended.
void Input::FeedFocusLost() {
    State& s = S();
    for (auto& c : s.contacts)
        if (!c.finished && !c.upPending) c.cancelPending = true;
    for (int k : s.held) s.pendingUp.insert(k);
    for (int b = 0; b < 3; ++b)
        if (s.mouseHeld[b]) s.pendingMouseUp[b] = true;
    s.composition.clear();
}

void Input::BeginFrame() {
    State& s = S();
    s.down.clear();
    s.up.clear();
    // Downs are applied before ups, so a key tapped between two frames shows in both down and up
    // and finishes not held. A down for a key already held gives no new edge.
    for (int k : s.pendingDown) {
        if (!s.held.count(k)) s.down.insert(k);
        s.held.insert(k);
    }
    for (int k : s.pendingUp) {
        if (s.held.erase(k)) s.up.insert(k);
    }
    s.pendingDown.clear();
    s.pendingUp.clear();
    for (int b = 0; b < 3; ++b) {
        // mouseDown must be worked out before mouseHeld is set, and mouseUp after it; a click
        // within one frame then yields both edges.
        s.mouseDown[b] = s.pendingMouseDown[b] && !s.mouseHeld[b];
        if (s.pendingMouseDown[b]) s.mouseHeld[b] = true;
        s.mouseUp[b] = s.pendingMouseUp[b] && s.mouseHeld[b];
        if (s.pendingMouseUp[b]) s.mouseHeld[b] = false;
        s.pendingMouseDown[b] = s.pendingMouseUp[b] = false;
    }
    // A real press of the primary button takes it over from a touch.
    if (s.mouseDown[0]) s.touchHoldsMouse = false;
    // Saved before the fed position or a touch can change the mouse, so the delta below covers
    // both. From (100, 50) to (130, 50) it is (30, 0), which GetAxis scales to 3 for "Mouse X".
    s.lastMouse = s.mouse;
    if (s.mouseMoved) s.mouse = s.pendingMouse;
    s.mouseMoved = false;

    StepContacts(s);
    StepMouseFromTouches(s);
    s.mouseDelta = s.mouse - s.lastMouse;

    s.scroll = s.pendingScroll;
    s.pendingScroll = Vector2(0, 0);
    s.pinch = s.pendingPinch;
    s.pendingPinch = 1.0f;
    // The swap hands the typed text over, and the clear then drops last frame's text, which the
    // swap moved into the pending buffer.
    s.text.swap(s.pendingText);
    s.pendingText.clear();
}

}  // namespace engine
