#pragma once
// Input state for the current frame: keys, mouse, touches, a desktop pinch and typed text. Fed
// by the platform layer (SdlInput) or by tests and scripted runs through the Feed* calls; read
// by behaviours during the frame.
//
// Feeding is event-like: the Feed* calls describe what happened since the last frame, and
// BeginFrame (the first thing of every frame, before the gesture system) turns them into this
// frame's state. Touch contacts fed with FeedTouchDown/Move/Up are tracked across frames, so
// phases and per-frame movement come out as a device reports them:
//
//   frame 1: FeedTouchDown(0, p)       -> touch 0 Began at p, movement 0
//   frame 2: FeedTouchMove(0, p + d)   -> Moved, movement d (pixels since the previous frame)
//   frame 3: (nothing)                 -> Stationary
//   frame 4: FeedTouchUp(0, q)         -> Ended at q, movement q - (p + d); gone in frame 5
//
// Screen points are pixels with the origin at the bottom left, y up.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// clang-format off
enum class KeyCode : int {
    None = 0,
    A = 'a', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0 = '0', Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space = ' ',
    Escape = 27,
    Return = 13,
    Backspace = 8,
    Tab = 9,
    Delete = 127,
    LeftArrow = 1000, RightArrow, UpArrow, DownArrow,
    Home = 1010, End, PageUp, PageDown,
    LeftShift = 1020, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    F1 = 1100, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
// clang-format on

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // pixels since the previous frame
    TouchPhase phase = TouchPhase::Began;
    float deltaTime = 0;  // seconds since the previous frame in which the touch was reported
    int tapCount = 1;
};

class Input {
public:
    // The first touch also drives mouse button 0 and the mouse position, so code written for
    // the mouse ("the primary button went down this frame") works on a phone. A real mouse
    // press takes precedence.
    static inline bool simulateMouseWithTouches = true;

    static bool GetKey(KeyCode k);
    static bool GetKeyDown(KeyCode k);
    static bool GetKeyUp(KeyCode k);
    static bool anyKey();
    static bool anyKeyDown();

    // Buttons: 0 primary (left), 1 secondary (right), 2 middle.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();          // pixels, origin bottom-left
    static Vector2 mouseScrollDelta();       // wheel notches this frame, y up = away from the user
    static float GetAxis(const char* name);  // "Mouse X", "Mouse Y", "Mouse ScrollWheel"

    // Touches in the order they began; an ended touch is reported once, in its Ended phase.
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    // The desktop stand-in for a two-finger pinch (wheel, trackpad): the product of the scale
    // factors fed since the last frame, 1 when there were none. Above 1 means spreading (zoom in).
    static float pinchScale();

    // Text typed since the last frame (UTF-8), and the text being composed by an input method.
    static const std::string& inputString();
    static const std::string& compositionString();
    static int compositionCursor();

    // ---- feeding ----
    static void FeedKey(KeyCode k, bool down);
    static void FeedMouseButton(int button, bool down);
    static void FeedMousePosition(Vector2 pixels);
    static void FeedScroll(Vector2 delta);
    // Tracked contacts. A finger id that is already down is moved instead; moves and ups of
    // unknown ids are ignored. A contact that goes down and up before a frame still reports
    // Began in one frame and Ended in the next.
    static void FeedTouchDown(int fingerId, Vector2 pixels);
    static void FeedTouchMove(int fingerId, Vector2 pixels);
    static void FeedTouchUp(int fingerId, Vector2 pixels);
    static void FeedTouchUp(int fingerId);  // where it last was
    static void FeedTouchCancel(int fingerId);
    // One frame's touch record exactly as given, after the tracked contacts; for scripts that
    // want full control of phases and movement.
    static void FeedTouch(const Touch& t);
    static void FeedPinch(float scaleFactor);
    static void FeedText(std::string_view utf8);
    static void FeedComposition(std::string_view utf8, int cursor);
    // The window lost focus: every contact is cancelled and every key and button released, so
    // nothing stays stuck down.
    static void FeedFocusLost();
    // True while a tracked contact with this id is down (fed and not yet reported Ended).
    static bool IsTouchDown(int fingerId);

    static void BeginFrame();
};

}  // namespace engine
