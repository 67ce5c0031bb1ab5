/*
 * Keeps the current engine's list of enabled cameras and converts points and rays between world,
 * viewport and screen space. The conversions work from the camera's present fields and transform
 * with nothing cached, so a change shows in the next call. The screen versions wrap the viewport
 * ones, applying `rect` and the size of the target texture, or of Screen without one. Drawing is
 * left to the render pipeline.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"

namespace engine {

namespace {
[[maybe_unused]] const bool kScreenScoped =
    EngineScoped(Screen::width) && EngineScoped(Screen::height) && EngineScoped(Screen::dpi);
}  // namespace
namespace {
struct CameraList {
    std::vector<Camera*> cameras;
};

std::vector<Camera*>& Cameras() {
    return Engine::Current().Service<CameraList>().cameras;
}
}  // namespace

const std::vector<Camera*>& Camera::allCameras() {
    return Cameras();
}

Camera* Camera::main() {
    for (Camera* c : Cameras())
        if (c->isActiveAndEnabled() && c->gameObject()->tag == "MainCamera") return c;
    return nullptr;
}

void Camera::OnEnable() {
    if (std::find(Cameras().begin(), Cameras().end(), this) == Cameras().end()) Cameras().push_back(this);
}

void Camera::OnDisable() {
    std::erase(Cameras(), this);
}

// Removing the camera here too keeps a dangling pointer out of the list if OnDisable did not run
// first; erasing an absent entry does nothing.
Camera::~Camera() {
    std::erase(Cameras(), this);
}

void Camera::Render() {
    // Without a pipeline the call does nothing.
    if (auto* p = RenderPipeline::Instance()) p->RenderCamera(*this);
}

int Camera::pixelWidth() const {
    int w = targetTexture ? targetTexture->width() : Screen::width;
    // The fraction is cut off: 1280 times a rect width of 0.3 gives 384. The minimum of 1 keeps
    // aspect() from dividing by zero.
    return std::max(1, int(float(w) * rect.width));
}

int Camera::pixelHeight() const {
    int h = targetTexture ? targetTexture->height() : Screen::height;
    return std::max(1, int(float(h) * rect.height));
}

float Camera::aspect() const {
    return float(pixelWidth()) / float(pixelHeight());
}

Matrix4x4 Camera::projectionMatrix() const {
    if (orthographic) {
        float h = orthographicSize, w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    // The camera's own frame without scale: rotation and position only.
    const Transform& t = transform();
    return Matrix4x4::TRS(t.position(), t.rotation(), Vector3::one()).inverse();
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4(view, 1.0f);
    // Keeps the division finite for a point level with a perspective camera.
    float w = clip.w != 0.0f ? clip.w : 1e-6f;
    float x = clip.x / w, y = clip.y / w;
    if (view.z < 0 && !orthographic) {
        // Behind the camera the projection mirrors; keep the point on the side it really is.
        x = -x;
        y = -y;
    }
    // Maps -1..1 to 0..1. The z is the view distance, not the projected depth, which is what
    // ViewportToWorldPoint expects back.
    return Vector3(x * 0.5f + 0.5f, y * 0.5f + 0.5f, view.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    int W = targetTexture ? targetTexture->width() : Screen::width;
    int H = targetTexture ? targetTexture->height() : Screen::height;
    // With a width of 1280 and a rect starting at 0.5 and 0.5 wide, viewport x 0.5 lands on pixel
    // 960.
    return Vector3((rect.x + v.x * rect.width) * float(W), (rect.y + v.y * rect.height) * float(H), v.z);
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    Vector3 local;
    if (orthographic) {
        local = Vector3(nx * orthographicSize * aspect(), ny * orthographicSize, vp.z);
    } else {
        // Half the visible height at distance z is this tangent times z: 60 degrees at z 10 gives
        // about 5.77. At z 0 each viewport point falls on the camera itself.
        float tanHalf = std::tan(fieldOfView * 0.5f * Mathf::Deg2Rad);
        local = Vector3(nx * tanHalf * aspect() * vp.z, ny * tanHalf * vp.z, vp.z);
    }
    const Transform& t = transform();
    return t.position() + t.rotation() * local;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
    int W = targetTexture ? targetTexture->width() : Screen::width;
    int H = targetTexture ? targetTexture->height() : Screen::height;
    // Undoes WorldToScreenPoint: pixel 960 in that example gives (0.75 - 0.5) / 0.5 = 0.5. The
    // rect must have a nonzero width and height.
    Vector3 vp((s.x / float(W) - rect.x) / rect.width, (s.y / float(H) - rect.y) / rect.height, s.z);
    return ViewportToWorldPoint(vp);
}

Ray Camera::ViewportPointToRay(Vector2 vp) const {
    const Transform& t = transform();
    // Orthographic rays are parallel and start on the near plane, so only the origin varies.
    // Perspective rays share the camera's position as origin, and the depth of 1 used below merely
    // fixes their direction.
    if (orthographic) {
        Vector3 origin = ViewportToWorldPoint(Vector3(vp.x, vp.y, nearClipPlane));
        return Ray{origin, t.forward()};
    }
    Vector3 p = ViewportToWorldPoint(Vector3(vp.x, vp.y, 1.0f));
    Vector3 origin = t.position();
    return Ray{origin, (p - origin).normalized()};
}

Ray Camera::ScreenPointToRay(Vector2 s) const {
    int W = targetTexture ? targetTexture->width() : Screen::width;
    int H = targetTexture ? targetTexture->height() : Screen::height;
    return ViewportPointToRay(Vector2((s.x / float(W) - rect.x) / rect.width, (s.y / float(H) - rect.y) / rect.height));
}

}  // namespace engine
