#pragma once
// A camera looks along its own +Z with +Y up (left-handed). Screen points are pixels with the
// origin at the bottom left, y up; viewport points run 0..1 over the camera's pixel rect.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class RenderTexture;

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// The size of the output in pixels (the window, or the offscreen target of a headless run).
struct Screen {
    static inline int width = 1280;
    static inline int height = 720;
    static inline float dpi = 96.0f;
};

class Camera : public Behaviour {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;  // half the view height in world units
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    float depth = 0;        // cameras draw in ascending depth
    int cullingMask = -1;   // layers drawn
    Rect rect{0, 0, 1, 1};  // normalised viewport
    // Drawn into this texture instead of the screen when set (shared: a material may show it).
    std::shared_ptr<RenderTexture> targetTexture;

    // The first enabled camera tagged "MainCamera".
    static Camera* main();

    void OnEnable() override;
    void OnDisable() override;
    ~Camera() override;

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 worldToCameraMatrix() const;

    Ray ScreenPointToRay(Vector2 pixels) const;
    Ray ViewportPointToRay(Vector2 viewport) const;
    // x, y in pixels; z the distance along the view direction (negative behind the camera).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;

    // Draws this camera now, outside the frame (snapshots); needs the render pipeline.
    void Render();

    // Enabled cameras, in the order they were enabled.
    static const std::vector<Camera*>& allCameras();
};

}  // namespace engine
