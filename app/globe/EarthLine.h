#pragma once
// One travel route on the globe. Playing it flies the camera along the route's authored camera
// stops and, once the first flight has arrived, reveals the authored polylines vertex by vertex
// at a fixed speed while the waypoint labels light up as the first polyline reaches them. When
// every polyline is complete (or the child ends the animation) the animated copies go, the stops
// come back, the route is shown as a picture on the globe and over the screen, and the camera
// eases to the route's end zoom.
//
// The geometry is authored in the globe frame: nothing here computes a curve.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"
#include "engine/tween/Tween.h"

namespace engine {
class LineRenderer;
class SceneObject;
class Transform;
}  // namespace engine

// One camera stop.
struct MovePos {
    engine::Vector3 pos;  // point in the globe frame to face
    float xPercent = 0;   // tilt fraction; 0 or less: the tilt follows the point's height
    float time = 0.3f;    // shortest flight, and the wait before the next stop, seconds
    float level = 8.5f;   // path position at the end of the flight
};

// A waypoint label: it lights up when polyline 0 reaches vertex Index.
class EarthLinePoint : public engine::Behaviour {
public:
    int32_t Index = 0;
};

class EarthLine : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> _aniParent;
    std::vector<engine::Ref<engine::SceneObject>> _aniLines;
    // The look of an animated polyline: an (inactive) object with a line renderer.
    engine::Ref<engine::SceneObject> _aniLineTemplate;
    int32_t id = 0;  // the route record's id
    std::vector<engine::Ref<engine::LineRenderer>> _listLr;
    std::vector<std::vector<engine::Vector3>> _listPos;
    std::vector<int32_t> _listIndex;
    std::vector<engine::Ref<EarthLinePoint>> _listEarthLinePoint;
    bool play = false;
    std::vector<float> _listT;
    std::vector<float> _listTempDis;
    // One bit per polyline still drawing.
    std::vector<bool> _bitArray;
    int32_t moveIndex = 0;
    std::vector<MovePos> movePos;
    float _endLevel = 2.5f;
    float _endTime = 1.0f;
    int32_t highlightIndex = 0;
    float lineSpeed = 200;
    float threshold = 0.01f;

    void Update() override;

    void PlayLineAni();
    void StopAni();
    // True when no polyline is still drawing, also when the animation never started.
    bool AllLineEnd() const;
    void MoveToEnd(float time);
    engine::Routine MoveEnd(float time);

private:
    void FirstMoveEnd();
    engine::Routine MoveStop(int k);
    void PrepareScene();
    void DrawLine(size_t i);
    void FxOver();
    void ShowChild(const char* name, bool show);

    // Counts plays and stops: a first flight that lands after a stop (or a newer play) must not
    // start drawing.
    int _run = 0;
    // The night shell's fade: a new play or end replaces the running one.
    engine::TweenHandle _nightTween;
};
