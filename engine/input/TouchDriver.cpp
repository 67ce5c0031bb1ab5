/*
 * Plays scripted finger movements by feeding touch events to Input and then running the world for
 * a frame, so the touches take the same path as real ones. The longer gestures are built from
 * single-frame steps. Last positions are remembered per finger, which lets MoveBy work from a
 * relative distance.
 */
#include "engine/input/TouchDriver.h"

#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace engine {

void TouchDriver::Step(int frames) {
    for (int i = 0; i < frames; ++i) _world.Frame(_dt);
}

void TouchDriver::Down(int id, Vector2 p) {
    // Ids outside 0 to 9 are still fed but not remembered, so PositionOf gives a default Vector2
    // for them.
    if (id >= 0 && id < kFingers) _pos[id] = p;
    Input::FeedTouchDown(id, p);
    Step();
}

void TouchDriver::Move(int id, Vector2 p) {
    if (id >= 0 && id < kFingers) _pos[id] = p;
    Input::FeedTouchMove(id, p);
    Step();
}

void TouchDriver::MoveBy(int id, Vector2 d) {
    Move(id, PositionOf(id) + d);
}

void TouchDriver::MoveTwo(int idA, Vector2 a, int idB, Vector2 b) {
    if (idA >= 0 && idA < kFingers) _pos[idA] = a;
    if (idB >= 0 && idB < kFingers) _pos[idB] = b;
    Input::FeedTouchMove(idA, a);
    Input::FeedTouchMove(idB, b);
    Step();
}

void TouchDriver::Up(int id) {
    Input::FeedTouchUp(id);
    Step();
}

void TouchDriver::Up(int id, Vector2 p) {
    if (id >= 0 && id < kFingers) _pos[id] = p;
    Input::FeedTouchUp(id, p);
    Step();
}

void TouchDriver::Hold(int frames) {
    Step(frames);
}

void TouchDriver::Drag(int id, Vector2 from, Vector2 to, int moveFrames, bool release) {
    Down(id, from);
    // Counting from 1 makes the last step land on the target: 0 to 100 in 4 frames visits 25, 50,
    // 75 and 100. With moveFrames at 0 the loop, and its division, is skipped.
    for (int i = 1; i <= moveFrames; ++i) Move(id, Vector2::LerpUnclamped(from, to, float(i) / float(moveFrames)));
    if (release) Up(id);
}

void TouchDriver::Tap(Vector2 p, int heldFrames) {
    Down(0, p);
    Hold(heldFrames);
    Up(0);
}

void TouchDriver::Pinch(Vector2 center, float fromSpacing, float toSpacing, int moveFrames, bool release) {
    auto place = [&](float spacing) {
        _pos[0] = center - Vector2(spacing * 0.5f, 0);
        _pos[1] = center + Vector2(spacing * 0.5f, 0);
    };
    place(fromSpacing);
    Input::FeedTouchDown(0, _pos[0]);
    Input::FeedTouchDown(1, _pos[1]);
    // One step after both downs, so the two fingers begin in the same frame.
    Step();
    for (int i = 1; i <= moveFrames; ++i) {
        place(fromSpacing + (toSpacing - fromSpacing) * float(i) / float(moveFrames));
        Input::FeedTouchMove(0, _pos[0]);
        Input::FeedTouchMove(1, _pos[1]);
        Step();
    }
    if (release) {
        Input::FeedTouchUp(0);
        Input::FeedTouchUp(1);
        Step();
    }
}

}  // namespace engine
