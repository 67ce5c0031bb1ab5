#pragma once
// Turns SDL events into Input feeds. The window loop hands every polled event to HandleEvent
// before the frame runs; the header stays free of SDL.
//
// On the desktop the left mouse button acts as a touch, and the wheel or a trackpad pinch as a
// two-finger pinch (Input::pinchScale), so the globe turns and zooms as on a phone. Fingers of
// a touch screen become touches; fingers on a trackpad only feed its pinch. Mouse events that
// SDL synthesises from a touch screen are dropped, since the fingers already arrive as touches.
union SDL_Event;

namespace engine {

class SdlInput {
public:
    // The left button is reported as a touch as well as a mouse button.
    static inline bool mouseAsTouch = true;
    // The wheel also feeds the pinch: each notch away from the user is a factor of
    // wheelPinchStep (towards the user its inverse). Wheel notches still reach mouseScrollDelta.
    static inline bool wheelAsPinch = true;
    static inline float wheelPinchStep = 1.1f;

    // Returns true when the event was input and has been fed.
    static bool HandleEvent(const SDL_Event& event);
    // Wheel notches (y away from the user) fed as the desktop turns them into input: the
    // scroll delta, and the pinch when wheelAsPinch. Scripted wheels go through here too, so
    // a replayed wheel zooms exactly as a real one.
    static void FeedWheel(float x, float y);

    // The size used to turn window coordinates into pixels (y flipped) when the event's window
    // cannot be asked: points are SDL's window units, pixels the drawable's.
    static void SetWindowSize(int pointsWidth, int pointsHeight, int pixelsWidth, int pixelsHeight);
};

}  // namespace engine
