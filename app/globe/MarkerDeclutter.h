#pragma once
// Keeps the globe readable where places crowd together (Europe, the Caribbean, the islands of the
// Pacific). Each time the view changes, every shown marker's picture is measured on the screen;
// markers whose pictures would cover one another by more than a quarter are gathered into one
// bubble with their count, standing where the first of them stands. A tap on the bubble flies the
// camera nearer to the group, where its members have room to stand on their own.
//
// The sea and ocean names lying on the globe are kept free: a marker that would cover one moves
// just above or below it, tied to its place by a leader line, or joins a neighbour's bubble.
//
// The decision is made on a coarse screen grid, so it stays cheap for a thousand markers. The
// marker container's MarkerHorizon hands it the shown markers each frame (see there).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/scene/AssetRefs.h"

namespace engine {
class Camera;
class SceneObject;
class Transform;
}  // namespace engine

// A rectangle on the screen, in pixels.
struct ScreenBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    float Area() const { return Width() * Height(); }
    engine::Vector2 Centre() const { return {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}; }
    static float Overlap(const ScreenBox& a, const ScreenBox& b);
};

// The main camera's projection, taken once per frame: a point of the world to its pixel and its
// distance along the view.
struct ScreenProjector {
    engine::Vector3 eye;
    engine::Quaternion toCamera;  // inverse of the camera's rotation
    engine::Quaternion rotation;
    float tanHalf = 0.5f, aspect = 1, width = 1, height = 1;

    static ScreenProjector Of(const engine::Camera& cam);
    // x, y in pixels (origin bottom-left); z the distance along the view, <= 0 behind the camera.
    engine::Vector3 ToScreen(engine::Vector3 world) const;
    // World units one pixel spans at a distance along the view.
    float WorldPerPixel(float depth) const { return 2 * depth * tanHalf / height; }
    // The point of the world under a pixel, at a distance along the view.
    engine::Vector3 ToWorld(engine::Vector2 pixel, float depth) const;
};

// Where each marker stands after the declutter.
struct DeclutterPlan {
    // The marker it shows with: itself when it stands alone or leads a bubble, another marker's
    // index when it is in that marker's bubble, -1 when it has no room at this zoom.
    std::vector<int> owner;
    // Pixels the picture is moved up (+) or down (-) to keep a sea name free.
    std::vector<float> shiftY;
    // How many markers a leader stands for (1: alone; 2 or more: a bubble).
    std::vector<int> count;
    // The box a marker or its bubble holds on the screen (its picture, at least a bubble wide).
    std::vector<ScreenBox> held;
};

// The decision itself, free of the scene: markers in priority order, the names to keep free,
// the side of a bubble in pixels, the screen size. No allocation once its buffers have grown.
class DeclutterSolver {
public:
    float maxOverlap = 0.25f;      // of the smaller picture's area
    float labelGap = 4;            // pixels kept between a moved marker and the name it clears
    float maxShiftHeights = 2.5f;  // a marker moves at most this many picture heights

    // The first `fixed` markers stand where they are, whatever they cover; the rest keep clear of
    // them as of the names.
    void Solve(std::span<const ScreenBox> markers, std::span<const ScreenBox> labels, float bubble, float width,
               float height, DeclutterPlan& plan, size_t fixed = 0);

private:
    struct Entry {
        ScreenBox box;
        float area;  // the picture's own area (a bubble's own); labels: 0
        int marker;  // the marker or the bubble's leader; -1 for a label
        bool gone;   // gathered into a bubble since
        bool bubble;
    };
    struct Hits {
        bool label = false;
        int marker = -1;
        float best = 0;
    };
    // Calls visit(entry index) for every live entry whose box meets `box`, until it returns false.
    template <class Visit>
    void Each(const ScreenBox& box, Visit visit);
    Hits Query(const ScreenBox& box, float area);
    // Whether the box meets a sea name (or a held picture), whatever pictures it covers.
    bool MeetsName(const ScreenBox& box);
    int Insert(const ScreenBox& box, float area, int marker);
    bool Clear(const ScreenBox& box, float area, std::span<const ScreenBox> labels, float limit, float& shift);
    int Root(int i) const;
    void CellRange(const ScreenBox& b, int& cx0, int& cy0, int& cx1, int& cy1) const;

    float _cell = 64;
    int _cols = 0, _rows = 0;
    std::vector<Entry> _entries;
    std::vector<int> _head;  // per cell, the first node
    std::vector<int> _nodeEntry, _nodeNext;
    std::vector<uint32_t> _seen;        // per entry, the query that last looked at it
    std::vector<int> _entryOf;          // per marker standing alone, its entry
    std::vector<int> _owner;            // per marker, whom it joined (itself when leading)
    std::vector<ScreenBox> _obstacles;  // the names and the fixed markers
    uint32_t _query = 0;
};

// Tapping a bubble flies the camera towards the middle of its group and nearer by `zoomSteps`
// path positions (at most as near as a flight to a chosen place).
class MarkerBubble : public engine::Behaviour {
public:
    // The middle of the group's places, in the globe's frame.
    engine::Vector3 localPoint;
    int members = 0;
    // The markers it stands for, the first of them where it stands.
    std::vector<engine::Ref<engine::SceneObject>> group;
    float zoomSteps = 3;

    void ZoomIn();
};

// One shown marker as the container's MarkerHorizon measured it this frame.
struct MarkerView {
    engine::SceneObject* object = nullptr;
    ScreenBox box;
    engine::Vector3 footLocal;  // its place, in the globe's frame, lifted as placed
    float depth = 0;
    bool picked = false;  // chosen by the child (it pulses): it keeps its own place first
};

class MarkerDeclutter : public engine::Behaviour {
public:
    // The bubble's side at the 1080-line reference screen: a calm, large target for a small finger.
    float bubblePixels = 100;
    engine::TemplateRef bubbleTemplate;
    // Where the sea and ocean names lie, under the globe.
    std::vector<std::string> labelGroups{"Text", "Text (1)/Others"};
    // A name fainter than this is not kept free.
    float labelMinAlpha = 0.3f;

    DeclutterSolver solver;
    DeclutterPlan plan;

    // Decides for this frame's shown markers (only when the view or the markers changed) and
    // places the bubbles. The caller then shows each marker as `plan` says.
    void Arrange(std::vector<MarkerView>& views, const ScreenProjector& view, engine::Transform& globe);
    // The bubbles shown now, in the order of their leaders.
    std::span<const engine::Ref<engine::SceneObject>> Bubbles() const { return _bubbles; }
    int BubblesShown() const { return _shown; }

    void OnDisable() override;

private:
    void CollectLabels(const ScreenProjector& view, engine::Transform& globe);
    void PlaceBubbles(const std::vector<MarkerView>& views, const ScreenProjector& view, engine::Transform& globe);
    engine::SceneObject* Bubble(int i, engine::Transform& globe);

    std::vector<ScreenBox> _boxes, _labels;
    std::vector<int> _order;  // the views in the order they are given room: picked ones first
    DeclutterPlan _ordered;
    std::vector<engine::Vector3> _sum;
    std::vector<int> _bubbleOf;  // per marker that leads a bubble, the bubble's index
    std::vector<engine::Ref<engine::SceneObject>> _bubbles;
    engine::Ref<engine::SceneObject> _pool;
    int _shown = 0;
    uint64_t _key = 0;
    bool _warned = false;
};
