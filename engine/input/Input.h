#pragma once
// Input state for the current frame: keys, mouse and touches. Fed by the platform layer (SDL)
// or by tests through injection; read by behaviours during the frame.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

enum class KeyCode : int {
    None = 0,
    A = 'a', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0 = '0', Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space = ' ',
    Escape = 27,
    Return = 13,
    Backspace = 8,
    Tab = 9,
    LeftArrow = 1000, RightArrow, UpArrow, DownArrow,
    F1 = 1100, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // pixels since the previous frame
    TouchPhase phase = TouchPhase::Began;
    float deltaTime = 0;
    int tapCount = 1;
};

class Input {
public:
    static bool GetKey(KeyCode k);
    static bool GetKeyDown(KeyCode k);
    static bool GetKeyUp(KeyCode k);
    static bool anyKeyDown();

    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();              // pixels, origin bottom-left
    static Vector2 mouseScrollDelta();
    static float GetAxis(const char* name);      // "Mouse X", "Mouse Y", "Mouse ScrollWheel"

    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();

    // Feeding: events of the coming frame. BeginFrame turns them into this frame's state.
    static void FeedKey(KeyCode k, bool down);
    static void FeedMouseButton(int button, bool down);
    static void FeedMousePosition(Vector2 pixels);
    static void FeedScroll(Vector2 delta);
    static void FeedTouch(const Touch& t);
    static void BeginFrame();
    static void Reset();
};

}  // namespace engine
