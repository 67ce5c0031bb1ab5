#include "engine/input/Input.h"

#include <cstring>
#include <set>
#include <string_view>

namespace engine {
namespace {
struct State {
    std::set<int> held, down, up;
    std::set<int> pendingDown, pendingUp;
    bool mouseHeld[3] = {}, mouseDown[3] = {}, mouseUp[3] = {};
    bool pendingMouseDown[3] = {}, pendingMouseUp[3] = {};
    Vector2 mouse, lastMouse, mouseDelta, pendingMouse;
    bool mouseMoved = false;
    Vector2 scroll, pendingScroll;
    std::vector<Touch> touches, pendingTouches;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

bool Input::GetKey(KeyCode k) { return S().held.count(int(k)) > 0; }
bool Input::GetKeyDown(KeyCode k) { return S().down.count(int(k)) > 0; }
bool Input::GetKeyUp(KeyCode k) { return S().up.count(int(k)) > 0; }
bool Input::anyKeyDown() { return !S().down.empty(); }

bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && S().mouseHeld[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && S().mouseDown[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && S().mouseUp[b]; }
Vector2 Input::mousePosition() { return S().mouse; }
Vector2 Input::mouseScrollDelta() { return S().scroll; }

float Input::GetAxis(const char* name) {
    std::string_view n(name);
    // Mouse axes in the units games expect: a tenth of the pixel movement per frame.
    if (n == "Mouse X") return S().mouseDelta.x * 0.1f;
    if (n == "Mouse Y") return S().mouseDelta.y * 0.1f;
    if (n == "Mouse ScrollWheel") return S().scroll.y * 0.1f;
    return 0.0f;
}

int Input::touchCount() { return int(S().touches.size()); }
Touch Input::GetTouch(int i) { return i >= 0 && i < int(S().touches.size()) ? S().touches[size_t(i)] : Touch{}; }
const std::vector<Touch>& Input::touches() { return S().touches; }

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

void Input::FeedScroll(Vector2 d) { S().pendingScroll = S().pendingScroll + d; }

void Input::FeedTouch(const Touch& t) { S().pendingTouches.push_back(t); }

void Input::BeginFrame() {
    State& s = S();
    s.down.clear();
    s.up.clear();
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
        s.mouseDown[b] = s.pendingMouseDown[b] && !s.mouseHeld[b];
        if (s.pendingMouseDown[b]) s.mouseHeld[b] = true;
        s.mouseUp[b] = s.pendingMouseUp[b] && s.mouseHeld[b];
        if (s.pendingMouseUp[b]) s.mouseHeld[b] = false;
        s.pendingMouseDown[b] = s.pendingMouseUp[b] = false;
    }
    s.lastMouse = s.mouse;
    if (s.mouseMoved) s.mouse = s.pendingMouse;
    s.mouseMoved = false;
    s.mouseDelta = s.mouse - s.lastMouse;
    s.scroll = s.pendingScroll;
    s.pendingScroll = Vector2(0, 0);
    s.touches = std::move(s.pendingTouches);
    s.pendingTouches.clear();
}

void Input::Reset() { S() = State{}; }

}  // namespace engine
