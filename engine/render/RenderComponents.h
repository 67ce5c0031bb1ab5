#pragma once
// Registers the render components with the scene loader, so scene files can use them:
//
//   Camera            fieldOfView, nearClipPlane, farClipPlane, orthographic, orthographicSize,
//                     clearFlags ("Skybox", "SolidColor", "Depth", "Nothing"), backgroundColor,
//                     depth, cullingMask, rect
//   MeshRenderer      mesh ("sphere", "sphere:10", "shell:10.05", "quad", "cube", or a glTF path),
//                     material (a material object or "materials/Name"), materials, sortingOrder
//   SpriteRenderer    sprite ("@sprite:atlas/name", a picture path, or
//                     {"texture": path, "pixelsPerUnit": 100, "pivot": [x, y], "rect": [x, y, w, h]}),
//                     color, flipX, flipY, sortingOrder, material
//   LineRenderer      positions, startWidth, endWidth, widthMultiplier, startColor, endColor,
//                     useWorldSpace, loop, sortingOrder, material
//   TextMesh          text, fontSize, characterSize, color, anchor ("MiddleCenter", ...),
//                     alignment ("Left", "Center", "Right"), lineSpacing, font (path), sortingOrder, material
//   Light             color, intensity
//   Skybox            material
//   HighlightEffect   glowWidth, glowColor
//   PostProcessVolume exposure, contrast, saturation, vignette
//   GltfModel         path: the model's objects are created under this one when it wakes
//
// A picture, model or atlas that cannot be read is logged and left out; the scene still loads.
#include <string>

#include "engine/core/Component.h"

namespace engine {

void RegisterRenderComponents();

// From here on a mesh collider without triangles of its own takes the mesh of the renderer on
// its object, so an outline is picked by the shape it draws.
void UseRendererMeshesForColliders();

// Creates a glTF model's objects below its own object on Awake (see ModelAsset).
class GltfModel : public Behaviour {
public:
    std::string path;
    void Awake() override;

private:
    bool _built = false;
};

}  // namespace engine
