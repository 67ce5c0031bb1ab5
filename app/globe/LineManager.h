#pragma once
// Owner of the travel routes on the globe: one route object per route, placed under the
// globe's "Line". The loading pipeline adds them; this starts the chosen route's animation and
// hides the others, stops animations, and fetches the two route pictures by route id.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Material;
class SceneObject;
class Texture;
class Transform;
}  // namespace engine

class EarthLine;

class LineManager : public engine::Behaviour {
public:
    using TextureCallback = std::function<void(std::shared_ptr<engine::Texture>)>;

    // Set in Awake, cleared in OnDestroy.
    static LineManager* Instance;

    // The route objects in the order they were added; each carries an EarthLine.
    std::vector<engine::Ref<engine::SceneObject>> _lines;
    // Container of the route objects: the globe's child "Line".
    engine::Ref<engine::Transform> p;
    // Drawn over the globe: given to every stop icon.
    std::shared_ptr<engine::Material> _spriteTopMat;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Instantiates the route template under `p`, keeps the copy and readies its stops.
    void AddLine(const engine::SceneObject& goLine);
    int LineCount() const { return int(_lines.size()); }
    // The route at position `index` of _lines, or null.
    EarthLine* GetEarthLine(int index) const;

    // Shows the end button and the prompt, hides the list, and plays route `id` alone.
    void PlayLine(int32_t id, const std::string& txt);
    // Ends every route's animation, played or not.
    void StopLine();
    // True while a route object's EarthLine is still drawing.
    bool IsLineAni() const;
    void HideAllLine();
    // In the routes topic: fly to the last camera stop of the current route.
    void MoveToEnd();

    // The route picture on the globe (loader slot 2) and the overlay picture (slot 1); the
    // callback gets null when the picture cannot be loaded.
    void GetEarthLineTexture(int32_t id, TextureCallback success);
    void GetOverlayTexture(int32_t id, TextureCallback success);
    std::shared_ptr<engine::Texture> GetEarthLineTexture(int32_t id);
    std::shared_ptr<engine::Texture> GetOverlayTexture(int32_t id);
};
