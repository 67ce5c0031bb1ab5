#pragma once
// Lights, the skybox and the scene-wide render settings.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Material.h"

namespace engine {

enum class LightType { Directional };

// A directional light shines along its object's forward (+Z). Shaders get up to four, with
// simple Lambert shading.
class Light : public Behaviour {
public:
    LightType type = LightType::Directional;
    Color color = Color::white();
    float intensity = 1.0f;

    Vector3 direction() const;  // the way the light travels, world space

    void OnEnable() override;
    void OnDisable() override;
    ~Light() override;
    static const std::vector<Light*>& All();

private:
    bool _listed = false;
};

struct RenderSettings {
    // Added to every lit surface.
    static inline Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
    // The sky of cameras that clear to the skybox and have no Skybox of their own. Its
    // "_Rotation" (degrees) turns the sky about +Y the way a transform's Y angle turns an object.
    static inline std::shared_ptr<Material> skybox;
};

// A skybox material. On a camera's object it is that camera's sky; anywhere else it becomes
// RenderSettings::skybox while it is alive (unless one is set already).
class Skybox : public Behaviour {
public:
    std::shared_ptr<Material> material;

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace engine
