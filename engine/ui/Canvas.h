#pragma once
// The canvas: the root of a UI tree drawn over the cameras (screen-overlay mode). Under it
// world units are screen pixels, origin bottom-left, y up; the canvas's own rectangle is the
// screen divided by its scale factor, which the scaler derives from a reference resolution, so
// a layout made for 1920 x 1080 fills any screen.
//
// Once a frame, in the render phase, every canvas of the world is brought up to date: its
// rectangle from the screen, the rectangles of its tree, the layout, and then its draw list,
// which a render backend (when one is installed) draws in sorting order.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Graphic.h"

namespace engine {

class World;

enum class RenderMode { ScreenSpaceOverlay };

class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher draws later, over lower

    float scaleFactor() const { return _scaleFactor; }
    RectTransform* rectTransform() const { return RectTransform::Of(gameObject()); }
    // The last frame's geometry.
    const UIDrawList& drawList() const { return _drawList; }
    // True when the last update changed what the canvas shows.
    bool changedLastFrame() const { return _changed; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    // Screen size, scale, rectangles and layout, now.
    void UpdateLayout();
    // The draw list from the current tree.
    void BuildDrawList();

    // Enabled canvases of every world, in the order they were enabled.
    static const std::vector<Canvas*>& allCanvases();
    // Lays out every canvas of the current world now (what code needs after building a list
    // before it reads sizes or scroll positions in the same frame).
    static void ForceUpdateCanvases();
    // Layout and draw lists of a world's root canvases, once a frame (a second call in the
    // same frame only lists them); `out` gets them in sorting order. True when any changed.
    static bool UpdateCanvases(World& world, std::vector<const Canvas*>& out);
    // UpdateCanvases and the backend's drawing; the frame hook.
    static void UpdateWorld(World& world);

private:
    float _scaleFactor = 1;
    UIDrawList _drawList;
    uint64_t _signature = 0;
    bool _changed = true;
    bool _listed = false;
    int64_t _updatedFrame = -1;
};

// Scales the canvas so that a layout made for the reference resolution fits the screen.
class CanvasScaler : public Behaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1920, 1080};
    // 0 follows the width, 1 the height; between, a blend on a log scale.
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1;  // ConstantPixelSize

    float ScaleFor(Vector2 screen) const;
};

// Fades and switches off a whole subtree.
class CanvasGroup : public Behaviour {
public:
    CanvasGroup() = default;
    CanvasGroup(const CanvasGroup& o)
        : Behaviour(o),
          alpha(o.alpha),
          interactable(o.interactable),
          blocksRaycasts(o.blocksRaycasts),
          ignoreParentGroups(o.ignoreParentGroups) {}
    ~CanvasGroup() override;
    void Awake() override;

    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Product of the groups from this object up (stopping at one that ignores its parents).
    static float AlphaAt(const SceneObject* o);
    static bool InteractableAt(const SceneObject* o);

private:
    const SceneObject* _registeredOn = nullptr;
};

// The first graphic, the enabled mask and the enabled canvas group of an object, in one pass.
void ScanUIComponents(const SceneObject& o, Graphic*& graphic, Mask*& mask, CanvasGroup*& group);

// Draws the canvases' draw lists; installed by whoever owns the GL context.
class UIRenderBackend {
public:
    virtual ~UIRenderBackend() = default;
    // Called once a frame after the canvases were updated, with every enabled canvas of the
    // world in sorting order. `changed` is false when nothing on them moved since the last call.
    virtual void Draw(const std::vector<const Canvas*>& canvases, bool changed) = 0;

    static void Install(UIRenderBackend* backend);
    static UIRenderBackend* Installed();
};

}  // namespace engine
