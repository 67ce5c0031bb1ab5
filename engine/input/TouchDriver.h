#pragma once
// Scripted touches for tests and scripted runs. Every call feeds one frame's events and runs
// that frame, so a call sequence reads like the finger's story:
//
//     TouchDriver fingers(world);
//     fingers.Down(0, {400, 300});            // Began
//     fingers.Move(0, {420, 300});            // Moved by (20, 0)
//     fingers.Up(0);                          // Ended
#include "engine/core/Math.h"

namespace engine {

class World;

class TouchDriver {
public:
    explicit TouchDriver(World& world, float frameSeconds = 1.0f / 60.0f) : _world(world), _dt(frameSeconds) {}

    void Down(int fingerId, Vector2 pixels);
    void Move(int fingerId, Vector2 pixels);
    void MoveBy(int fingerId, Vector2 delta);
    // Two fingers moved in the same frame.
    void MoveTwo(int idA, Vector2 a, int idB, Vector2 b);
    void Up(int fingerId);
    void Up(int fingerId, Vector2 pixels);
    // Frames with nothing fed (held fingers report Stationary).
    void Hold(int frames = 1);

    // Down at `from`, then `moveFrames` equal steps to `to`, then (when release) up in one more
    // frame without further movement.
    void Drag(int fingerId, Vector2 from, Vector2 to, int moveFrames, bool release = true);
    // Down, `heldFrames` frames held still, up.
    void Tap(Vector2 pixels, int heldFrames = 1);
    // Two fingers (ids 0 and 1) on a horizontal line through `center`: down at `fromSpacing`
    // apart, moved in `moveFrames` equal steps to `toSpacing`, then lifted together.
    void Pinch(Vector2 center, float fromSpacing, float toSpacing, int moveFrames, bool release = true);

    Vector2 PositionOf(int fingerId) const { return fingerId >= 0 && fingerId < kFingers ? _pos[fingerId] : Vector2(); }
    void Step(int frames = 1);

private:
    static constexpr int kFingers = 10;
    World& _world;
    float _dt;
    Vector2 _pos[kFingers];
};

}  // namespace engine
