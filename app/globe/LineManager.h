#pragma once
// Owner of the travel routes on the globe: one route object per route, placed under the
// globe's "Line". The loading pipeline adds them; playing, stopping and the route pictures
// come with the route animation.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

class LineManager : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static LineManager* Instance;

    // The route objects in the order they were added.
    std::vector<engine::Ref<engine::SceneObject>> _lines;
    // Container of the route objects: the globe's child "Line".
    engine::Ref<engine::Transform> p;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Instantiates the route template under `p` and keeps the copy.
    void AddLine(const engine::SceneObject& goLine);
    int LineCount() const { return int(_lines.size()); }

    // The route animation on the globe (LineManagerStandIn.cpp until it lands).
    void PlayLine(int32_t id, const std::string& lineName);
    // True while a route object's EarthLine is still drawing.
    bool IsLineAni() const;
    void HideAllLine();

    // Stand-ins until the route animation lands; each logs its call. StopLine will end every
    // running route animation. FirstMovePos gives the level and tilt fraction of the first
    // camera stop of route `index` (its movePos list); until then it leaves both as given.
    void StopLine();
    void FirstMovePos(int index, float& level, float& xPercent) const;
};
