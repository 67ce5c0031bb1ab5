#pragma once
// Render features (passes the pipeline runs in list order, each with an active flag), the
// outline-glow highlight on objects, and the post-processing volume.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class MeshRenderer;
class FeatureContext;

class RenderFeature {
public:
    explicit RenderFeature(std::string name) : _name(std::move(name)) {}
    virtual ~RenderFeature() = default;
    const std::string& name() const { return _name; }
    bool isActive() const { return _active; }
    void SetActive(bool active) { _active = active; }

    // Whether the pass reads the scene's depth (the pipeline then draws into its own target).
    virtual bool NeedsDepthTexture() const { return false; }
    // Runs after the opaque geometry of each camera.
    virtual void Execute(FeatureContext& ctx) = 0;

private:
    std::string _name;
    bool _active = true;
};

// Draws a glowing rim around every enabled HighlightEffect's meshes.
class OutlineGlowFeature : public RenderFeature {
public:
    OutlineGlowFeature() : RenderFeature("OutlineGlow") {}
    // Multiplies each effect's own width.
    float widthScale = 1.0f;
    void Execute(FeatureContext& ctx) override;
};

// Screen-space ambient occlusion from the depth buffer, darkening creases of opaque geometry.
class AmbientOcclusionFeature : public RenderFeature {
public:
    AmbientOcclusionFeature() : RenderFeature("ScreenSpaceAmbientOcclusion") { SetActive(false); }
    float radius = 0.5f;     // world units
    float intensity = 1.0f;  // 0 none, 1 full
    bool NeedsDepthTexture() const override { return true; }
    void Execute(FeatureContext& ctx) override;
};

// Marks an object (and its children's mesh renderers) for the outline glow.
class HighlightEffect : public Behaviour {
public:
    float glowWidth = 3.0f;  // pixels
    Color glowColor{0.35f, 0.75f, 1.0f, 0.8f};
    // Outline the meshes below the object too, or only its own. Shells that lie on the
    // object's own silhouette (a globe's night and overlay layers) add cost and no outline.
    bool includeChildren = true;
    // Gathers the mesh renderers below the object again (after children change).
    void Refresh();

    void OnEnable() override;
    void OnDisable() override;
    ~HighlightEffect() override;
    const std::vector<Ref<MeshRenderer>>& targets();
    static const std::vector<HighlightEffect*>& All();

private:
    std::vector<Ref<MeshRenderer>> _targets;
    bool _gathered = false;
    bool _listed = false;
};

// While one of these is active and enabled (and the pipeline's switch is on), cameras draw
// through a colour-grading pass: exposure, contrast, saturation and a vignette.
class PostProcessVolume : public Behaviour {
public:
    float exposure = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    float vignette = 0.0f;  // 0 none .. 1 strong

    void OnEnable() override;
    void OnDisable() override;
    ~PostProcessVolume() override;
    // The first active volume, or null.
    static PostProcessVolume* Active();
    // Grades nothing: drawing through it would change no pixel.
    bool IsNeutral() const { return exposure == 1.0f && contrast == 1.0f && saturation == 1.0f && vignette <= 0.0f; }

private:
    bool _listed = false;
};

}  // namespace engine
