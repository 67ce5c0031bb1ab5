/*
 * Translates SDL events into Input feeds, converting window points and normalised finger
 * coordinates into pixels with the origin at the bottom left. HandleEvent is the entry point, and
 * the state it keeps between events belongs to the current engine: a fallback window size, the
 * touch id lent to the left mouse button and the fingers SDL has reported down. The mouse and the
 * touch screen draw their ids from one pool through FreeTouchId, so they can be down together.
 * Trackpad fingers are recorded without an id, only to measure how far apart they are when a pinch
 * gesture arrives.
 */
#include "engine/input/SdlInput.h"

#include <SDL.h>

#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/input/Input.h"

namespace engine {

namespace {
[[maybe_unused]] const bool kSwitchesScoped = EngineScoped(SdlInput::mouseAsTouch) &&
                                              EngineScoped(SdlInput::wheelAsPinch) &&
                                              EngineScoped(SdlInput::wheelPinchStep);
}  // namespace
namespace {

// The defaults mean one pixel per point until SetWindowSize is called. It accepts positive sizes
// only, so a fallback can be divided by without a check.
struct WindowSize {
    int pointsW = 1280, pointsH = 720, pixelsW = 1280, pixelsH = 720;
};

// A finger known to SDL, and the touch id it was given here.
struct Finger {
    SDL_TouchID device;
    SDL_FingerID finger;
    int touchId;  // -1 for trackpad fingers, which are not touches
    float x, y;   // normalised, as SDL reports them
};

struct SdlState {
    WindowSize fallback;
    bool leftHeld = false;
    int mouseTouchId = -1;
    std::vector<Finger> fingers;
};

SdlState& St() {
    return Engine::Current().Service<SdlState>();
}

WindowSize SizeOf(Uint32 windowId) {
    WindowSize s = St().fallback;
    if (SDL_Window* w = windowId && SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowId) : nullptr) {
        SDL_GetWindowSize(w, &s.pointsW, &s.pointsH);
        SDL_GetWindowSizeInPixels(w, &s.pixelsW, &s.pixelsH);
        // A window that reports no area would make ToPixels divide by zero, so all four values go
        // back to the fallback, keeping points and pixels consistent with each other.
        if (s.pointsW <= 0 || s.pointsH <= 0) s = St().fallback;
    }
    return s;
}

// Window points (origin top left, y down) to pixels (origin bottom left, y up).
Vector2 ToPixels(Uint32 windowId, float x, float y) {
    WindowSize s = SizeOf(windowId);
    // The y flip is done in points, before scaling. With 1280x720 points on 2560x1440 pixels, the
    // point (100, 20) becomes (200, 1400).
    float sx = float(s.pixelsW) / float(s.pointsW), sy = float(s.pixelsH) / float(s.pointsH);
    return Vector2(x * sx, (float(s.pointsH) - y) * sy);
}

// Normalised window coordinates of a finger to pixels.
Vector2 FingerToPixels(Uint32 windowId, float x, float y) {
    WindowSize s = SizeOf(windowId);
    return Vector2(x * float(s.pixelsW), (1.0f - y) * float(s.pixelsH));
}

// Returns the lowest id that is not down in Input, not lent to the mouse and not held by a known
// finger. Asking Input as well avoids ids that were fed from elsewhere, such as a script. Trackpad
// fingers carry -1 and so use up no id.
int FreeTouchId() {
    for (int id = 0;; ++id) {
        bool used = Input::IsTouchDown(id) || id == St().mouseTouchId;
        for (auto& f : St().fingers)
            if (f.touchId == id) used = true;
        if (!used) return id;
    }
}

bool IsTrackpad(SDL_TouchID device) {
    // SDL keeps its touch devices with the video subsystem; without it there are none to ask.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_TouchDeviceType t = SDL_GetTouchDeviceType(device);
    return t == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || t == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

Finger* FindFinger(SDL_TouchID device, SDL_FingerID finger) {
    for (auto& f : St().fingers)
        if (f.device == device && f.finger == finger) return &f;
    return nullptr;
}

// Mean distance of a trackpad's fingers from their centre, in normalised units.
float TrackpadSpread(SDL_TouchID device) {
    float cx = 0, cy = 0;
    int n = 0;
    for (auto& f : St().fingers)
        if (f.device == device) {
            cx += f.x;
            cy += f.y;
            ++n;
        }
    // One finger has no spread; the 0 makes the pinch code use its other formula. Two fingers at
    // (0.4, 0.5) and (0.6, 0.5) have their centre at (0.5, 0.5) and give 0.1.
    if (n < 2) return 0.0f;
    cx /= float(n);
    cy /= float(n);
    float sum = 0;
    for (auto& f : St().fingers)
        if (f.device == device) sum += std::hypot(f.x - cx, f.y - cy);
    return sum / float(n);
}

// Letters, digits and function keys are mapped by offset, which needs both enums to keep each of
// these runs unbroken and in the same order: SDLK_F3 is 2 past SDLK_F1 and gives 1102. Keys
// without a match give None, which HandleEvent does not feed.
KeyCode MapKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return KeyCode(int(KeyCode::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return KeyCode(int(KeyCode::Alpha0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return KeyCode(int(KeyCode::F1) + (k - SDLK_F1));
    switch (k) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return KeyCode::Return;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        // The Android back button arrives as this key; the view treats it as Escape.
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        default:
            return KeyCode::None;
    }
}

// SDL counts left, middle, right from 1, while Input has right before middle, so subtracting 1
// would swap those two. Other buttons give -1 and are dropped by the caller.
int MouseButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return -1;
    }
}

void ReleaseMouseTouch(bool cancel, Vector2 at, bool hasPosition) {
    SdlState& s = St();
    if (s.mouseTouchId < 0) return;
    if (cancel)
        Input::FeedTouchCancel(s.mouseTouchId);
    else if (hasPosition)
        Input::FeedTouchUp(s.mouseTouchId, at);
    else
        Input::FeedTouchUp(s.mouseTouchId);
    s.mouseTouchId = -1;
}

}  // namespace

void SdlInput::SetWindowSize(int pointsWidth, int pointsHeight, int pixelsWidth, int pixelsHeight) {
    if (pointsWidth <= 0 || pointsHeight <= 0 || pixelsWidth <= 0 || pixelsHeight <= 0) return;
    St().fallback = WindowSize{pointsWidth, pointsHeight, pixelsWidth, pixelsHeight};
}

void SdlInput::FeedWheel(float x, float y) {
    Input::FeedScroll(Vector2(x, y));
    // Raising the step to the power of y makes opposite turns cancel out: with a step of 1.1, two
    // notches away give 1.21 and two back give 1/1.21. The check for a positive step matters
    // because a negative base with a fractional y gives NaN.
    if (wheelAsPinch && y != 0.0f && wheelPinchStep > 0.0f) Input::FeedPinch(std::pow(wheelPinchStep, y));
}

// True means the event is of a kind handled here, even when it was dropped, as with key repeats,
// unmapped keys and mouse events made from touches.
bool SdlInput::HandleEvent(const SDL_Event& e) {
    SdlState& s = St();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return true;
            KeyCode k = MapKey(e.key.keysym.sym);
            if (k != KeyCode::None) Input::FeedKey(k, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_TEXTINPUT:
            Input::FeedText(e.text.text);
            return true;
        case SDL_TEXTEDITING:
            Input::FeedComposition(e.edit.text, e.edit.start);
            return true;

        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            Vector2 p = ToPixels(e.motion.windowID, float(e.motion.x), float(e.motion.y));
            Input::FeedMousePosition(p);
            if (s.mouseTouchId >= 0) Input::FeedTouchMove(s.mouseTouchId, p);
            return true;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            int b = MouseButton(e.button.button);
            if (b < 0) return true;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vector2 p = ToPixels(e.button.windowID, float(e.button.x), float(e.button.y));
            Input::FeedMousePosition(p);
            Input::FeedMouseButton(b, down);
            if (b == 0) {
                s.leftHeld = down;
                // The check for a free slot keeps a repeated down from replacing an id whose touch
                // has not been released yet.
                if (down && mouseAsTouch && s.mouseTouchId < 0) {
                    s.mouseTouchId = FreeTouchId();
                    Input::FeedTouchDown(s.mouseTouchId, p);
                } else if (!down) {
                    // Does not ask mouseAsTouch, so a touch begun before the switch was turned off
                    // still gets its up.
                    ReleaseMouseTouch(false, p, true);
                }
            }
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
            float x = e.wheel.preciseX, y = e.wheel.preciseY;
            // SDL negates the values when the system scrolls in the flipped direction; undoing
            // that keeps positive y as away from the user.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                x = -x;
                y = -y;
            }
            FeedWheel(x, y);
            return true;
        }

        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const SDL_TouchFingerEvent& f = e.tfinger;
            if (f.touchId == SDL_MOUSE_TOUCHID) return true;
            Finger* known = FindFinger(f.touchId, f.fingerId);
            if (e.type == SDL_FINGERDOWN && !known) {
                int id = IsTrackpad(f.touchId) ? -1 : FreeTouchId();
                s.fingers.push_back({f.touchId, f.fingerId, id, f.x, f.y});
                if (id >= 0) Input::FeedTouchDown(id, FingerToPixels(f.windowID, f.x, f.y));
                return true;
            }
            // Moves and ups can arrive for a finger that is no longer listed, for example after a
            // focus loss emptied the list. They are ignored until the finger goes down again.
            if (!known) return true;
            // Updated for trackpad fingers too, since TrackpadSpread reads these coordinates.
            known->x = f.x;
            known->y = f.y;
            if (known->touchId >= 0) {
                Vector2 p = FingerToPixels(f.windowID, f.x, f.y);
                if (e.type == SDL_FINGERUP)
                    Input::FeedTouchUp(known->touchId, p);
                else
                    Input::FeedTouchMove(known->touchId, p);
            }
            // Must come last, because known points into this vector.
            if (e.type == SDL_FINGERUP) s.fingers.erase(s.fingers.begin() + (known - s.fingers.data()));
            return true;
        }
        case SDL_MULTIGESTURE: {
            const SDL_MultiGestureEvent& g = e.mgesture;
            // A touch screen's two fingers are already touches; only a trackpad pinches here.
            if (!IsTrackpad(g.touchId)) return true;
            // dDist is the change of the fingers' mean distance from their centre; the fingers
            // tracked above already sit at their new places.
            float after = TrackpadSpread(g.touchId), before = after - g.dDist;
            // With a spread of 0.12 now and a dDist of 0.02, the spread was 0.10 and the scale is
            // 1.2. When either spread is close to zero the ratio is unusable, so the scale is
            // estimated from dDist alone: 0.02 gives 1.08. A result of zero or less is ignored by
            // FeedPinch.
            float scale = before > 1e-4f && after > 1e-4f ? after / before : 1.0f + g.dDist * 4.0f;
            Input::FeedPinch(scale);
            return true;
        }

        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Input cancels the contacts, so the ids kept here must be forgotten as well. A
                // mouseTouchId left set would stop the next left press from starting a touch.
                Input::FeedFocusLost();
                s.leftHeld = false;
                s.mouseTouchId = -1;
                s.fingers.clear();
                return true;
            }
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                if (SDL_Window* w = SDL_GetWindowFromID(e.window.windowID)) {
                    int pw = 0, ph = 0;
                    SDL_GetWindowSizeInPixels(w, &pw, &ph);
                    SetWindowSize(e.window.data1, e.window.data2, pw, ph);
                } else {
                    // Without a window to ask, one pixel per point is assumed.
                    SetWindowSize(e.window.data1, e.window.data2, e.window.data1, e.window.data2);
                }
            }
            return false;
        default:
            return false;
    }
}

}  // namespace engine
